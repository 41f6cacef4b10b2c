/*
 * Refuses an invoice draft by throwing Fa3Error at the first rule it breaks, so the order of the
 * checks decides which message comes out. The draft check takes a mutable record: it reads
 * required fields, NIPs and lengths first, then writes the normalised bank account and invoice
 * kind back, then runs the rules that depend on the kind. The item check is separate and takes the
 * kind as an argument, which has to be normalised already because it is compared exactly. Parsers
 * and code lookups from the formatting and code helpers are often called here just to see whether
 * they accept a value.
 */
#include "fa3/fa3_checks.h"

#include <array>
#include <regex>

#include "fa3/fa3_codes.h"
#include "fa3/fa3_error.h"
#include "fa3/fa3_format.h"
#include "fa3/fa3_text.h"
#include "fa3/fields.h"
#include "fa3/iso_date.h"

namespace fa3 {

namespace {

constexpr size_t MAX_PHONE_LENGTH = 16;
constexpr size_t MAX_FOOTER_LENGTH = 3500;

// Never returns, so code after a failed test may rely on the tested condition, as when check_dates
// dereferences a date right after testing it.
[[noreturn]] void fail(const std::string& message) { throw Fa3Error(message); }

bool all_digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A NIP written with any separators: ten digits forming a NIP with a valid check digit.
void check_nip(const Fields& data, std::string_view key, const std::string& what) {
  // The digits are used for the tests and the text as entered for the messages. The count is
  // tested before the checksum, so has_nip_checksum gets exactly ten digits here and a wrong
  // length has its own message.
  const nlohmann::json& value = data[key];
  const std::string digits = _clean_nip(value);
  if (digits.size() != 10) fail("Nieprawidłowy NIP " + what + ": " + text_of(value));
  if (!has_nip_checksum(digits))
    fail("Nieprawidłowy NIP " + what + ": " + text_of(value) + " (błędna cyfra kontrolna)");
}

// A field that is not given passes; one that is given has to be a complete NIP, just like a
// required one.
void check_optional_nip(const Fields& data, std::string_view key, const std::string& what) {
  if (data.given(key)) check_nip(data, key, what);
}

// The limit is inclusive and counts characters rather than bytes, so Polish letters, which take
// two bytes in UTF-8, do not use up the allowance twice.
void check_length(const Fields& data, std::string_view key, size_t max_length, const std::string& message) {
  if (utf8_length(data.text(key)) > max_length) fail(message);
}

// The prefix is joined directly to krs, regon and bdo, so "seller_" reads seller_krs and
// "invoice_opt__footerrejestr1" reads invoice_opt__footerrejestr1krs. Each register is optional
// and is tested only when its trimmed text is not empty.
void check_registers(const Fields& data, const std::string& label, const std::string& prefix) {
  const std::string krs = data.trimmed(prefix + "krs");
  const std::string regon = data.trimmed(prefix + "regon");
  const std::string bdo = data.trimmed(prefix + "bdo");
  if (!krs.empty() && !(krs.size() == 10 && all_digits(krs)))
    fail(label + ": KRS musi mieć dokładnie 10 cyfr (podano: " + krs + ")");
  if (!regon.empty() && !((regon.size() == 9 || regon.size() == 14) && all_digits(regon)))
    fail(label + ": REGON musi mieć 9 lub 14 cyfr (podano: " + regon + ")");
  // Unlike the other two registers, BDO may hold characters other than digits, so only its length
  // is limited and it is counted in characters.
  if (!bdo.empty() && utf8_length(bdo) > 9)
    fail(label + ": BDO może mieć maksymalnie 9 znaków (podano: " + bdo + ")");
}

void check_dates(const Fields& data) {
  // Both bounds are parsed once, on the first call, and both are inclusive: 2025-09-01T00:00:00
  // passes and 2025-08-31T23:59:59 fails. They are dereferenced without a test, so an edited
  // literal must still be one the parser accepts.
  static const IsoDateTime FIRST = *parse_iso_date_time("2025-09-01T00:00:00");
  static const IsoDateTime LAST = *parse_iso_date_time("2050-01-01T23:59:59");
  for (const char* key : {"issue_date", "sale_date", "delivery_date"}) {
    if (!data.given(key)) continue;
    const auto date = parse_iso_date_time(data.trimmed(key));
    if (!date) fail(std::string("Nieprawidłowy format daty: ") + key);
    if (*date < FIRST || LAST < *date) fail(std::string("Data ") + key + " wykracza poza dozwolony zakres XSD");
  }
  // Dates the document carries as well, earlier ones included (a corrected invoice may be old).
  for (const char* key : {"due_date", "corrected_invoice_date"}) {
    if (data.given(key) && !parse_iso_date_time(data.trimmed(key)))
      fail(std::string("Nieprawidłowy format daty: ") + key);
  }
}

// Accepts the aliases that _normalize_invoice_type knows, since the list is searched after
// normalising: "korekta" becomes KOR and passes, while an unknown "abc" becomes ABC and fails with
// the text as it was entered.
void check_kind(nlohmann::json& data, std::string_view key) {
  static constexpr std::array<std::string_view, 7> KINDS = {"VAT", "ZAL", "ROZ", "UPR", "KOR", "KOR_ZAL", "KOR_ROZ"};
  const Fields fields(data);
  if (!fields.given(key)) return;
  const std::string before = fields.text(key);
  const std::string kind = _normalize_invoice_type(data[std::string(key)]);
  bool known = false;
  for (auto k : KINDS) known = known || k == kind;
  if (!known) fail("Nieprawidłowy RodzajFaktury: " + before);
  // Only invoice_type is rewritten. A rodzaj_faktury is checked but keeps its entered form, so its
  // readers must normalise it again, as _validate_invoice_data does.
  if (key == "invoice_type") data[std::string(key)] = kind;
}

// The corrected seller must be named by its NIP; the corrected buyer may have none (BrakID).
void check_corrected_parties(const Fields& data) {
  // Any one of the three seller fields makes the whole corrected seller due, so a name or address
  // alone is refused for lack of a NIP. A NIP field without a single digit counts as missing and
  // gets that message instead of the one about a malformed NIP.
  const bool seller_due = data.given("corrected_seller_nip") || data.given("corrected_seller_name") ||
                          data.given("corrected_seller_address_line1");
  if (seller_due && _clean_nip(data["corrected_seller_nip"]).empty())
    fail("Korekta danych sprzedawcy (Podmiot1K) wymaga NIP sprzedawcy z faktury korygowanej");
  if (seller_due) check_nip(data, "corrected_seller_nip", "sprzedawcy w danych korygowanych (Podmiot1K)");
  // Tests for digits rather than for a given field, so a buyer text without digits passes as
  // having no NIP, but a single digit is enough to require a full valid one.
  if (!_clean_nip(data["corrected_buyer_nip"]).empty())
    check_nip(data, "corrected_buyer_nip", "nabywcy w danych korygowanych (Podmiot2K)");
}

// The type matters only when the margin flag reads exactly "1". An empty type is accepted then; a
// text outside the four names is not.
void check_margin(const Fields& data) {
  if (text_of(data["p_margin_procedure"]) != "1") return;
  const std::string kind = lower_ascii(data.trimmed("p_margin_type"));
  if (kind.empty() || kind == "turystyka" || kind == "towary_uzywane" || kind == "dziela_sztuki" || kind == "antyki")
    return;
  fail("Nieznany rodzaj procedury marży: " + data.trimmed("p_margin_type") +
       " (dozwolone: turystyka, towary_uzywane, dziela_sztuki, antyki)");
}

void check_exchange_rates(const Fields& data) {
  const std::string currency = upper_ascii(data.trimmed("currency"));
  // A rate next to PLN is not looked at, so even a malformed one does not stop a PLN invoice. The
  // rates of partial advances below are checked whatever the invoice currency is.
  if (currency != "PLN" && data.given("exchange_rate") && !format_exchange_rate(data["exchange_rate"]))
    fail("Nieprawidłowy kurs waluty: " + data.text("exchange_rate"));
  const nlohmann::json& advances = data["partial_advances"];
  if (!advances.is_array()) return;
  for (size_t i = 0; i < advances.size(); ++i) {
    // Labels count from 1 while the array counts from 0, so the user reads the first entry as
    // number 1.
    const Fields entry(advances[i], "Zaliczka częściowa " + std::to_string(i + 1));
    if (entry.given("exchange_rate") && !format_exchange_rate(entry["exchange_rate"]))
      fail(entry.message("nieprawidłowy kurs waluty: " + entry.text("exchange_rate")));
  }
}

void check_order_rows(const Fields& data) {
  const nlohmann::json& items = Fields(data["order"])["items"];
  if (!items.is_array()) return;
  for (size_t i = 0; i < items.size(); ++i) {
    const Fields row(items[i], "Zamówienie, pozycja " + std::to_string(i + 1));
    if (row.given("gtu") && !normalize_gtu(row.text("gtu"))) fail(row.message("Nieprawidłowy kod GTU: " + row.text("gtu")));
    // The true argument selects the shorter list for order rows, so I_42 is refused here although
    // an invoice item may carry it.
    if (row.given("procedure") && !normalize_procedure(row.text("procedure"), true))
      fail(row.message("Nieprawidłowy kod Procedura: " + row.trimmed("procedure")));
    // The returned code is dropped; the call is made for the error it throws, with the row label,
    // when the text is neither a known rate nor a known type.
    if (row.given("vat_rate")) vat_code_of_text(row.trimmed("vat_rate"), row.label());
  }
}

}  // namespace

void _validate_invoice_data(nlohmann::json& data) {
  {
    const Fields fields(data);
    for (const char* key : {"nip_seller", "seller_name", "seller_address_line1", "buyer_name", "buyer_address_line1",
                            "issue_date", "currency", "invoice_number"}) {
      if (!fields.given(key)) fail(std::string("Brak wymaganego pola: ") + key);
    }
    check_nip(fields, "nip_seller", "sprzedawcy");
    check_optional_nip(fields, "buyer_nip", "nabywcy");
    check_optional_nip(fields, "third_nip", "podmiotu trzeciego");
    check_optional_nip(fields, "auth_nip", "podmiotu upoważnionego");

    check_length(fields, "seller_name", 512, "Nazwa sprzedawcy przekracza dozwoloną długość");
    check_length(fields, "buyer_name", 512, "Nazwa nabywcy przekracza dozwoloną długość");
    check_length(fields, "seller_address_line1", 200, "Adres sprzedawcy przekracza dozwoloną długość");
    check_length(fields, "buyer_address_line1", 200, "Adres nabywcy przekracza dozwoloną długość");
    if (fields.has("description")) check_length(fields, "description", 500, "Opis przekracza dozwoloną długość");
    for (const char* key : {"buyer_phone", "buyer_phone_2", "buyer_phone_3"}) {
      if (utf8_length(fields.trimmed(key)) > MAX_PHONE_LENGTH) fail("Telefon nabywcy przekracza dozwoloną długość (16 znaków)");
    }
    // When notes_1 is given it is measured in place of notes, so a long notes text is then not
    // tested. Each of the three footers has its own limit of 3500 characters; they are not added
    // up.
    for (const char* key : {fields.given("notes_1") ? "notes_1" : "notes", "invoice_opt__footerinformacje2",
                            "invoice_opt__footerinformacje3"})
      check_length(fields, key, MAX_FOOTER_LENGTH, "Stopka faktury przekracza dozwoloną długość (3500 znaków)");
  }

  // Text made only of separators is not empty: it normalises to nothing and is refused.
  if (!text_of(Fields(data)["bank_account"]).empty()) {
    // An empty result and no result are both refused, but they differ: the first means that only
    // separators were entered, the second that the form is wrong. A bare 26-digit number is stored
    // with PL in front.
    const auto iban = _normalize_pl_iban(data["bank_account"]);
    if (!iban || iban->empty()) fail("Numer rachunku bankowego nie jest poprawnym IBAN PL");
    data["bank_account"] = *iban;
  }

  const Fields fields(data);
  if (fields.given("email")) {
    static const std::regex EMAIL(R"([^@\s]+@[^@\s]+\.[^@\s]+)");
    if (!std::regex_match(fields.trimmed("email"), EMAIL)) fail("Nieprawidłowy format adresu e-mail");
  }
  if (fields.given("phone")) {
    // The pattern covers the whole trimmed text, so separators inside are refused: "123456789"
    // passes and "123 456 789" does not.
    static const std::regex PHONE(R"(\+?[0-9]{9,15})");
    if (!std::regex_match(fields.trimmed("phone"), PHONE)) fail("Nieprawidłowy format numeru telefonu");
  }
  if (fields.has("amount")) {
    // The type is tested first because decimal_of also reads numbers from text; without that test
    // the string "12" would pass. Zero is allowed here but not for the quantity below.
    const auto amount = is_number(fields["amount"]) ? decimal_of(fields["amount"]) : std::nullopt;
    if (!amount || *amount < core::Decimal()) fail("Kwota musi być nieujemna");
  }
  if (fields.has("quantity")) {
    const auto quantity = is_number(fields["quantity"]) ? decimal_of(fields["quantity"]) : std::nullopt;
    if (!quantity || !(core::Decimal() < *quantity)) fail("Ilość musi być większa od zera");
  }
  check_dates(fields);
  check_registers(fields, "Sprzedawca", "seller_");
  check_registers(fields, "Nabywca", "buyer_");
  for (const char* n : {"1", "2", "3"})
    check_registers(fields, std::string("Rejestr ") + n, std::string("invoice_opt__footerrejestr") + n);
  // Both kinds must be checked before the lookup below, so that an unknown kind stops here and is
  // not simply treated as something other than a correction.
  check_kind(data, "invoice_type");
  check_kind(data, "rodzaj_faktury");

  const Fields checked(data);
  // A given rodzaj_faktury outranks invoice_type. With KOR in the first and VAT in the second, the
  // corrected parties are checked.
  const std::string kind = checked.given("rodzaj_faktury") ? _normalize_invoice_type(checked["rodzaj_faktury"])
                                                           : _normalize_invoice_type(checked["invoice_type"]);
  if (is_correction_kind(kind)) check_corrected_parties(checked);
  check_margin(checked);
  check_exchange_rates(checked);
  check_order_rows(checked);
}

// Runs through the items in order and stops at the first fault, naming the item by its position
// from 1. An empty list is refused before the kind is considered.
void _validate_items_data(const std::vector<nlohmann::json>& items, const std::string& invoice_type) {
  if (items.empty()) fail("Faktura musi zawierać co najmniej jedną pozycję");
  const bool negatives_allowed = is_correction_kind(invoice_type);
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string label = "Pozycja " + std::to_string(i + 1);
    const Fields item(items[i], label);
    for (const char* key : {"description", "quantity", "unit_price_net", "net_amount"}) {
      if (item[key].is_null()) fail(item.message(std::string("brak wymaganego pola ") + key));
    }
    if (utf8_length(item.text("description")) > 500) fail(item.message("Opis przekracza dozwoloną długość"));

    const auto quantity = is_number(item["quantity"]) ? decimal_of(item["quantity"]) : std::nullopt;
    if (!quantity) fail(item.message("Ilość musi być liczbą"));
    // Outside corrections zero is refused as well as negative values; a correction may carry
    // either.
    if (!negatives_allowed && !(core::Decimal() < *quantity)) fail(item.message("Ilość musi być większa od zera"));

    const auto price = is_number(item["unit_price_net"]) ? decimal_of(item["unit_price_net"]) : std::nullopt;
    // The price may not be negative even in a correction, where the sign belongs to the quantity
    // and the net amount: -2 at 10.00 with net -20.00 passes, 2 at -10.00 does not.
    if (!price || *price < core::Decimal()) fail(item.message("Cena jednostkowa netto musi być nieujemna"));

    const auto net = is_number(item["net_amount"]) ? decimal_of(item["net_amount"]) : std::nullopt;
    if (!net) fail(item.message("Wartość netto musi być liczbą"));
    if (!negatives_allowed && *net < core::Decimal()) fail(item.message("Wartość netto musi być nieujemna"));

    // A discount may be absent or null, and unlike the figures above it may be text, so "5,5" is
    // accepted. Its sign and size are not limited here.
    if (!item["discount"].is_null() && !decimal_of(item["discount"])) fail(item.message("Rabat musi być liczbą"));
    // Called for its errors alone: it throws when the item's type or rate has no place in the
    // schema.
    vat_code_of(item.record(), label);

    if (item.given("gtu") && !normalize_gtu(item.text("gtu")))
      fail(item.message("Nieprawidłowy kod GTU: " + item.text("gtu")));
    if (item.given("procedure_code") && !normalize_procedure(item.text("procedure_code")))
      fail(item.message("Nieprawidłowy kod Procedura: " + item.trimmed("procedure_code")));
  }
}

}  // namespace fa3
