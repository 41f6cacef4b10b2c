// A filled issue form that passes every check, and helpers to change it, for the tests of the
// form checks and of the draft a form becomes.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "issue/form_checks.h"
#include "issue/form_model.h"

namespace issuetest {

// Passed to the check as the current date, so the results do not depend on the clock. valid_form
// uses it for its own dates too.
constexpr const char* TODAY = "2026-04-15";

// The 18 ids every profile selects.
inline nlohmann::json minimal_profile() {
  // The empty list is spelled as json::array() because bare braces would give null instead of a
  // list.
  return {{"selected_field_ids",
           {"chkAdresL1", "chkBuyerNIP", "chkDataWytworzeniaFa", "chkFaCena", "chkFaDataFa", "chkFaIlosc",
            "chkFaJednostkaMiary", "chkFaKwotaBrutto", "chkFaKwotaNetto", "chkFaNumerFa", "chkFaOpis", "chkFaRodzajFa",
            "chkFaStawkaVAT", "chkKodFormularza", "chkNIP", "chkNazwa", "chkSystemInfo", "chkWariantFormularza"}},
          {"required_field_ids", nlohmann::json::array()}};
}

// Adds the ids after the fixed ones in the order given, without resolving aliases or dropping
// repeats, so tests can pass either on purpose.
inline nlohmann::json profile_with(std::initializer_list<const char*> more) {
  nlohmann::json profile = minimal_profile();
  for (const char* id : more) profile["selected_field_ids"].push_back(id);
  return profile;
}

// All values are texts, as a form posts them. Both row amounts are left at "0", yet the draft
// tests expect totals such as 123.02: those are worked out from quantity, price and VAT.
inline nlohmann::json row(const std::string& name, const std::string& quantity, const std::string& price,
                          const std::string& vat = "23") {
  return {{"name", name}, {"quantity", quantity}, {"unit", "szt"}, {"price", price}, {"discount", ""},
          {"vat", vat},   {"netAmount", "0"},     {"grossAmount", "0"}};
}

// Each call gives a fresh form, so a test may change its own freely. The rows travel as JSON text
// inside one field, and the invoice number has outer spaces for the trimming check.
inline issue::PostedForm valid_form() {
  return {{"header_form_code", "FA"},
          {"header_variant", "3"},
          {"header_created_at", TODAY},
          {"header_system_info", "TAVIR-KSEF v1.0"},
          {"nip_seller", "5265877635"},
          {"seller_name", "Sprzedawca Sp. z o.o."},
          {"seller_address_line1", "ul. Polna 1, 00-001 Warszawa"},
          {"buyer_nip", "7740001454"},
          {"buyer_name", "Nabywca S.A."},
          {"buyer_address_line1", "ul. Długa 5, 30-001 Kraków"},
          {"invoice_number", " FV/2026/0043 "},
          {"issue_date", TODAY},
          {"invoice_type", "FA"},
          {"currency", "PLN"},
          {"items_data", nlohmann::json::array({row("Usługa", "2", "50.00")}).dump()}};
}

inline issue::IssueFormCheck check(const issue::PostedForm& form, const nlohmann::json& profile = minimal_profile()) {
  return issue::check_issue_form(form, issue::_wystaw_sections_model(profile), TODAY);
}

}  // namespace issuetest
