// The seller settings page /ustawienia-sprzedawcy: the seller's default data (saved whole or
// cleared) and the GUS BIR key and service, whose stored key is never sent back to the page.
#include <algorithm>
#include <optional>

#include "core/bank_account.h"
#include "core/config_manager.h"
#include "web/app.h"
#include "web/csrf.h"
#include "web/form.h"
#include "web/page_forms.h"
#include "web/routes.h"
#include "web/seller_defaults.h"

namespace web {
namespace {

constexpr const char* PAGE = "/ustawienia-sprzedawcy";

// The page with the stored record, or with `shown` (a refused form, as the user typed it).
void show_page(const AppContext& ctx, httplib::Response& res, std::optional<nlohmann::json> shown = std::nullopt) {
  nlohmann::json seller = shown ? std::move(*shown) : get_seller_defaults_record();
  // An empty form offers the usual country.
  if (seller.empty()) seller["address_country"] = "PL";
  const core::GusConfig gus = core::config_manager().get_gus_config();
  nlohmann::json view = {{"title", "Dane sprzedawcy"},
                         {"seller_data", seller},
                         {"gus_has_key", !gus.api_key.empty()},
                         {"gus_use_production", gus.use_production},
                         {"csrf_token", rotate_csrf_token(current_session(), SELLER_SETTINGS_CSRF)}};
  send_page(ctx, res, "seller_settings.html", view);
}

nlohmann::json posted_record(const httplib::Request& req) {
  nlohmann::json record = nlohmann::json::object();
  for (const auto& key : seller_default_keys()) record[key] = trim(form_value(req, key));
  record["address_country"] = has_form_value(req, "address_country") ? form_value(req, "address_country") : "PL";
  return record;
}

bool is_ten_digits(const std::string& nip) {
  return nip.size() == 10 && std::all_of(nip.begin(), nip.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An empty key field keeps the stored key; "usuń klucz" removes it.
void save_gus_settings(const httplib::Request& req, Session& session) {
  auto& config = core::config_manager();
  std::string key = trim(form_value(req, "gus_api_key"));
  if (has_form_value(req, "gus_remove_key")) {
    key.clear();
  } else if (key.empty()) {
    key = config.get_gus_config().api_key;
  }
  config.save_gus_config(key, trim(form_value(req, "gus_environment")) != "test");
  session.flash(key.empty() ? "Ustawienia GUS zapisane (bez klucza API)." : "Ustawienia GUS zapisane.", "success");
}

void save_settings(const AppContext& ctx, const httplib::Request& req, httplib::Response& res) {
  if (!accept_page_form(req, res, SELLER_SETTINGS_CSRF, PAGE)) return;
  Session& session = current_session();
  std::string action = trim(form_value(req, "action"));
  std::transform(action.begin(), action.end(), action.begin(), [](unsigned char c) { return std::tolower(c); });
  if (action == "clear") {
    core::config_manager().clear_seller_defaults();
    session.flash("Domyślne dane sprzedawcy zostały wyczyszczone.", "success");
    return redirect(res, PAGE);
  }
  if (action == "gus") {
    save_gus_settings(req, session);
    return redirect(res, PAGE);
  }
  // A refused form comes back as it was typed, so that one wrong field costs no other.
  nlohmann::json record = posted_record(req);
  if (!is_ten_digits(record["nip"].get<std::string>())) {
    session.flash("Błędny numer NIP", "danger");
    return show_page(ctx, res, record);
  }
  if (std::string problem = core::bank_account_problem(record["bank_account"].get<std::string>()); !problem.empty()) {
    session.flash(problem, "danger");
    return show_page(ctx, res, record);
  }
  core::config_manager().save_seller_defaults(record);
  session.flash("Domyślne dane sprzedawcy zapisane!", "success");
  redirect(res, PAGE);
}

}  // namespace

void register_seller_settings_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx) {
  server.Get(PAGE, [ctx](const httplib::Request&, httplib::Response& res) { show_page(*ctx, res); });
  server.Post(PAGE, [ctx](const httplib::Request& req, httplib::Response& res) { save_settings(*ctx, req, res); });
}

}  // namespace web
