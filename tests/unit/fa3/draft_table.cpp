/*
 * Builds the drafts and the sums expected of their documents, worked out by hand as literals so
 * that they do not depend on the code under test. The first call of draft_table() runs
 * build_table(), which passes each case through make(); that lays the case's changes over the base
 * draft and numbers its rows. A counter inside make() gives the invoice numbers, so they follow
 * the order of the cases, and a case inserted in the middle shifts the numbers after it.
 */
#include "draft_table.h"

namespace fa3_test {

namespace {

// The changes are applied after the invoice number, so a case may set a number of its own. Row
// numbers are written last and replace what an item carried, which keeps them running from 1
// without gaps in the order given.
DraftCase make(const std::string& name, const json& changes, std::vector<json> items,
               std::map<std::string, std::string> sums) {
  static int number = 0;
  json draft = base_draft();
  draft["invoice_number"] = "FV/2026/01/T" + std::to_string(++number);
  // A changed key replaces the whole value in the base draft; nested objects such as "order" are
  // not merged and must be given complete.
  for (const auto& [key, value] : changes.items()) draft[key] = value;
  for (size_t i = 0; i < items.size(); ++i) items[i]["line_number"] = static_cast<int>(i + 1);
  return {name, draft, std::move(items), std::move(sums)};
}

// Extra item fields for a row whose tax treatment comes from its type and not from a percentage,
// hence the zero rate.
json typed(const std::string& type) { return {{"vat_type", type}, {"vat_rate", 0.0}}; }

std::vector<DraftCase> build_table() {
  std::vector<DraftCase> t;
  // Two rates share a summary in three places: 200.00 at 23 and 50.00 at 22 make P_13_1 250.00
  // with tax 46.00 + 11.00 = 57.00, and 8 with 7 and 4 with 3 pair up likewise. Net 435.00 and tax
  // 65.60 give 500.60.
  t.push_back(make("every_rate", json::object(),
                   {item("Usługa 23", 2, 100.00, 23), item("Usługa 22", 1, 50.00, 22), item("Towar 8", 3, 10.00, 8),
                    item("Towar 7", 1, 20.00, 7), item("Książka 5", 4, 2.50, 5), item("Przejazd 4", 1, 100.00, 4),
                    item("Przejazd 3", 1, 10.00, 3), item("Towar 0", 1, 15.00, 0)},
                   {{"P_13_1", "250.00"}, {"P_14_1", "57.00"}, {"P_13_2", "50.00"}, {"P_14_2", "3.80"},
                    {"P_13_3", "10.00"}, {"P_14_3", "0.50"}, {"P_13_4", "110.00"}, {"P_14_4", "4.30"},
                    {"P_13_6_1", "15.00"}, {"P_15", "500.60"}}));
  // The amounts all differ, so a row put into the wrong summary shows up in the comparison. None
  // of these types yields a P_14 element, and P_15 is the plain sum of the nets.
  t.push_back(make("every_vat_type", json::object(),
                   {item("Krajowa 0%", 1, 10, 0, typed("0 KR")), item("WDT", 1, 20, 0, typed("0 WDT")),
                    item("Eksport", 1, 30, 0, typed("0 EX")), item("Poza krajem", 1, 40, 0, typed("np I")),
                    item("Usługa art. 100", 1, 50, 0, typed("np II"))},
                   {{"P_13_6_1", "10.00"}, {"P_13_6_2", "20.00"}, {"P_13_6_3", "30.00"}, {"P_13_8", "40.00"},
                    {"P_13_9", "50.00"}, {"P_15", "150.00"}}));
  // The older spellings must land in the same summaries as the case above. The WDT row is given 23
  // as its rate, yet no tax is expected for it.
  t.push_back(make("older_stored_vat_types", json::object(),
                   {item("Krajowa 0%", 1, 10, 0, typed("0")), item("WDT", 1, 20, 23, typed("wdt")),
                    item("Eksport", 1, 30, 0, typed("eksport")), item("Poza krajem", 1, 40, 0, typed("np")),
                    item("Usługa art. 100", 1, 50, 0, typed("art100"))},
                   {{"P_13_6_1", "10.00"}, {"P_13_6_2", "20.00"}, {"P_13_6_3", "30.00"}, {"P_13_8", "40.00"},
                    {"P_13_9", "50.00"}, {"P_15", "150.00"}}));
  // The type is recognised in either letter case: 2 x 150.00 as "zw" and 99.99 as "ZW" both go to
  // P_13_7. Two legal bases are filled in, and the document must still validate.
  t.push_back(make("exempt_with_legal_basis",
                   {{"p_19_tax_exemption", "1"}, {"p_19a_exemption_basis", "art. 43 ust. 1 pkt 37 ustawy o VAT"},
                    {"p_19b_exemption_basis", "art. 135 ust. 1 lit. a dyrektywy 2006/112/WE"}},
                   {item("Ubezpieczenie", 2, 150.00, 0, typed("zw")), item("Szkolenie", 1, 99.99, 0, typed("ZW"))},
                   {{"P_13_7", "399.99"}, {"P_15", "399.99"}}));
  t.push_back(make("reverse_charge", {{"p_18_reverse_charge", "1"}},
                   {item("Roboty budowlane", 1, 1000.00, 0, typed("oo"))}, {{"P_13_10", "1000.00"}, {"P_15", "1000.00"}}));
  t.push_back(make("split_payment", {{"p_18a_split_payment", "1"}},
                   {item("Laptop", 4, 5000.00, 23, {{"gtu", "06"}})},
                   {{"P_13_1", "20000.00"}, {"P_14_1", "4600.00"}, {"P_15", "24600.00"}}));
  // The rate has a decimal comma. The W elements hold the tax converted to złoty, 28.75 x 4.3215 =
  // 124.243 giving 124.24, and stay out of P_15: 125.00 + 28.75 + 99.99 + 8.00 = 261.74.
  t.push_back(make("foreign_currency_with_rate", {{"currency", "eur"}, {"exchange_rate", "4,3215"}},
                   {item("Consulting", 10, 12.50, 23), item("Licencja", 1, 99.99, 8)},
                   {{"P_13_1", "125.00"}, {"P_14_1", "28.75"}, {"P_14_1W", "124.24"}, {"P_13_2", "99.99"},
                    {"P_14_2", "8.00"}, {"P_14_2W", "34.57"}, {"P_15", "261.74"}}));
  // The row marked stan_przed counts with a minus: 90.00 - 100.00 = -10.00, with tax -2.30. The
  // corrected buyer has a name but an empty NIP.
  t.push_back(make("correction_before_and_after",
                   {{"invoice_type", "Kor"}, {"corrected_invoice_number", "FV/2026/01/0001"},
                    {"corrected_invoice_date", "2026-01-15"}, {"correction_reason", "Błędna cena"},
                    {"correction_type", "2"}, {"corrected_buyer_name", "Nowak Handel (dawna nazwa)"},
                    {"corrected_buyer_nip", ""}},
                   {item("Usługa", 1, 100.00, 23, {{"stan_przed", 1}}), item("Usługa", 1, 90.00, 23)},
                   {{"P_13_1", "-10.00"}, {"P_14_1", "-2.30"}, {"P_15", "-12.30"}}));
  // The sums come from the advance's own row, 2000.00 + 460.00; the order's 12300.00 is stated in
  // the document but must not enter them.
  t.push_back(make("advance_invoice",
                   {{"invoice_type", "Zal"},
                    {"order", {{"total_value", "12300.00"},
                               {"items", {{{"description", "Projekt"}, {"unit", "szt"}, {"quantity", "1"},
                                           {"net_price", "10000.00"}, {"net_value", "10000.00"},
                                           {"vat_value", "2300.00"}, {"vat_rate", "23.0"}}}}}},
                    {"partial_advances", {{{"date", "2026-01-10"}, {"amount", "2460.00"}}}}},
                   {item("Zaliczka na projekt", 1, 2000.00, 23)},
                   {{"P_13_1", "2000.00"}, {"P_14_1", "460.00"}, {"P_15", "2460.00"}}));
  // Naming the advance invoice subtracts nothing: the row already holds what is left to settle,
  // 8000.00 + 1840.00.
  t.push_back(make("settlement_of_an_advance",
                   {{"invoice_type", "Roz"}, {"advance_invoices", {{{"number", "FZ/2026/01/1"}}}}},
                   {item("Projekt - rozliczenie", 1, 8000.00, 23)},
                   {{"P_13_1", "8000.00"}, {"P_14_1", "1840.00"}, {"P_15", "9840.00"}}));
  t.push_back(make("margin_on_used_goods", {{"p_margin_procedure", "1"}, {"p_margin_type", "towary_uzywane"}},
                   {item("Samochód używany", 1, 35000.00, 0, typed("marza"))},
                   {{"P_13_11", "35000.00"}, {"P_15", "35000.00"}}));
  t.push_back(make("third_party",
                   {{"third_nip", THIRD_NIP}, {"third_name", "Oddział Północ"}, {"third_role", "4"},
                    {"third_address_line1", "ul. Portowa 5, 80-001 Gdańsk"}, {"third_email", "polnoc@nowak.example"}},
                   {item("Towar", 1, 100.00, 23)}, {{"P_13_1", "100.00"}, {"P_14_1", "23.00"}, {"P_15", "123.00"}}));
  // No NIP here, and the role is free text where the case above has a numeric code.
  t.push_back(make("third_party_named_only_with_own_role", {{"third_name", "Faktor S.A."}, {"third_role", "Faktor"}},
                   {item("Towar", 1, 100.00, 23)}, {{"P_13_1", "100.00"}, {"P_14_1", "23.00"}, {"P_15", "123.00"}}));
  t.push_back(make("authorised_party", {{"auth_nip", "7740001454"}, {"auth_name", "Komornik Sądowy"}, {"auth_role", "1"}},
                   {item("Towar", 1, 100.00, 8)}, {{"P_13_2", "100.00"}, {"P_14_2", "8.00"}, {"P_15", "108.00"}}));
  // The discount is a percentage of the row: 30.00 less 10 % is 27.00 and 20.00 less 15 % is
  // 17.00, together 44.00.
  t.push_back(make("discounts", json::object(),
                   {item("Kubek", 3, 10.00, 23, {{"discount", 10.0}}), item("Talerz", 2, 10.00, 23, {{"discount", 15.0}})},
                   {{"P_13_1", "44.00"}, {"P_14_1", "10.12"}, {"P_15", "54.12"}}));
  // Halves of a grosz: 9.855, 1.695, 0.125 and the VAT 2.645 and 0.025 go up; 1.5 x 1.13 and
  // 10.95 less 10 % are 1.6949999999999998 and 9.854999999999999 in binary floating point.
  t.push_back(make("halves_of_a_grosz", json::object(),
                   {item("Rabatowany", 1, 10.95, 23, {{"discount", 10.0}}), item("Na wagę", 1.5, 1.13, 8),
                    item("Drobny", 1, 0.125, 23), item("Dopełnienie", 1, 1.51, 23), item("Gazeta", 1, 0.50, 5)},
                   {{"P_13_1", "11.50"}, {"P_14_1", "2.65"}, {"P_13_2", "1.70"}, {"P_14_2", "0.14"},
                    {"P_13_3", "0.50"}, {"P_14_3", "0.03"}, {"P_15", "16.52"}}));
  return t;
}

}  // namespace

const std::vector<DraftCase>& draft_table() {
  // Built once and kept for the whole run, so the returned reference stays valid. Building again
  // would move the counter in make() on and give the same cases different invoice numbers.
  static const std::vector<DraftCase> table = build_table();
  return table;
}

}  // namespace fa3_test
