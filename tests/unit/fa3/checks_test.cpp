// The checks before building: each broken rule stops the build with its message, nothing is
// returned as a document, and what passes builds.
#include <gtest/gtest.h>

#include <functional>

#include "fa3/fa3_schema.h"
#include "fa3_fixture.h"

namespace {

using fa3_test::json;

// One case of a draft that must be refused. The change is applied to a draft that would build, so
// the message can be traced to that change; the name becomes part of the test's name.
struct Refusal {
  std::string name;
  std::function<void(json& draft, std::vector<json>& items)> change;
  std::string message;
  // GoogleTest finds this friend by the argument's type and prints the name in its output;
  // otherwise it would show the bytes of the struct.
  friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
};

// One unit at 100 net and 23% VAT, built anew on each call, so a case can change its items without
// touching another.
std::vector<json> one_item() { return {fa3_test::item("Usługa", 1, 100, 23)}; }

// A NIP's tenth digit is the weighted sum of the first nine modulo 11. For 9999999990 that is 405
// mod 11 = 9, not 0, and for 1234567890 it is 10, which no digit can match. Ten zeros do satisfy
// the sum and still have to be refused. A number of the wrong length gets the message without the
// remark on the check digit.
std::vector<Refusal> refusals() {
  using Items = std::vector<json>;
  // Kept apart from the table for its length; the comparison is exact, so each character of it
  // counts.
  const std::string exemption_message =
      "Zaznaczono zwolnienie z VAT (P_19 = tak), ale nie podano podstawy prawnej zwolnienia (P_19A/P_19B/P_19C). "
      "Uzupełnij podstawę zwolnienia albo ustaw P_19 na \"2 - nie\" (gdy faktura nie zawiera sprzedaży zwolnionej "
      "z VAT — np. wszystkie pozycje mają stawkę 23%).";
  // Lengths are counted in characters: the seller's address has 201 of them, in 202 bytes. Values
  // are reported trimmed, as " 12345 " becomes 12345. The seller_regon case breaks the buyer's KRS
  // too and expects the seller's message, which fixes the order of those checks. Bytes that are
  // not UTF-8 are reported as U+FFFD.
  return {
      {"missing_buyer_address", [](json& d, Items&) { d.erase("buyer_address_line1"); }, "Brak wymaganego pola: buyer_address_line1"},
      {"blank_seller_name", [](json& d, Items&) { d["seller_name"] = "   "; }, "Brak wymaganego pola: seller_name"},
      {"missing_seller_nip", [](json& d, Items&) { d["nip_seller"] = nullptr; }, "Brak wymaganego pola: nip_seller"},
      {"missing_invoice_number", [](json& d, Items&) { d["invoice_number"] = ""; }, "Brak wymaganego pola: invoice_number"},
      {"seller_nip_of_nine_digits", [](json& d, Items&) { d["nip_seller"] = "123456789"; },
       "Nieprawidłowy NIP sprzedawcy: 123456789"},
      {"seller_nip_with_a_wrong_check_digit", [](json& d, Items&) { d["nip_seller"] = "123-456-78-90"; },
       "Nieprawidłowy NIP sprzedawcy: 123-456-78-90 (błędna cyfra kontrolna)"},
      {"buyer_nip_with_a_typo", [](json& d, Items&) { d["buyer_nip"] = "9999999990"; },
       "Nieprawidłowy NIP nabywcy: 9999999990 (błędna cyfra kontrolna)"},
      {"nip_of_zeros", [](json& d, Items&) { d["buyer_nip"] = "0000000000"; },
       "Nieprawidłowy NIP nabywcy: 0000000000 (błędna cyfra kontrolna)"},
      {"third_party_nip_with_a_typo", [](json& d, Items&) { d["third_nip"] = "1111111112"; },
       "Nieprawidłowy NIP podmiotu trzeciego: 1111111112 (błędna cyfra kontrolna)"},
      {"authorised_party_nip_too_short", [](json& d, Items&) { d["auth_nip"] = "77400014"; },
       "Nieprawidłowy NIP podmiotu upoważnionego: 77400014"},
      {"buyer_name_too_long", [](json& d, Items&) { d["buyer_name"] = std::string(513, 'a'); },
       "Nazwa nabywcy przekracza dozwoloną długość"},
      {"seller_address_too_long_in_characters", [](json& d, Items&) { d["seller_address_line1"] = "ż" + std::string(200, 'a'); },
       "Adres sprzedawcy przekracza dozwoloną długość"},
      {"buyer_phone_longer_than_the_schema_allows", [](json& d, Items&) { d["buyer_phone"] = "+48 22 123 45 67 89"; },
       "Telefon nabywcy przekracza dozwoloną długość (16 znaków)"},
      {"footer_too_long", [](json& d, Items&) { d["notes"] = std::string(3501, 'x'); },
       "Stopka faktury przekracza dozwoloną długość (3500 znaków)"},
      {"german_iban", [](json& d, Items&) { d["bank_account"] = "DE89370400440532013000"; },
       "Numer rachunku bankowego nie jest poprawnym IBAN PL"},
      {"account_of_separators_only", [](json& d, Items&) { d["bank_account"] = " - "; },
       "Numer rachunku bankowego nie jest poprawnym IBAN PL"},
      {"issue_date_before_the_schema_range", [](json& d, Items&) { d["issue_date"] = "2025-08-31"; },
       "Data issue_date wykracza poza dozwolony zakres XSD"},
      {"issue_date_written_the_polish_way", [](json& d, Items&) { d["issue_date"] = "31.12.2025"; },
       "Nieprawidłowy format daty: issue_date"},
      {"delivery_date_that_is_no_day", [](json& d, Items&) { d["delivery_date"] = "2026-02-30"; },
       "Nieprawidłowy format daty: delivery_date"},
      {"due_date_in_words", [](json& d, Items&) { d["due_date"] = "za 14 dni"; }, "Nieprawidłowy format daty: due_date"},
      {"seller_regon_of_ten_digits", [](json& d, Items&) { d["seller_regon"] = "1234567890"; d["buyer_krs"] = "1"; },
       "Sprzedawca: REGON musi mieć 9 lub 14 cyfr (podano: 1234567890)"},
      {"buyer_krs_too_short", [](json& d, Items&) { d["buyer_krs"] = " 12345 "; },
       "Nabywca: KRS musi mieć dokładnie 10 cyfr (podano: 12345)"},
      {"buyer_bdo_too_long", [](json& d, Items&) { d["buyer_bdo"] = "0001234567"; },
       "Nabywca: BDO może mieć maksymalnie 9 znaków (podano: 0001234567)"},
      {"unknown_invoice_kind", [](json& d, Items&) { d["invoice_type"] = "xyz"; }, "Nieprawidłowy RodzajFaktury: xyz"},
      {"correcting_the_seller_without_its_nip",
       [](json& d, Items&) {
         // This correction also lacks the number and date of the corrected invoice. The expected
         // message is about the seller, so that check has to come before the one for the
         // reference.
         d["invoice_type"] = "KOR";
         d["corrected_seller_name"] = "Kowalski (dawna nazwa)";
       },
       "Korekta danych sprzedawcy (Podmiot1K) wymaga NIP sprzedawcy z faktury korygowanej"},
      {"correction_without_the_date_of_the_corrected_invoice",
       [](json& d, Items&) {
         d["invoice_type"] = "KOR";
         // The number alone is not enough. One message covers both fields, so it names the number
         // as well although just the date is missing.
         d["corrected_invoice_number"] = "FV/1";
       },
       "Korekta (KOR/KOR_ZAL/KOR_ROZ) wymaga pol: NrFaKorygowanej oraz DataWystFaKorygowanej"},
      {"margin_of_an_unknown_kind",
       [](json& d, Items&) {
         // The kind is read once the margin procedure is switched on with "1"; the message repeats
         // the value and lists the kinds that are accepted.
         d["p_margin_procedure"] = "1";
         d["p_margin_type"] = "samochody";
       },
       "Nieznany rodzaj procedury marży: samochody (dozwolone: turystyka, towary_uzywane, dziela_sztuki, antyki)"},
      {"exemption_without_legal_basis", [](json& d, Items&) { d["p_19_tax_exemption"] = "1"; }, exemption_message},
      {"exchange_rate_that_is_no_number",
       [](json& d, Items&) {
         d["currency"] = "EUR";
         // The second point makes this no number, and reading it as far as 4.32 would put a wrong
         // rate on the invoice.
         d["exchange_rate"] = "4.32.15";
       },
       "Nieprawidłowy kurs waluty: 4.32.15"},
      {"control_character_in_a_name", [](json& d, Items&) { d["buyer_name"] = "Nowak\x07 S.A."; },
       "Pole buyer_name zawiera znak niedozwolony w dokumencie XML (U+0007)"},
      {"text_that_is_not_utf8", [](json& d, Items&) { d["seller_name"] = "Kowalski \xC3("; },
       "Pole seller_name zawiera znak niedozwolony w dokumencie XML (U+FFFD)"},
      {"no_items", [](json&, Items& i) { i.clear(); }, "Faktura musi zawierać co najmniej jedną pozycję"},
      {"item_without_net_amount", [](json&, Items& i) { i[0]["net_amount"] = nullptr; },
       "Pozycja 1: brak wymaganego pola net_amount"},
      {"item_quantity_as_text", [](json&, Items& i) { i[0]["quantity"] = "2"; }, "Pozycja 1: Ilość musi być liczbą"},
      {"item_quantity_zero", [](json&, Items& i) { i[0]["quantity"] = 0; }, "Pozycja 1: Ilość musi być większa od zera"},
      {"item_net_amount_not_a_number", [](json&, Items& i) { i[0]["net_amount"] = "sto"; },
       "Pozycja 1: Wartość netto musi być liczbą"},
      {"negative_unit_price_even_in_a_correction",
       [](json& d, Items& i) {
         // Corrections may lower quantities and net amounts, but a price below zero is refused
         // even there. The reference to the corrected invoice is missing too, so the items have to
         // be checked before it.
         d["invoice_type"] = "KOR";
         i[0]["unit_price_net"] = -1.0;
       },
       "Pozycja 1: Cena jednostkowa netto musi być nieujemna"},
      {"item_discount_not_a_number", [](json&, Items& i) { i[0]["discount"] = "dużo"; }, "Pozycja 1: Rabat musi być liczbą"},
      {"item_gross_price_not_a_number", [](json&, Items& i) { i[0]["unit_price_gross"] = "abc"; },
       "Pozycja 1: Nieprawidłowa kwota (P_9B): abc"},
      {"rate_the_schema_has_no_place_for", [](json&, Items& i) { i.push_back(fa3_test::item("Inne", 1, 10, 12)); },
       "Pozycja 2: stawka VAT 12% nie występuje w schemacie FA(3) (dozwolone: 23, 22, 8, 7, 5, 4, 3, 0, zw, oo, np I, np II)"},
      {"rate_null_without_a_type", [](json&, Items& i) { i[0]["vat_rate"] = nullptr; }, "Pozycja 1: brak stawki VAT"},
      {"unknown_vat_type", [](json&, Items& i) { i[0]["vat_type"] = "ryczałt"; }, "Pozycja 1: nieznany rodzaj stawki VAT: ryczałt"},
      {"gtu_outside_the_list", [](json&, Items& i) { i[0]["gtu"] = "14"; }, "Pozycja 1: Nieprawidłowy kod GTU: 14"},
      {"procedure_of_an_older_form", [](json&, Items& i) { i[0]["procedure_code"] = "MR_T"; },
       "Pozycja 1: Nieprawidłowy kod Procedura: MR_T"},
      {"order_row_procedure_only_invoices_know",
       [](json& d, Items&) { d["order"] = {{"total_value", "10"}, {"items", {{{"description", "x"}, {"procedure", "I_42"}}}}}; },
       "Zamówienie, pozycja 1: Nieprawidłowy kod Procedura: I_42"},
      {"control_character_in_an_item", [](json&, Items& i) { i[0]["description"] = "Usługa\x01"; },
       "Pozycja 1: Pole description zawiera znak niedozwolony w dokumencie XML (U+0001)"},
      {"character_ksef_refuses_in_the_footer", [](json& d, Items&) { d["notes"] = "Dziękujemy\xC2\x80"; },
       "Pole notes zawiera znak niedozwolony w dokumencie XML (U+0080)"},
  };
}

class BuilderRefuses : public ::testing::TestWithParam<Refusal> {};

// The full text is compared, so the field's name, the item's position and the reported value are
// checked along with the rule. With several broken rules the first one decides.
TEST_P(BuilderRefuses, WithTheMessageOfTheFirstBrokenRule) {
  json draft = fa3_test::base_draft();
  std::vector<json> items = one_item();
  // The change comes after both the draft and its items are complete, as it may alter either of
  // them or, for no_items, empty the list.
  GetParam().change(draft, items);
  EXPECT_EQ(fa3_test::build_error(draft, items), GetParam().message);
}

// The case names replace the running numbers in the test names. They have to be unique and made of
// letters, digits and underscores, which a new case must respect.
INSTANTIATE_TEST_SUITE_P(Drafts, BuilderRefuses, ::testing::ValuesIn(refusals()),
                         [](const auto& info) { return info.param.name; });

// The counterpart of Refusal: an unusual but permitted change, with no message to expect.
struct Accepted {
  std::string name;
  std::function<void(json& draft, std::vector<json>& items)> change;
  friend void PrintTo(const Accepted& a, std::ostream* os) { *os << a.name; }
};

// Several cases sit right beside a refused one: 2025-09-01 is accepted where 2025-08-31 is not,
// and a NIP with dashes passes once its check digit is right. Together they keep the checks from
// becoming too strict.
std::vector<Accepted> acceptances() {
  using Items = std::vector<json>;
  return {
      {"seller_nip_written_with_dashes", [](json& d, Items&) { d["nip_seller"] = "526-587-76-35"; }},
      {"buyer_without_nip", [](json& d, Items&) { d["buyer_nip"] = ""; }},
      {"first_day_of_the_schema_range", [](json& d, Items&) { d["issue_date"] = "2025-09-01"; }},
      {"issue_date_with_a_time", [](json& d, Items&) { d["issue_date"] = "2026-01-15T10:30:00"; }},
      {"same_gtu_on_two_rows",
       [](json&, Items& i) {
         // "05" and "GTU_05" are two spellings of one code. Both have to be accepted, and so does
         // the same code on more than one row.
         i[0]["gtu"] = "05";
         i.push_back(fa3_test::item("Druga", 1, 5, 23, {{"gtu", "GTU_05"}, {"line_number", 2}}));
       }},
      {"same_procedure_on_two_rows",
       [](json&, Items& i) {
         // The procedure code is accepted in small letters with a dash as well as in the form
         // TT_D.
         i[0]["procedure_code"] = "tt-d";
         i.push_back(fa3_test::item("Druga", 1, 5, 23, {{"procedure_code", "TT_D"}, {"line_number", 2}}));
       }},
      {"correction_with_negative_quantity_and_net",
       [](json& d, Items& i) {
         d["invoice_type"] = "KOR";
         d["corrected_invoice_number"] = "FV/1";
         d["corrected_invoice_date"] = "2025-12-01";
         // The quantity of -1 makes the net amount negative while the price stays at 100, which is
         // how a return is written given that prices may not be negative.
         i[0] = fa3_test::item("Zwrot", -1, 100, 23);
       }},
      {"corrected_seller_with_nip",
       [](json& d, Items&) {
         d["invoice_type"] = "KOR";
         d["corrected_invoice_number"] = "FV/1";
         d["corrected_invoice_date"] = "2025-12-01";
         // With the NIP and the reference to the corrected invoice added, the change of name that
         // was refused above goes through.
         d["corrected_seller_nip"] = fa3_test::SELLER_NIP;
         d["corrected_seller_name"] = "Kowalski (dawna nazwa)";
       }},
      {"margin_kind_in_capitals",
       [](json& d, Items& i) {
         d["p_margin_procedure"] = "1";
         // The accepted kinds are listed in small letters, so this passes only if case is ignored.
         d["p_margin_type"] = "Dziela_Sztuki";
         // The row is marked as a margin sale as well, to agree with the procedure set on the
         // draft.
         i[0]["vat_type"] = "marza";
       }},
  };
}

class BuilderAccepts : public ::testing::TestWithParam<Accepted> {};

// Building without an error is not enough: the checks could let through something the schema
// refuses, so the finished document is validated too.
TEST_P(BuilderAccepts, AndTheSchemaTakesTheDocument) {
  json draft = fa3_test::base_draft();
  std::vector<json> items = one_item();
  GetParam().change(draft, items);
  const std::string xml = fa3_test::build(draft, items);
  const auto check = fa3::validate_fa3_xml(xml, fa3_test::schema_path());
  // On failure the validator's error and the whole document are printed, since the case name alone
  // would not show which element was refused.
  EXPECT_TRUE(check.valid) << check.error << "\n" << xml;
}

// The prefix Drafts is used twice without a clash, because the full test name also contains the
// suite, BuilderAccepts or BuilderRefuses.
INSTANTIATE_TEST_SUITE_P(Drafts, BuilderAccepts, ::testing::ValuesIn(acceptances()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
