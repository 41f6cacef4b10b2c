// The invoice body Fa up to its rows: currency and dates, VAT summaries and the total, the
// annotations, the invoice kind, the corrected invoice, advance payments and advance invoices.
#include "fa3/fa3_error.h"
#include "fa3/fa3_format.h"
#include "fa3/fa3_sections.h"
#include "fa3/fa3_text.h"

namespace fa3 {

namespace {

// Entries past these caps are left out without an error. The first two caps count list positions,
// so a skipped entry still uses one up; the warehouse cap counts only non-blank numbers.
constexpr size_t MAX_PARTIAL_ADVANCES = 31;
constexpr size_t MAX_ADVANCE_INVOICES = 100;
constexpr size_t MAX_WAREHOUSE_DOCUMENTS = 1000;

// Whatever is not exactly "1" as text becomes "2", so the element gets one of these two values.
std::string flag(const Fields& d, std::string_view key) { return text_of(d[key]) == "1" ? "1" : "2"; }

// P_15 is added up from the same summaries that are written here, so it agrees with the P_13 and
// P_14 amounts above it. A net of 100.00 at 23 % gives P_13_1 100.00, P_14_1 23.00 and P_15
// 123.00; with an exchange rate of 4.5, P_14_1W is 103.50 and stays out of the total.
void write_summaries(Document& doc) {
  const auto summaries = vat_summaries(doc.rows, doc.exchange_rate);
  for (const auto& summary : summaries) {
    doc.out.element("P_13_" + summary.suffix, format_amount(summary.net));
    if (summary.vat) doc.out.element("P_14_" + summary.suffix, format_amount(*summary.vat));
    if (summary.vat_pln) doc.out.element("P_14_" + summary.suffix + "W", format_amount(*summary.vat_pln));
  }
  doc.out.element("P_15", format_amount(total_due(summaries)));
}

void write_exemption(Document& doc) {
  const Fields& d = doc.draft;
  doc.out.open("Zwolnienie");
  if (text_of(d["p_19_tax_exemption"]) == "1") {
    // The schema takes one legal basis: the first one the user gave, of A (Act), B (Directive)
    // and C (other).
    static constexpr std::pair<const char*, const char*> BASES[] = {
        {"p_19a_exemption_basis", "P_19A"}, {"p_19b_exemption_basis", "P_19B"}, {"p_19c_exemption_basis", "P_19C"}};
    std::string element;
    std::string basis;
    // The element name and the basis are set together, so on the break they belong to the same
    // field. If all three fields are blank, the basis is still empty after the loop, and that is
    // what the check below relies on.
    for (const auto& [key, name] : BASES) {
      basis = d.trimmed(key);
      element = name;
      if (!basis.empty()) break;
    }
    if (basis.empty()) {
      throw Fa3Error(
          "Zaznaczono zwolnienie z VAT (P_19 = tak), ale nie podano podstawy prawnej zwolnienia (P_19A/P_19B/P_19C). "
          "Uzupełnij podstawę zwolnienia albo ustaw P_19 na \"2 - nie\" (gdy faktura nie zawiera sprzedaży zwolnionej "
          "z VAT — np. wszystkie pozycje mają stawkę 23%).");
    }
    doc.out.element("P_19", "1");
    doc.out.element(element, basis);
  } else {
    doc.out.element("P_19N", "1");
  }
  doc.out.close();
}

void write_margin(Document& doc) {
  const Fields& d = doc.draft;
  doc.out.open("PMarzy");
  if (text_of(d["p_margin_procedure"]) == "1") {
    doc.out.element("P_PMarzy", "1");
    // Letter case does not matter, and a blank type counts as "turystyka".
    const std::string kind = lower_ascii(d.trimmed("p_margin_type"));
    if (kind.empty() || kind == "turystyka") doc.out.element("P_PMarzy_2", "1");
    else if (kind == "towary_uzywane") doc.out.element("P_PMarzy_3_1", "1");
    else if (kind == "dziela_sztuki") doc.out.element("P_PMarzy_3_2", "1");
    else if (kind == "antyki") doc.out.element("P_PMarzy_3_3", "1");
  } else {
    doc.out.element("P_PMarzyN", "1");
  }
  doc.out.close();
}

// The calls run in the order the schema wants the elements, so a new annotation has to go in at
// its schema position and not simply at the end.
void write_adnotacje(Document& doc) {
  const Fields& d = doc.draft;
  doc.out.open("Adnotacje");
  doc.out.element("P_16", flag(d, "p_16_cash_method"));
  doc.out.element("P_17", flag(d, "p_17_self_billing"));
  doc.out.element("P_18", flag(d, "p_18_reverse_charge"));
  doc.out.element("P_18A", flag(d, "p_18a_split_payment"));
  write_exemption(doc);
  // No draft field is read for this block: it states for each invoice that no new means of
  // transport are sold.
  doc.out.open("NoweSrodkiTransportu");
  doc.out.element("P_22N", "1");
  doc.out.close();
  // A missing field and a value other than "1" both end up as "2".
  const std::string simplified = d.has("p_23_simplified_procedure") ? d.trimmed("p_23_simplified_procedure") : "2";
  doc.out.element("P_23", simplified == "1" ? "1" : "2");
  write_margin(doc);
  doc.out.close();
}

// The number and date of the corrected invoice are checked before anything is written here. The
// KSeF number is optional and only selects which marker goes out.
void write_correction(Document& doc) {
  const Fields& d = doc.draft;
  const std::string number = d.trimmed("corrected_invoice_number");
  const std::string date = d.trimmed("corrected_invoice_date");
  if (number.empty() || date.empty())
    throw Fa3Error("Korekta (KOR/KOR_ZAL/KOR_ROZ) wymaga pol: NrFaKorygowanej oraz DataWystFaKorygowanej");
  add_optional(doc.out, "PrzyczynaKorekty", utf8_prefix(d.trimmed("correction_reason"), 256));
  const std::string type = d.trimmed("correction_type");
  // Other values, blank included, leave the element out instead of failing.
  if (type == "1" || type == "2" || type == "3") doc.out.element("TypKorekty", type);
  doc.out.open("DaneFaKorygowanej");
  doc.out.element("DataWystFaKorygowanej", _format_date(date, doc.today));
  doc.out.element("NrFaKorygowanej", utf8_prefix(number, 256));
  const std::string ksef_number = d.trimmed("corrected_invoice_ksef_number");
  // One of two forms is written: NrKSeF followed by the number, or the lone marker NrKSeFN for an
  // invoice without one.
  if (!ksef_number.empty()) {
    doc.out.element("NrKSeF", "1");
    doc.out.element("NrKSeFFaKorygowanej", ksef_number);
  } else {
    doc.out.element("NrKSeFN", "1");
  }
  doc.out.close();
  add_optional(doc.out, "OkresFaKorygowanej", utf8_prefix(d.trimmed("corrected_period"), 256));
  add_optional(doc.out, "NrFaKorygowany", utf8_prefix(d.trimmed("corrected_invoice_number_correct"), 256));
  // The corrected seller and buyer come last in this group, still inside Fa; each is skipped when
  // the draft holds no corrected data for it.
  write_corrected_parties(doc);
}

void write_partial_advances(Document& doc) {
  const nlohmann::json& entries = doc.draft["partial_advances"];
  if (!entries.is_array()) return;
  for (size_t i = 0; i < entries.size() && i < MAX_PARTIAL_ADVANCES; ++i) {
    const Fields entry(entries[i], "Zaliczka częściowa " + std::to_string(i + 1));
    // An entry that is not an object, or lacks its date or amount, is passed over without an
    // error, and the entries after it are still written.
    if (!entries[i].is_object() || entry.trimmed("date").empty() || !entry.given("amount")) continue;
    doc.out.open("ZaliczkaCzesciowa");
    doc.out.element("P_6Z", _format_date(entry.trimmed("date"), doc.today));
    doc.out.element("P_15Z", _format_amount(entry["amount"], "P_15Z"));
    if (entry.given("exchange_rate")) doc.out.element("KursWalutyZW", format_exchange_rate(entry["exchange_rate"]).value());
    doc.out.close();
  }
}

// The warehouse documents (WZ) the issue form takes as one list, separated by commas,
// semicolons or line breaks.
void write_warehouse_documents(Document& doc) {
  const std::string list = doc.draft.text("invoice_opt__fawz");
  size_t count = 0;
  std::string number;
  // The loop goes one step past the end and reads a comma there, which flushes the last number
  // without extra code after the loop. "A1, A2;" gives A1 and A2; the empty piece after the
  // semicolon is dropped.
  for (size_t i = 0; i <= list.size(); ++i) {
    const char c = i < list.size() ? list[i] : ',';
    if (c != ',' && c != ';' && c != '\n' && c != '\r') {
      number += c;
      continue;
    }
    number = trim(number);
    // The blank test comes before the increment, so empty pieces, such as the one between "\r" and
    // "\n", do not count towards the cap.
    if (!number.empty() && count++ < MAX_WAREHOUSE_DOCUMENTS) doc.out.element("WZ", utf8_prefix(number, 256));
    number.clear();
  }
}

// One additional description (DodatkowyOpis): its key and its value are both needed.
void write_additional_description(Document& doc) {
  const std::string key = doc.draft.trimmed("invoice_opt__fadodatkowyopis_klucz");
  const std::string value = doc.draft.trimmed("invoice_opt__fadodatkowyopis");
  // Both blank means no description was wanted; just one blank is refused on the next line.
  if (key.empty() && value.empty()) return;
  if (key.empty() || value.empty()) throw Fa3Error("DodatkowyOpis wymaga klucza i wartości");
  doc.out.open("DodatkowyOpis");
  doc.out.element("Klucz", utf8_prefix(key, 256));
  doc.out.element("Wartosc", utf8_prefix(value, 256));
  doc.out.close();
}

void write_advance_invoices(Document& doc) {
  const nlohmann::json& entries = doc.draft["advance_invoices"];
  if (!entries.is_array()) return;
  for (size_t i = 0; i < entries.size() && i < MAX_ADVANCE_INVOICES; ++i) {
    const Fields entry(entries[i], "Faktura zaliczkowa " + std::to_string(i + 1));
    const std::string ksef_number = entry.trimmed("ksef_number");
    const std::string number = entry.trimmed("number");
    if (!entries[i].is_object() || (ksef_number.empty() && number.empty())) continue;
    doc.out.open("FakturaZaliczkowa");
    // The KSeF number wins when an entry has both; its own number is then not written.
    if (!ksef_number.empty()) {
      doc.out.element("NrKSeFFaZaliczkowej", ksef_number);
    } else {
      doc.out.element("NrKSeFZN", "1");
      doc.out.element("NrFaZaliczkowej", utf8_prefix(number, 256));
    }
    doc.out.close();
  }
}

}  // namespace

// Needs doc.rows filled beforehand, because the summaries are computed from it well before
// write_fa_rows writes the rows. The calls follow the element order of the schema. A check that
// throws midway leaves Fa unclosed in doc.out, so that output is not a usable document.
void write_fa(Document& doc) {
  const Fields& d = doc.draft;
  doc.out.open("Fa");
  const std::string currency = upper_ascii(d.trimmed("currency"));
  doc.out.element("KodWaluty", currency.empty() ? "PLN" : currency);
  doc.out.element("P_1", _format_date(d.trimmed("issue_date"), doc.today));
  add_optional(doc.out, "P_1M", d.trimmed("issue_place"));
  add_optional(doc.out, "P_2", d.text("invoice_number"));
  write_warehouse_documents(doc);
  if (d.given("delivery_date")) doc.out.element("P_6", _format_date(d.trimmed("delivery_date"), doc.today));
  write_summaries(doc);
  write_adnotacje(doc);
  doc.out.element("RodzajFaktury", doc.kind);
  // The correction flag decides this, not the text in doc.kind. The advance lists below depend on
  // neither: they are written whenever the draft has usable entries.
  if (doc.correction) write_correction(doc);
  write_partial_advances(doc);
  write_additional_description(doc);
  write_advance_invoices(doc);
  if (d.given("zwrot_akcyzy")) doc.out.element("ZwrotAkcyzy", d.trimmed("zwrot_akcyzy"));
  write_fa_rows(doc);
  write_settlement_payment_order(doc);
  doc.out.close();
}

}  // namespace fa3
