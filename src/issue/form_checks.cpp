/*
 * Checks a posted invoice form and returns an IssueFormCheck with the messages, the fields they
 * belong to and the cleaned data. Checks::run fixes the order: the header comes first because it
 * decides the invoice kind and whether it is a correction, which later steps read. The posted
 * tables arrive as JSON text in form fields; when the items, charges or deductions cannot be
 * decoded, the run ends at once with an early error. Otherwise the checks go on after a fault, so
 * one run can report several.
 */
#include "issue/form_checks.h"

#include <algorithm>
#include <chrono>
#include <regex>
#include <set>
#include <utility>

#include "core/nip.h"
#include "core/text.h"
#include "fa3/fa3_text.h"
#include "issue/vat_choice.h"

namespace issue {
namespace {

using nlohmann::json;

// The amount patterns know only the point as separator, so entries go through comma_as_point
// first. "12" and "12.50" match; "12.", ".5" and "1 200" do not.
const std::regex AMOUNT(R"(^\d+(\.\d{1,2})?$)");
const std::regex SIGNED_AMOUNT(R"(^-?\d+(\.\d{1,2})?$)");
const std::regex RATE(R"(^\d+(\.\d{1,6})?$)");
// Three forms of the first part are accepted, then a date from the year 2020 on and upper-case
// hexadecimal groups. The hyphen between the two groups of six is optional.
const std::regex KSEF_NUMBER(
    R"(^([1-9]((\d[1-9])|([1-9]\d))\d{7}|M\d{9}|[A-Z]{3}\d{7})-(20[2-9]\d|2[1-9]\d{2}|[3-9]\d{3})(0[1-9]|1[0-2])(0[1-9]|[1-2]\d|3[0-1])-[0-9A-F]{6}-?[0-9A-F]{6}-[0-9A-F]{2}$)");

// Replaces every comma, so "1,234,50" becomes "1.234.50" and the amount patterns then refuse it.
std::string comma_as_point(std::string text) {
  std::replace(text.begin(), text.end(), ',', '.');
  return text;
}

bool is_amount(const std::string& text, bool signed_entry) {
  return std::regex_match(text, signed_entry ? SIGNED_AMOUNT : AMOUNT);
}

// What is wrong with a row's price or quantity ("cena", "ilosc"); empty when nothing is. Only a
// correction may state a negative one.
std::string amount_problem(const std::string& entry, bool signed_entry, const std::string& what) {
  // Reached by elimination: on an ordinary invoice "-5.00" fails only for its sign, "abc" is no
  // number at all, and "5.123" is a number with too many decimals.
  static const std::regex NUMBER(R"(^-?\d+(\.\d+)?$)");
  if (is_amount(entry, signed_entry)) return "";
  if (!signed_entry && is_amount(entry, true)) return what + " nie moze byc ujemna (tylko w korekcie).";
  if (!std::regex_match(entry, NUMBER)) return what + " musi byc liczba, np. 12,50.";
  return what + " moze miec maks. 2 miejsca po przecinku.";
}

// Zero or not: the entry already matched the amount pattern.
bool is_zero(const std::string& entry) { return entry.find_first_of("123456789") == std::string::npos; }
// "-0.00" counts as zero, not as negative, so it gets the message for zero.
bool is_negative(const std::string& entry) { return entry.starts_with("-") && !is_zero(entry); }

// The pattern fixes the digit counts, so the number conversions cannot fail. The calendar test
// then refuses dates such as 2023-02-29 or a month 13.
bool is_iso_date(const std::string& text) {
  static const std::regex DATE(R"(^(\d{4})-(\d{2})-(\d{2})$)");
  std::smatch m;
  if (!std::regex_match(text, m, DATE)) return false;
  const std::chrono::year_month_day day{std::chrono::year(std::stoi(m[1])),
                                        std::chrono::month(static_cast<unsigned>(std::stoi(m[2]))),
                                        std::chrono::day(static_cast<unsigned>(std::stoi(m[3])))};
  return day.ok();
}

bool is_ten_digits(const std::string& text) {
  return text.size() == 10 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Text of a posted row value (numbers in their shortest form, null as empty).
std::string text_at(const json& entry, const char* key) {
  // A row that is not an object reads as empty in every field, so callers can treat it like a
  // blank row.
  if (!entry.is_object()) return "";
  const auto it = entry.find(key);
  return it == entry.end() ? "" : fa3::text_of(*it);
}
std::string trimmed_at(const json& entry, const char* key) { return core::trim(text_at(entry, key)); }

// Maps the accepted spellings to the kind codes used below, so "korekta" gives "KOR". Any other
// type passes through in upper case, which is how "KOR_ROZ" or "ROZ" arrives.
std::string invoice_kind(const std::string& type) {
  std::string kind = fa3::upper_ascii(type);
  if (kind == "FA") return "VAT";
  if (kind == "KOREKTA" || kind == "KOR.") return "KOR";
  if (kind == "ZALICZKOWA" || kind == "ZALICZKA" || kind == "ZAL.") return "ZAL";
  return kind;
}

// Holds the state of one check. An object serves for one run, because run moves the result out.
class Checks {
 public:
  // The posted form moves into the result, so the checks read and correct the same map the caller
  // gets back.
  Checks(PostedForm form, const FormModel& model, std::string today)
      : model_(model), today_(std::move(today)) {
    out_.form = std::move(form);
  }

  // The order matters: check_header sets kind and correction for the later steps, check_required
  // looks at messages already given, and check_kind_blocks needs the order and advance invoices
  // gathered before it.
  IssueFormCheck run() {
    check_header();
    check_amounts();
    check_exchange_rate();
    check_required();
    check_nips();
    if (out_.correction) check_correction();
    if (!decode_rows_and_settlement()) return std::move(out_);
    check_settlement("Obciazenie", "charges", charges_raw_, out_.charges);
    check_settlement("Odliczenie", "deductions", deductions_raw_, out_.deductions);
    out_.charges_sum = checked_sum("charges_sum", "Suma obciazen");
    out_.deductions_sum = checked_sum("deductions_sum", "Suma odliczen");
    check_order();
    check_advance_invoices();
    check_partial_advances();
    check_kind_blocks();
    check_rows();
    check_paired_fields();
    return std::move(out_);
  }

 private:
  // A field that was not posted reads the same as one left blank.
  std::string value(const std::string& name) const {
    const auto it = out_.form.find(name);
    return it == out_.form.end() ? "" : it->second;
  }
  std::string trimmed(const std::string& name) const { return core::trim(value(name)); }
  bool offered(const std::string& name) const {
    const auto names = form_names(model_);
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  // The field as the page labels it, with its section ("Nazwa (Nabywca)"); the form name when
  // the form does not offer it.
  std::string label_of(const std::string& name) const {
    for (const auto& [id, section] : model_.sections.items()) {
      for (const auto& f : section.value("fields", json::array())) {
        if (f.value("name", "") != name) continue;
        std::string title = section.value("title", "");
        // Drops a numbering prefix from the section title: "3. Nabywca" becomes "Nabywca".
        if (const size_t dot = title.find(". "); dot != std::string::npos) title.erase(0, dot + 2);
        const std::string label = f.value("label", name);
        return title.empty() ? label : label + " (" + title + ")";
      }
    }
    return name;
  }
  bool has_message_for(const std::string& target) const {
    return std::find(out_.targets.begin(), out_.targets.end(), target) != out_.targets.end();
  }
  // The message and where the page shows it: a form name, "item:<n>" for a row, or a block.
  void add(std::string message, std::string target) {
    // The two lists grow together: targets[i] is the place of messages[i]. Adding to one alone
    // would shift every later message to a wrong field.
    out_.messages.push_back(std::move(message));
    out_.targets.push_back(std::move(target));
  }

  void check_header() {
    const std::string number = trimmed("invoice_number");
    // The trimmed number replaces the posted one even when it is empty.
    out_.form["invoice_number"] = number;
    if (number.empty()) add("Numer faktury jest wymagany.", "invoice_number");

    const std::string issue_date = trimmed("issue_date");
    if (issue_date.empty()) {
      add("Data wystawienia jest wymagana.", "issue_date");
    } else if (!is_iso_date(issue_date)) {
      add("Data wystawienia ma nieprawidlowy format (YYYY-MM-DD).", "issue_date");
    } else if (issue_date > today_) {
      // Dates of the fixed form YYYY-MM-DD sort as text in calendar order, so comparing strings is
      // enough once the format has been checked. Today itself is accepted.
      add("Data wystawienia nie moze byc z przyszlosci.", "issue_date");
    }

    const std::string type = trimmed("invoice_type");
    if (type.empty()) add("Rodzaj faktury jest wymagany.", "invoice_type");
    out_.kind = invoice_kind(type);
    // This flag later decides whether amounts, prices and quantities may be negative.
    out_.correction = out_.kind == "KOR" || out_.kind == "KOR_ROZ" || out_.kind == "KOR_ZAL";
  }

  void check_amounts() {
    for (const char* field : {"amount_pln", "amount_due", "amount_settlement", "invoice_total"}) {
      const std::string entry = comma_as_point(trimmed(field));
      // An empty amount is no fault here; check_required reports it when the model demands the
      // field.
      if (entry.empty()) continue;
      if (!is_amount(entry, out_.correction)) {
        add("Pole " + label_of(field) + " ma nieprawidlowy format liczby (maks. 2 miejsca po przecinku).", field);
        continue;
      }
      // A correction may state zero or a negative amount, as a difference can be either.
      if (!out_.correction && is_zero(entry)) {
        add("Pole " + label_of(field) + " musi byc wieksze od 0.", field);
        continue;
      }
      // Only an accepted entry is written back, with a point as separator: "12,50" is kept as
      // "12.50". A refused one stays as the user typed it.
      out_.form[field] = entry;
    }
  }

  void check_exchange_rate() {
    const std::string rate = comma_as_point(trimmed("exchange_rate"));
    if (!rate.empty()) {
      if (!std::regex_match(rate, RATE)) {
        add("Kurs waluty (KursWaluty) ma nieprawidlowy format (liczba, maks. 6 miejsc po przecinku).", "exchange_rate");
      } else if (is_zero(rate)) {
        add("Kurs waluty (KursWaluty) musi byc wiekszy od 0.", "exchange_rate");
      } else {
        out_.form["exchange_rate"] = rate;
      }
    }
    // An empty currency is treated like PLN and needs no rate. The test below asks for an empty
    // rate, so a malformed one gets its format message alone and not this one too.
    const std::string currency = fa3::upper_ascii(trimmed("currency"));
    if (!currency.empty() && currency != "PLN" && rate.empty())
      add("Waluta " + currency + ": podaj kurs waluty (KursWaluty) — jest wymagany dla walut innych niz PLN.",
          "exchange_rate");
  }

  void check_required() {
    // A field that already has a message is passed over, so an empty invoice number is not
    // reported a second time as a required field.
    for (const auto& name : model_.required_form_names)
      if (trimmed(name).empty() && !has_message_for(name)) add("Pole wymagane jest puste: " + label_of(name), name);
  }

  // Ten digits, and a check digit the tax office could have given: KSeF refuses any other NIP.
  void check_nip(const char* field, const char* party) {
    const std::string nip = trimmed(field);
    // An empty NIP passes here; whether the field must be filled is decided by the model's
    // required names.
    if (nip.empty()) return;
    if (!is_ten_digits(nip)) {
      add(std::string("Bledny numer NIP ") + party + " (wymagane 10 cyfr).", field);
    } else if (!core::is_valid_nip(nip)) {
      add(std::string("Bledny numer NIP ") + party + " (nieprawidlowa cyfra kontrolna).", field);
    }
  }

  void check_nips() {
    check_nip("nip_seller", "sprzedawcy");
    check_nip("buyer_nip", "nabywcy");
  }

  void check_correction() {
    if (trimmed("corrected_invoice_number").empty())
      add("Korekta wymaga: Numer faktury korygowanej (NrFaKorygowanej).", "corrected_invoice_number");
    if (trimmed("corrected_invoice_date").empty())
      add("Korekta wymaga: Data wystawienia faktury korygowanej (DataWystFaKorygowanej).", "corrected_invoice_date");
    if (trimmed("correction_reason").empty()) add("Korekta wymaga: Przyczyna korekty (PrzyczynaKorekty).", "correction_reason");
    // The type is optional, but when given it must be one of the three codes.
    const std::string type = trimmed("correction_type");
    if (!type.empty() && type != "1" && type != "2" && type != "3") add("TypKorekty musi miec wartosc 1, 2 lub 3.", "correction_type");
    const std::string ksef = trimmed("corrected_invoice_ksef_number");
    if (!ksef.empty() && !is_ksef_number(ksef))
      add("Numer KSeF faktury korygowanej ma nieprawidlowy format (TNumerKSeF).", "corrected_invoice_ksef_number");
    const std::string seller = trimmed("corrected_seller_nip");
    if (!seller.empty() && !is_ten_digits(seller)) add("Korekta sprzedawcy (Podmiot1K): NIP musi miec 10 cyfr.", "corrected_seller_nip");
    const std::string buyer = trimmed("corrected_buyer_nip");
    if (!buyer.empty() && !is_ten_digits(buyer)) add("Korekta nabywcy (Podmiot2K): NIP musi miec 10 cyfr.", "corrected_buyer_nip");
  }

  // Empty text is an empty array; nullopt when the text is not JSON.
  std::optional<json> decoded(const std::string& name) const {
    const std::string text = trimmed(name);
    if (text.empty()) return json::array();
    // Parsing runs with exceptions turned off, so bad text gives a discarded value instead of a
    // throw.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
  }

  bool decode_rows_and_settlement() {
    // All three texts are decoded before anything is stored, so a failure leaves the rows in the
    // result untouched.
    const auto items = decoded("items_data");
    if (!items) return fail_early("Nieprawidlowe items_data.");
    const auto charges = decoded("charges_data");
    if (!charges) return fail_early("Nieprawidlowe charges_data.");
    const auto deductions = decoded("deductions_data");
    if (!deductions) return fail_early("Nieprawidlowe deductions_data.");
    // JSON that is not an array becomes null here and is reported by check_rows. The charges and
    // deductions keep their shape, and check_settlement tests it.
    out_.items = items->is_array() ? *items : json(nullptr);
    charges_raw_ = *charges;
    deductions_raw_ = *deductions;
    return true;
  }

  bool fail_early(const char* error) {
    out_.early_error = error;
    // Messages gathered so far are dropped, so the early error stands alone. The false result lets
    // the caller return this call directly and end the run.
    out_.messages.clear();
    out_.targets.clear();
    return false;
  }

  void check_settlement(const std::string& label, const std::string& block, const json& rows, json& kept) {
    if (!rows.is_array()) {
      add(label + ": nieprawidlowy format danych.", block);
      return;
    }
    // Counts the posted rows, blank ones included, before any of them is looked at.
    if (rows.size() > 100) {
      add(label + ": maksymalnie 100 pozycji (wg XSD).", block);
      return;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      if (!rows[i].is_object()) continue;
      // Rows are numbered from 1 by their posted position, so skipped rows do not shift the
      // numbers that messages and targets use.
      const std::string idx = std::to_string(i + 1);
      const std::string amount = comma_as_point(trimmed_at(rows[i], "amount"));
      const std::string reason = trimmed_at(rows[i], "reason");
      if (amount.empty() && reason.empty()) continue;
      bool ok = true;
      // The signed pattern is used although negatives are refused: "-5" then gets the message that
      // the amount must exceed 0, not one about its format. An empty amount beside a reason fails
      // here.
      if (!is_amount(amount, true)) {
        add(label + " " + idx + ": kwota ma nieprawidlowy format (maks. 2 miejsca po przecinku).", block + ":" + idx);
        ok = false;
      } else if (is_zero(amount) || is_negative(amount)) {
        add(label + " " + idx + ": kwota musi byc wieksza od 0.", block + ":" + idx);
        ok = false;
      }
      if (reason.empty()) {
        add(label + " " + idx + ": pole Powod jest wymagane (XSD).", block + ":" + idx);
        ok = false;
      }
      // A row with any fault is left out of the kept list, and both of its faults may have been
      // reported by then.
      if (ok) kept.push_back({{"amount", amount}, {"reason", reason}});
    }
  }

  std::optional<std::string> checked_sum(const char* field, const std::string& label) {
    const std::string sum = comma_as_point(trimmed(field));
    // No value is returned for an empty sum and for a malformed one; only the second adds a
    // message. Zero and negative sums are accepted.
    if (sum.empty()) return std::nullopt;
    if (!is_amount(sum, true)) {
      add(label + ": nieprawidlowy format liczby.", field);
      return std::nullopt;
    }
    out_.form[field] = sum;
    return sum;
  }

  json decoded_list(const char* field, const char* block) {
    const auto value = decoded(field);
    // Unlike the items, charges and deductions, text that is not JSON gives an ordinary message
    // here and the run continues with an empty list. Valid JSON of another type also counts as an
    // empty list.
    if (!value) {
      add(std::string("Nieprawidlowe dane: ") + field + ".", block);
      return json::array();
    }
    return value->is_array() ? *value : json::array();
  }

  void check_order() {
    const json rows = decoded_list("order_items_data", "order");
    json kept = json::array();
    for (size_t i = 0; i < rows.size(); ++i) {
      const json& row = rows[i];
      if (!row.is_object()) continue;
      const std::string idx = std::to_string(i + 1);
      const std::string description = trimmed_at(row, "description");
      const std::string net_value = comma_as_point(trimmed_at(row, "net_value"));
      const std::string quantity = comma_as_point(trimmed_at(row, "quantity"));
      // A row counts as blank by these three fields alone, so one with just a unit or a VAT rate
      // is skipped without a message.
      if (description.empty() && net_value.empty() && quantity.empty()) continue;
      bool ok = true;
      // The row number is the posted position: when the second of three rows is blank, the kept
      // ones are numbered 1 and 3.
      json entry = {{"row_number", static_cast<int>(i + 1)}, {"description", description},
                    {"unit", trimmed_at(row, "unit")}};
      // Each amount with the name of its column in the order table.
      for (const auto& [fld, column] : {std::pair{"net_price", "cena netto"}, std::pair{"net_value", "wartosc netto"},
                                        std::pair{"vat_value", "kwota VAT"}}) {
        const std::string amount = comma_as_point(trimmed_at(row, fld));
        if (!amount.empty() && !is_amount(amount, true)) {
          add("Zamowienie poz. " + idx + ": " + column + " ma nieprawidlowy format.", "order:" + idx);
          ok = false;
        }
        // The amount is stored before the verdict on the row is known; a faulty row is dropped as
        // a whole below. An empty amount is kept as empty text.
        entry[fld] = amount;
      }
      if (!quantity.empty() && !is_amount(quantity, true)) {
        add("Zamowienie poz. " + idx + ": ilosc ma nieprawidlowy format.", "order:" + idx);
        ok = false;
      }
      if (!ok) continue;
      entry["quantity"] = quantity;
      entry["vat_rate"] = trimmed_at(row, "vat_rate");
      entry["gtu"] = trimmed_at(row, "gtu");
      entry["procedure"] = trimmed_at(row, "procedure");
      const std::string before = trimmed_at(row, "stanPrzed");
      // Four spellings of a set flag give 1; any other text, empty included, gives 0.
      entry["stan_przed"] = before == "1" || before == "true" || before == "True" || before == "on" ? 1 : 0;
      kept.push_back(std::move(entry));
    }
    std::string total = comma_as_point(trimmed("order_total_value"));
    if (!total.empty() && !is_amount(total, true)) {
      add("Zamowienie: Wartosc zamowienia ma nieprawidlowy format.", "order_total_value");
      // A malformed total is cleared so that it counts as absent below and cannot create an order
      // by itself.
      total.clear();
    }
    // Either a kept row or a total is enough for an order, and a missing total becomes "0.00".
    // With neither, the order is not set, which check_kind_blocks relies on when it tests for
    // null.
    if (!kept.empty() || !total.empty())
      out_.order = {{"total_value", total.empty() ? "0.00" : total}, {"items", kept}};
  }

  void check_advance_invoices() {
    const json rows = decoded_list("advance_invoices_data", "advance_invoices");
    for (size_t i = 0; i < rows.size(); ++i) {
      const std::string ksef = trimmed_at(rows[i], "ksef_number");
      const std::string number = trimmed_at(rows[i], "number");
      if (ksef.empty() && number.empty()) continue;
      if (!ksef.empty() && !is_ksef_number(ksef)) {
        add("Faktura zaliczkowa " + std::to_string(i + 1) + ": numer KSeF ma nieprawidlowy format (TNumerKSeF).",
            "advance_invoices:" + std::to_string(i + 1));
        continue;
      }
      // The KSeF number takes precedence: when a row has both, the ordinary number is not kept.
      out_.advance_invoices.push_back(ksef.empty() ? json{{"number", number}} : json{{"ksef_number", ksef}});
    }
    // The limit applies to accepted rows, so blank and refused ones do not count towards it.
    if (out_.advance_invoices.size() > 100) add("Maksymalnie 100 faktur zaliczkowych (wg XSD).", "advance_invoices");
  }

  void check_partial_advances() {
    const json rows = decoded_list("partial_advances_data", "partial_advances");
    for (size_t i = 0; i < rows.size(); ++i) {
      const std::string idx = std::to_string(i + 1);
      const std::string date = trimmed_at(rows[i], "date");
      const std::string amount = comma_as_point(trimmed_at(rows[i], "amount"));
      // A row that has only an exchange rate is treated as blank.
      if (date.empty() && amount.empty()) continue;
      bool ok = true;
      if (date.empty()) {
        add("Zaliczka czesciowa " + idx + ": brak daty platnosci (P_6Z).", "partial_advances:" + idx);
        ok = false;
      }
      if (!is_amount(amount, true)) {
        add("Zaliczka czesciowa " + idx + ": kwota ma nieprawidlowy format (P_15Z).", "partial_advances:" + idx);
        ok = false;
      }
      if (!ok) continue;
      json entry = {{"date", date}, {"amount", amount}};
      const std::string rate = comma_as_point(trimmed_at(rows[i], "exchange_rate"));
      if (!rate.empty()) entry["exchange_rate"] = rate;
      out_.partial_advances.push_back(std::move(entry));
    }
    if (out_.partial_advances.size() > 31) add("Maksymalnie 31 zaliczek czesciowych (wg XSD).", "partial_advances");
  }

  void check_kind_blocks() {
    // Looks at the accepted advance invoices, so a settlement invoice whose rows were all refused
    // gets this message as well as those of the rows.
    if (out_.kind == "ROZ" && out_.advance_invoices.empty())
      add("Faktura rozliczeniowa (ROZ) wymaga wskazania co najmniej jednej faktury zaliczkowej (FakturaZaliczkowa). "
          "Dodaj sekcje \"Faktura zaliczkowa\" w szablonie i podaj numery.",
          "invoice_type");
    if (out_.kind == "ZAL" && out_.order.is_null())
      add("Faktura zaliczkowa (ZAL) wymaga danych zamowienia (Zamowienie). Dodaj sekcje \"Zamowienie\" w szablonie "
          "i uzupelnij pozycje.",
          "invoice_type");
  }

  void check_row(const json& row, const std::string& idx) {
    const bool sign = out_.correction;
    const std::string name = trimmed_at(row, "name");
    const std::string price = comma_as_point(trimmed_at(row, "price"));
    // The branches exclude one another, so a row gets at most one message about its name and
    // price.
    if (name.empty() || price.empty()) {
      add("Pozycja " + idx + ": uzupelnij nazwe i cene.", "item:" + idx);
    } else if (const std::string problem = amount_problem(price, sign, "cena"); !problem.empty()) {
      add("Pozycja " + idx + ": " + problem, "item:" + idx);
    } else if (is_zero(price)) {
      add("Pozycja " + idx + ": cena nie moze byc rowna 0.", "item:" + idx);
    }
    const std::string quantity = comma_as_point(trimmed_at(row, "quantity"));
    // The quantity may be left empty. Outside a correction a negative one is already refused by
    // amount_problem, so the zero test is enough to ensure it is above 0.
    if (!quantity.empty()) {
      if (const std::string problem = amount_problem(quantity, sign, "ilosc"); !problem.empty()) {
        add("Pozycja " + idx + ": " + problem, "item:" + idx);
      } else if (sign && is_zero(quantity)) {
        add("Pozycja " + idx + ": ilosc nie moze byc rowna 0 dla korekty.", "item:" + idx);
      } else if (!sign && is_zero(quantity)) {
        add("Pozycja " + idx + ": ilosc musi byc wieksza od 0.", "item:" + idx);
      }
    }
    // The discount and the VAT rate become the stored row: a value that is not one of them is
    // refused here, never stored as something else.
    const std::string discount = comma_as_point(trimmed_at(row, "discount"));
    if (!discount.empty()) {
      const auto percent = core::parse_decimal_number(discount);
      // Both ends are allowed: 0 and 100 pass, 100.5 does not.
      if (!percent || *percent < 0 || *percent > 100)
        add("Pozycja " + idx + ": rabat musi byc liczba od 0 do 100 (%).", "item:" + idx);
    }
    const std::string vat = trimmed_at(row, "vat");
    if (!vat.empty() && !recognise_vat(vat))
      add("Pozycja " + idx + ": nieznana stawka VAT \"" + vat +
          "\" (dozwolone: 23, 22, 8, 7, 5, 4, 3, 0, 0 KR, 0 WDT, 0 EX, zw, np I, np II, oo).",
          "item:" + idx);
    for (const auto& key : model_.item_required_keys) {
      // A required key fails when it is missing, null or a blank string. Other JSON values, such
      // as the number 0, count as filled in.
      const auto it = row.is_object() ? row.find(key) : row.end();
      if (!row.is_object() || it == row.end() || it->is_null() ||
          (it->is_string() && core::trim(it->get<std::string>()).empty()))
        add("Pozycja " + idx + ": brak pola " + key + ".", "item:" + idx);
    }
  }

  void check_rows() {
    if (!out_.items.is_array() || out_.items.empty()) {
      add("Brak pozycji faktury.", "items");
      // The result then holds an array even when the posted items were something else.
      if (!out_.items.is_array()) out_.items = json::array();
      return;
    }
    // Rows are only examined here; the items stay in the result as they were posted, commas
    // included.
    for (size_t i = 0; i < out_.items.size(); ++i) check_row(out_.items[i], std::to_string(i + 1));
  }

  // Elements made of two values (Skonto, DodatkowyOpis, ZaplataCzesciowa) need both.
  void check_pair(const char* first, const char* second, const char* message) {
    // The rule applies only when the form offers both fields, since otherwise the user could not
    // fill in the missing one.
    if (!offered(first) || !offered(second)) return;
    // The message goes to the empty field of the two: a discount amount without its conditions
    // points at the conditions.
    if (trimmed(first).empty() != trimmed(second).empty()) add(message, trimmed(first).empty() ? first : second);
  }

  void check_paired_fields() {
    check_pair("invoice_opt__faskonto", "invoice_opt__faskonto_wysokosc", "Skonto wymaga obu pol: warunki i wysokosc.");
    check_pair("invoice_opt__fadodatkowyopis_klucz", "invoice_opt__fadodatkowyopis",
               "DodatkowyOpis wymaga obu pol: klucz i wartosc.");
    check_pair("invoice_opt__fakwotazaplatyczesciowej", "invoice_opt__fadatazaplatyczesciowej",
               "Zaplata czesciowa wymaga obu pol: kwota i data.");
    const std::string amount = comma_as_point(trimmed("invoice_opt__fakwotazaplatyczesciowej"));
    if (!amount.empty()) {
      // The unsigned pattern is used even for a correction, so a partial payment has to be
      // positive for every kind of invoice.
      if (!is_amount(amount, false) || is_zero(amount))
        add("Zaplata czesciowa: kwota musi byc liczba wieksza od 0 (maks. 2 miejsca po przecinku).",
            "invoice_opt__fakwotazaplatyczesciowej");
      else
        out_.form["invoice_opt__fakwotazaplatyczesciowej"] = amount;
    }
    // Either half of a partial payment is enough to conflict with a payment date.
    if (!trimmed("payment_date").empty() && (!amount.empty() || !trimmed("invoice_opt__fadatazaplatyczesciowej").empty()))
      add("Podaj date zaplaty albo zaplate czesciowa, nie obie.", "payment_date");
    const std::string date = trimmed("invoice_opt__fadatazaplatyczesciowej");
    if (!date.empty() && !is_iso_date(date))
      add("Zaplata czesciowa: data ma nieprawidlowy format (YYYY-MM-DD).", "invoice_opt__fadatazaplatyczesciowej");
  }

  // Held by reference, so the model must outlive the object; check_issue_form uses the object
  // within a single expression.
  const FormModel& model_;
  std::string today_;
  IssueFormCheck out_;
  // Decoded rows wait here between decode_rows_and_settlement and check_settlement, which copies
  // the accepted ones into the result.
  json charges_raw_;
  json deductions_raw_;
};

}  // namespace

// The whole text must match and nothing is trimmed here, so surrounding spaces make it fail.
bool is_ksef_number(const std::string& text) { return std::regex_match(text, KSEF_NUMBER); }

IssueFormCheck check_issue_form(PostedForm form, const FormModel& model, const std::string& today) {
  return Checks(std::move(form), model, today).run();
}

}  // namespace issue
