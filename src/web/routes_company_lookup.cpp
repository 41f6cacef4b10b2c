// The company lookup by NIP, /api/company-by-nip: the VAT whitelist always, GUS BIR when a GUS
// key is configured, the two answers merged.
#include "core/config_manager.h"
#include "core/nip.h"
#include "lookup/gus_bir.h"
#include "lookup/whitelist.h"
#include "web/app.h"
#include "web/form.h"
#include "web/page_forms.h"
#include "web/routes.h"

namespace web {
namespace {

const std::string& first_filled(const std::string& first, const std::string& second) {
  return first.empty() ? second : first;
}

// Name, REGON and address from GUS, else the whitelist; KRS from the whitelist, else GUS; the VAT
// status from the whitelist.
nlohmann::json merged_company(const std::optional<lookup::GusCompany>& gus,
                              const std::optional<lookup::WhitelistCompany>& mf) {
  const lookup::GusCompany g = gus.value_or(lookup::GusCompany{});
  const lookup::WhitelistCompany w = mf.value_or(lookup::WhitelistCompany{});
  return {{"name", first_filled(g.name, w.name)},
          {"regon", first_filled(g.regon, w.regon)},
          {"krs", first_filled(w.krs, g.krs)},
          {"address_line1", first_filled(g.address_line1, w.address_line1)},
          {"status_vat", w.status_vat},
          {"source", gus && mf ? "GUS+MF" : gus ? "GUS" : "MF"}};
}

void api_company_by_nip(const httplib::Request& req, httplib::Response& res) {
  const std::string nip = core::nip_digits(form_value(req, "nip"));
  if (nip.size() != 10) return send_json(res, error_answer("Podaj poprawny NIP (10 cyfr)."), 400);
  if (!core::is_valid_nip(nip)) return send_json(res, error_answer("Nieprawidłowy NIP: błędna cyfra kontrolna."), 400);
  const lookup::LookupSettings settings = lookup::lookup_settings();

  std::optional<lookup::WhitelistCompany> mf;
  std::string mf_error;
  try {
    mf = lookup::_fetch_company_from_mf(nip, "", settings.whitelist_timeout_seconds);
  } catch (const std::exception& e) {
    mf_error = e.what();
  }
  std::optional<lookup::GusCompany> gus;
  std::string gus_error;
  const core::GusConfig gus_config = core::config_manager().get_gus_config();
  if (!gus_config.api_key.empty()) {
    try {
      gus = lookup::fetch_company_by_nip(nip, gus_config.api_key, gus_config.use_production,
                                         settings.gus_timeout_seconds);
    } catch (const std::exception& e) {
      gus_error = e.what();
    }
  }

  if (gus || mf) return send_json(res, {{"status", "success"}, {"company", merged_company(gus, mf)}});
  // A whitelist that failed has not said the company does not exist.
  if (!mf_error.empty()) {
    return send_json(res, error_answer(gus_error.empty() ? mf_error : mf_error + " GUS: " + gus_error), 502);
  }
  if (!gus_error.empty()) return send_json(res, error_answer("Nie znaleziono danych. GUS: " + gus_error), 404);
  send_json(res, error_answer("Nie znaleziono firmy o tym NIP."), 404);
}

}  // namespace

void register_company_lookup_routes(httplib::Server& server, const std::shared_ptr<AppContext>&) {
  server.Get("/api/company-by-nip", api_company_by_nip);
}

}  // namespace web
