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
// The NIP of a refused form, shown once more in the field so that the user need not type it again.
constexpr const char* TYPED_NIP = "ksef_settings_typed_nip";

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
  Session& session = current_session();
  nlohmann::json view = invoice_number_values();
  view["title"] = "Ustawienia KSeF";
  const bool saved = core::config_manager().has_ksef_credentials();
  view["ksef_nip"] = session.has(TYPED_NIP) ? session.get(TYPED_NIP) : stored_nip();
  session.remove(TYPED_NIP);
  // The dashboard sends a user without saved data back here, so it is offered only once they are saved.
  view["has_saved_credentials"] = saved;
  view["ksef_token"] = "";
  view["csrf_token"] = rotate_csrf_token(session, KSEF_SETTINGS_CSRF);
  view["has_invoice_number_formats"] = !view["invoice_number_formats"].empty();
  // The template engine counts an empty text as true in a section: the page asks a boolean.
  view["has_next_invoice_number_preview"] = !view["next_invoice_number_preview"].get<std::string>().empty();
  send_page(ctx, res, "ksef_settings.html", view);
}

void save_settings(const httplib::Request& req, httplib::Response& res) {
  Session& session = current_session();
  if (!is_form_csrf_valid(session, KSEF_SETTINGS_CSRF, req)) {
    session.flash("Sesja formularza wygasla. Odswiez strone i sprobuj ponownie.", "danger");
    return redirect(res, SETTINGS_PATH);
  }
  rotate_csrf_token(session, KSEF_SETTINGS_CSRF);
  const std::string typed_nip = trim(form_value(req, "ksef_nip"));
  std::string nip = typed_nip_digits(typed_nip);
  std::string token = trim(form_value(req, "ksef_token"));
  if (std::string problem = ksef_credentials_problem(nip, token); !problem.empty()) {
    session.flash(problem, "danger");
    session.set(TYPED_NIP, typed_nip);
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
