// The end of Fa: the settlement (Rozliczenie), the payment (Platnosc) and the order of an
// advance invoice (Zamowienie).
#include "fa3/fa3_error.h"
#include "fa3/fa3_format.h"
#include "fa3/fa3_sections.h"
#include "fa3/fa3_text.h"

namespace fa3 {

namespace {

// Applies to the charges and the deductions separately; entries past it are left out without an
// error.
constexpr size_t MAX_SETTLEMENT_ENTRIES = 100;

// No entry below the cap is skipped: each one gives an element with its amount and reason. The
// label and the one-based position identify the entry in the list.
void write_settlement_entries(Document& doc, const nlohmann::json& entries, const char* element, const char* label) {
  if (!entries.is_array()) return;
  for (size_t i = 0; i < entries.size() && i < MAX_SETTLEMENT_ENTRIES; ++i) {
    const Fields entry(entries[i], std::string(label) + " " + std::to_string(i + 1));
    doc.out.open(element);
    doc.out.element("Kwota", _format_amount(entry["amount"], "Kwota"));
    // The description comes first; the reason field is read only when no description is given.
    doc.out.element("Powod", entry.given("description") ? entry.text("description") : entry.text("reason"));
    doc.out.close();
  }
}

// Only null and the empty string count as absent, so a sum of 0 is still written.
bool present(const nlohmann::json& value) { return !value.is_null() && !(value.is_string() && value.get_ref<const std::string&>().empty()); }

void write_settlement(Document& doc) {
  const nlohmann::json& settlement = doc.draft["settlement"];
  if (!settlement.is_object() || settlement.empty()) return;
  const Fields s(settlement);
  doc.out.open("Rozliczenie");
  write_settlement_entries(doc, s["charges"], "Obciazenia", "Obciążenie");
  // The sums are taken from the draft as stored and are not added up again from the entries, so
  // whoever changes an entry has to update the sum too.
  if (present(s["charges_sum"])) doc.out.element("SumaObciazen", _format_amount(s["charges_sum"], "SumaObciazen"));
  write_settlement_entries(doc, s["deductions"], "Odliczenia", "Odliczenie");
  if (present(s["deductions_sum"])) doc.out.element("SumaOdliczen", _format_amount(s["deductions_sum"], "SumaOdliczen"));
  const Fields overpayment(s["overpayment"]);
  // At most one closing amount is written, and an overpayment takes precedence. With charges and
  // an amount due of 150, DoZaplaty is 150; add an overpayment of 20 and only DoRozliczenia 20
  // goes out. An amount due without charges or deductions is not written here.
  if (overpayment.given("amount")) {
    doc.out.element("DoRozliczenia", _format_amount(overpayment["amount"], "DoRozliczenia"));
  } else if (doc.draft.given("amount_due") && (s.given("charges") || s.given("deductions"))) {
    // The amount due after the charges and deductions, as the issue form reconciled it.
    doc.out.element("DoZaplaty", _format_amount(doc.draft["amount_due"], "DoZaplaty"));
  }
  doc.out.close();
}

// A bank account number as the schema takes it (NrRB): the Polish form of _normalize_pl_iban.
std::string account_number(const Fields& d, std::string_view key, const char* message) {
  const auto iban = _normalize_pl_iban(d[key]);
  // No result and an empty result are both refused, with the caller's message saying which account
  // is wrong.
  if (!iban || iban->empty()) throw Fa3Error(message);
  return *iban;
}

// Paid (Zaplacono with its date), or paid in part (the amount and date the issue form takes).
void write_paid(Document& doc) {
  const Fields& d = doc.draft;
  const std::string paid_on = d.trimmed("payment_date");
  // Either field is enough to set this, so a half-filled pair reaches the check below and is
  // refused instead of being dropped.
  const bool partly = d.given("invoice_opt__fakwotazaplatyczesciowej") || d.given("invoice_opt__fadatazaplatyczesciowej");
  if (!paid_on.empty() && partly) throw Fa3Error("Podaj datę zapłaty albo zapłatę częściową, nie obie");
  if (!paid_on.empty()) {
    doc.out.element("Zaplacono", "1");
    doc.out.element("DataZaplaty", _format_date(paid_on, doc.today));
  } else if (partly) {
    if (!d.given("invoice_opt__fakwotazaplatyczesciowej") || !d.given("invoice_opt__fadatazaplatyczesciowej"))
      throw Fa3Error("Zapłata częściowa wymaga kwoty i daty");
    doc.out.element("ZnacznikZaplatyCzesciowej", "1");
    doc.out.open("ZaplataCzesciowa");
    doc.out.element("KwotaZaplatyCzesciowej",
                    _format_amount(d["invoice_opt__fakwotazaplatyczesciowej"], "KwotaZaplatyCzesciowej"));
    doc.out.element("DataZaplatyCzesciowej", _format_date(d.trimmed("invoice_opt__fadatazaplatyczesciowej"), doc.today));
    doc.out.close();
  }
}

// Platnosc is opened only when there is something to put in it, and its parts then follow in
// schema order: what was paid, the due date, the form, the accounts and the discount.
void write_payment(Document& doc) {
  const Fields& d = doc.draft;
  const auto form = payment_form_code(d["payment_method"]);
  const std::string due_date = d.trimmed("due_date");
  const std::string account = d.trimmed("bank_account");
  // These fields can each open the payment block by themselves. A new optional field written below
  // belongs in this list too; otherwise it is lost whenever it is the only payment detail in the
  // draft.
  static constexpr const char* FURTHER[] = {"payment_date", "invoice_opt__fakwotazaplatyczesciowej",
                                            "invoice_opt__fadatazaplatyczesciowej", "invoice_opt__farachunekbankowyfaktora",
                                            "invoice_opt__faskonto", "invoice_opt__faskonto_wysokosc"};
  bool further = false;
  for (const char* key : FURTHER) further = further || d.given(key);
  if (!form && due_date.empty() && account.empty() && !further) return;
  doc.out.open("Platnosc");
  write_paid(doc);
  if (!due_date.empty()) {
    doc.out.open("TerminPlatnosci");
    doc.out.element("Termin", _format_date(due_date, doc.today));
    doc.out.close();
  }
  // A method that yields no code leaves the element out; the rest of the block is still written.
  if (form) doc.out.element("FormaPlatnosci", *form);
  if (!account.empty()) {
    doc.out.open("RachunekBankowy");
    doc.out.element("NrRB", account_number(d, "bank_account", "Numer rachunku bankowego nie jest poprawnym IBAN PL"));
    doc.out.close();
  }
  if (d.given("invoice_opt__farachunekbankowyfaktora")) {
    doc.out.open("RachunekBankowyFaktora");
    doc.out.element("NrRB", account_number(d, "invoice_opt__farachunekbankowyfaktora",
                                           "Numer rachunku bankowego faktora nie jest poprawnym IBAN PL"));
    doc.out.close();
  }
  const std::string discount_terms = d.trimmed("invoice_opt__faskonto");
  const std::string discount_amount = d.trimmed("invoice_opt__faskonto_wysokosc");
  // Terms and amount go together: if both are blank there is no discount, and if just one is
  // filled in, the document is refused.
  if (!discount_terms.empty() || !discount_amount.empty()) {
    if (discount_terms.empty() || discount_amount.empty()) throw Fa3Error("Skonto wymaga warunków i wysokości");
    doc.out.open("Skonto");
    doc.out.element("WarunkiSkonta", utf8_prefix(discount_terms, 256));
    doc.out.element("WysokoscSkonta", utf8_prefix(discount_amount, 256));
    doc.out.close();
  }
  doc.out.close();
}

// P_12Z: a rate or a VAT type, as in the rows.
std::string order_rate(const Fields& row) {
  // The empty result for a row without a rate makes the caller leave P_12Z out.
  return row.given("vat_rate") ? vat_code_of_text(row.trimmed("vat_rate"), row.label()).p_12 : "";
}

// A total or at least one item is enough for the order block, so it does not depend on the invoice
// kind.
void write_order(Document& doc) {
  const Fields order(doc.draft["order"]);
  const nlohmann::json& items = order["items"];
  const bool has_items = items.is_array() && !items.empty();
  if (!order.given("total_value") && !has_items) return;
  doc.out.open("Zamowienie");
  // With items but no total, the value is written as 0.00; it is not worked out from the items.
  doc.out.element("WartoscZamowienia", order.given("total_value") ? _format_amount(order["total_value"], "WartoscZamowienia") : "0.00");
  const size_t count = has_items ? items.size() : 0;
  for (size_t i = 0; i < count; ++i) {
    const Fields row(items[i], "Zamówienie, pozycja " + std::to_string(i + 1));
    doc.out.open("ZamowienieWiersz");
    // The draft's own row number wins; otherwise the one-based position is used, so the first item
    // gets 1.
    doc.out.element("NrWierszaZam", row.given("row_number") ? row.trimmed("row_number") : std::to_string(i + 1));
    add_optional(doc.out, "P_7Z", row.trimmed("description"));
    add_optional(doc.out, "P_8AZ", row.trimmed("unit"));
    if (row.given("quantity")) doc.out.element("P_8BZ", _format_quantity(row["quantity"]));
    if (row.given("net_price")) doc.out.element("P_9AZ", format_unit_price(row["net_price"], "P_9AZ"));
    if (row.given("net_value")) doc.out.element("P_11NettoZ", _format_amount(row["net_value"], "P_11NettoZ"));
    if (row.given("vat_value")) doc.out.element("P_11VatZ", _format_amount(row["vat_value"], "P_11VatZ"));
    add_optional(doc.out, "P_12Z", order_rate(row));
    const std::string attachment_15 = row.trimmed("attachment_15");
    if (attachment_15 == "1" || attachment_15 == "true" || attachment_15 == "True") doc.out.element("P_12Z_Zal_15", "1");
    // A code that cannot be normalised becomes empty text and the element is left out, without an
    // error. The procedure below is handled the same way.
    add_optional(doc.out, "GTUZ", row.given("gtu") ? normalize_gtu(row.text("gtu")).value_or("") : "");
    add_optional(doc.out, "ProceduraZ", row.given("procedure") ? normalize_procedure(row.text("procedure"), true).value_or("") : "");
    if (_is_stan_przed(row.record())) doc.out.element("StanPrzedZ", "1");
    doc.out.close();
  }
  // An order known only by its total still gets one row. A total of 500 without items gives
  // WartoscZamowienia 500 and a single ZamowienieWiersz holding just the number 1.
  if (count == 0) {
    doc.out.open("ZamowienieWiersz");
    doc.out.element("NrWierszaZam", "1");
    doc.out.close();
  }
  doc.out.close();
}

}  // namespace

// Called by write_fa after the rows and before Fa is closed. The order of the three calls is the
// schema's, and each returns without output when the draft has nothing for it.
void write_settlement_payment_order(Document& doc) {
  write_settlement(doc);
  write_payment(doc);
  write_order(doc);
}

}  // namespace fa3
