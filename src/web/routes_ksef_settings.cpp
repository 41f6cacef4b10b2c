// The KSeF settings page: the NIP and KSeF token form (the stored token is never sent back),
// guarded by a per-form token that every GET and every accepted POST replaces.
#include "core/config_manager.h"
#include "core/invoice_number_formats.h"
#include "db/numbering.h"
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

// The number formats to choose from, the chosen one and the next sales-invoice number; a
// proposal that can't be made (an unreadable configuration) shows as empty.
nlohmann::json invoice_number_values() {
  const std::string chosen = core::config_manager().get_invoice_number_format();
  nlohmann::json formats = nlohmann::json::array();
  for (const auto& format : core::INVOICE_NUMBER_FORMATS)
    formats.push_back({{"key", format.key},
                       {"pattern", format.pattern},
                       {"example", format.example},
                       {"label", std::string(format.pattern) + " (np. " + std::string(format.example) + ")"},
                       {"selected", format.key == chosen}});
  std::string preview;
  try {
    preview = db::generate_invoice_number(std::nullopt, "FA");
  } catch (const std::exception&) {
    preview.clear();
  }
  return {{"invoice_number_format", chosen}, {"invoice_number_formats", formats}, {"next_invoice_number_preview", preview}};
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
