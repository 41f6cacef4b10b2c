// The KSeF settings page: the NIP and KSeF token form (the stored token is never sent back),
// guarded by a per-form token that every GET and every accepted POST replaces.
#include "core/config_manager.h"
#include "web/app.h"
#include "web/csrf.h"
#include "web/form.h"
#include "web/ksef_credentials_check.h"
#include "web/routes.h"

namespace web {
namespace {

constexpr const char* KSEF_SETTINGS_CSRF = "ksef_settings_csrf";
constexpr const char* SETTINGS_PATH = "/ksef-settings";

std::string stored_nip() {
  auto creds = core::config_manager().get_ksef_credentials();
  return creds ? creds->nip : "";
}

// The invoice-number choice and preview belong to the numbering settings; until they exist the
// page offers no choice and an empty preview.
nlohmann::json invoice_number_values() {
  return {{"invoice_number_format", ""},
          {"invoice_number_formats", nlohmann::json::array()},
          {"next_invoice_number_preview", ""}};
}

void show_settings(const AppContext& ctx, httplib::Response& res) {
  nlohmann::json view = invoice_number_values();
  view["title"] = "Ustawienia KSeF";
  view["ksef_nip"] = stored_nip();
  view["ksef_token"] = "";
  view["csrf_token"] = rotate_csrf_token(current_session(), KSEF_SETTINGS_CSRF);
  view["has_invoice_number_formats"] = !view["invoice_number_formats"].empty();
  send_page(ctx, res, "ksef_settings.html", view);
}

void save_settings(const httplib::Request& req, httplib::Response& res) {
  Session& session = current_session();
  if (!is_form_csrf_valid(session, KSEF_SETTINGS_CSRF, req)) {
    session.flash("Sesja formularza wygasla. Odswiez strone i sprobuj ponownie.", "danger");
    return redirect(res, SETTINGS_PATH);
  }
  rotate_csrf_token(session, KSEF_SETTINGS_CSRF);
  std::string nip = trim(form_value(req, "ksef_nip"));
  std::string token = trim(form_value(req, "ksef_token"));
  if (std::string problem = ksef_credentials_problem(nip, token); !problem.empty()) {
    session.flash(problem, "danger");
    return redirect(res, SETTINGS_PATH);
  }
  core::config_manager().save_ksef_credentials(nip, token);
  session.flash("Dane KSeF zapisane! Możesz teraz zalogować się.", "success");
  redirect(res, "/");
}

}  // namespace

void register_ksef_settings_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx) {
  server.Get(SETTINGS_PATH, [ctx](const httplib::Request&, httplib::Response& res) { show_settings(*ctx, res); });
  server.Post(SETTINGS_PATH, [](const httplib::Request& req, httplib::Response& res) { save_settings(req, res); });
}

}  // namespace web
