/*
 * Turns a tab's invoices and a request's query into the JSON values of one statement page.
 * statement_view is the entry: it checks the date range, then calls dated_rows for statements 1
 * and 2, report3 to compare two months or report4 for sales by customer. Error messages travel
 * inside the result next to empty rows, so bad input still gives a complete view. Invoice dates
 * pass through iso_date into fixed-width text that compares as strings, except in report3, which
 * cuts the month from the stored text. Amounts are summed as decimals in Totals; only averages and
 * percentages go through double.
 */
#include "reports/statements.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "core/decimal.h"
#include "core/money_text.h"
#include "core/parallel_for.h"
#include "core/text.h"
#include "invoice/local_names.h"
#include "invoice/selected_fields.h"
#include "reports/filter_date.h"
#include "reports/text_case.h"

namespace reports {

namespace {

using invoice::plus;

constexpr const char* DATE_ORDER_ERROR = "Data \"od\" nie może być większa niż data \"do\".";
constexpr const char* DATE_FORMAT_ERROR = "Nieprawidłowy format daty. Wybierz daty ponownie.";

// Amounts the Polish way ("1 234,56 zł"), percentages as Polish numbers ("12,50").
std::string money(double v) { return core::polish_money(v); }
std::string money(const core::Decimal& v, const std::string& currency = "PLN") { return core::polish_money(v, currency); }
// A percentage that has no Decimal form falls back to plain two-decimal formatting.
std::string percent(double v) {
  const auto value = core::Decimal::from_double(v);
  return value ? core::polish_number(*value) : core::format_fixed(v, 2);
}

// Keeps a missing parameter apart from an empty one: statement_view writes null for the first and
// an empty text for the second.
std::optional<std::string> query_value(const QueryParams& q, const std::string& key) {
  const auto it = q.find(key);
  if (it == q.end()) return std::nullopt;
  return it->second;
}

// A key may be repeated, as supplier_nip is when several suppliers are picked; an absent key gives
// an empty list.
std::vector<std::string> query_values(const QueryParams& q, const std::string& key) {
  std::vector<std::string> out;
  const auto [b, e] = q.equal_range(key);
  for (auto it = b; it != e; ++it) out.push_back(it->second);
  return out;
}

// Exact decimal sums, so that no binary fraction shows in a printed total.
struct Totals {
  core::Decimal netto, vat, brutto;
  int count = 0;
  void add(const invoice::StatementExtract& e) {
    netto = plus(netto, e.document_net);
    vat = plus(vat, e.document_vat);
    brutto = plus(brutto, e.first_p15);
    ++count;
  }
  void add(const Totals& t) {
    netto = plus(netto, t.netto);
    vat = plus(vat, t.vat);
    brutto = plus(brutto, t.brutto);
    count += t.count;
  }
};

// Computes b minus a, the second argument from the first; a result outside Decimal's range is
// given as zero so that the rest of the summary can still be shown.
core::Decimal difference(const core::Decimal& b, const core::Decimal& a) {
  try {
    return b - a;
  } catch (const std::overflow_error&) {
    return {};
  }
}

nlohmann::json totals_json(const Totals& t) {
  return {{"netto", money(t.netto)}, {"vat", money(t.vat)}, {"brutto", money(t.brutto)}, {"count", std::to_string(t.count)}};
}

// Purchases are dated by first_p6 with first_p1 as the fallback, sales by the reverse. An invoice
// with first_p1 2025-03-31 and first_p6 2025-04-02 thus counts in April as a purchase and in March
// as a sale.
const std::string& purchase_date(const invoice::StatementExtract& e) { return e.first_p6.empty() ? e.first_p1 : e.first_p6; }

const std::string& sales_date(const invoice::StatementExtract& e) { return e.first_p1.empty() ? e.first_p6 : e.first_p1; }

std::string value_text(const invoice::StatementExtract& e) {
  const std::string& currency = e.amounts.currency;
  return "Netto: " + money(e.document_net, currency) + " | VAT: " + money(e.document_vat, currency) +
         " | Brutto: " + money(e.first_p15, currency);
}

// Statements 1 and 2: the purchase invoices whose purchase date lies in the range. The rows are
// chosen and ordered first; their values, which a statement of a few years makes tens of
// thousands of, are then made over a few threads.
nlohmann::json dated_rows(int nr, const StatementInput& input, const std::string& from, const std::string& to) {
  // Points into input.invoices rather than copying the extracts, so these entries must not outlive
  // the input.
  struct Chosen {
    std::string date;
    const TabInvoice* invoice;
  };
  std::vector<Chosen> chosen;
  for (const TabInvoice& invoice : *input.invoices) {
    const invoice::StatementExtract& e = invoice.extract;
    if (!e.parsed) continue;
    std::string date = iso_date(purchase_date(e));
    // An invoice without a readable date is left out; both ends of the range are included.
    // Comparing text works because all three dates are zero-padded YYYY-MM-DD.
    if (date.empty() || date < from || date > to) continue;
    chosen.push_back(Chosen{std::move(date), &invoice});
  }
  // Statement 1 orders by date alone, so the stable sort leaves invoices of one day in store
  // order; statement 2 puts them in ascending KSeF number.
  std::stable_sort(chosen.begin(), chosen.end(), [nr](const Chosen& a, const Chosen& b) {
    if (a.date != b.date || nr == 1) return a.date < b.date;
    return a.invoice->ksef_number < b.invoice->ksef_number;
  });
  // Sized in advance so that each index writes only its own element and no lock is needed; the
  // sorted order holds whichever thread finishes first. Moving the date out of chosen[i] relies on
  // the same rule.
  std::vector<nlohmann::json> rows(chosen.size());
  core::parallel_for(chosen.size(), [&](size_t i) {
    const TabInvoice& invoice = *chosen[i].invoice;
    const invoice::StatementExtract& e = invoice.extract;
    nlohmann::json row = {{"ksef_number", invoice.ksef_number}, {"data_fv", std::move(chosen[i].date)}, {"nr_faktury", e.first_p2}};
    if (nr == 1) {
      // Names at most two items: A, B and C give "A, B, ...", exactly two give "A, B", and none
      // gives an empty text.
      const std::vector<std::string>& items = e.p7_texts;
      std::string towar;
      for (size_t k = 0; k < items.size() && k < 2; ++k) towar += (k ? ", " : "") + items[k];
      if (items.size() > 2) towar += ", ...";
      row["sprzedawca"] = e.first_nazwa;
      row["towar_usluga"] = std::move(towar);
      row["wartosc"] = value_text(e);
    } else {
      row["sprzedawca_nazwa"] = e.podmiot1_nazwa;
      row["sprzedawca_nip"] = e.podmiot1_nip;
      row["pozycje"] = e.p7_texts;
      row["wartosc"] = invoice::amounts_fragment(e.amounts);
    }
    rows[i] = std::move(row);
  });
  // Must be an array before get_ptr, which returns null for another JSON type; the finished rows
  // are then moved in as a whole instead of being copied one by one.
  nlohmann::json out = nlohmann::json::array();
  *out.get_ptr<nlohmann::json::array_t*>() = std::move(rows);
  return out;
}

bool valid_month(const std::string& m) {
  // Length and digits are checked before stoi, which throws on text without a number. "2025-3"
  // fails on its length, "2025-13" on the range.
  if (m.size() != 7 || m[4] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6})
    if (m[i] < '0' || m[i] > '9') return false;
  const int month = std::stoi(m.substr(5));
  return month >= 1 && month <= 12;
}

nlohmann::json report3(const QueryParams& q, const StatementInput& input) {
  const std::string month_a = core::trim(query_value(q, "month_a").value_or(""));
  const std::string month_b = core::trim(query_value(q, "month_b").value_or(""));
  // Supplier list: the first invoice of a NIP fixes its entry; a later name replaces the placeholder.
  std::vector<std::pair<std::string, std::string>> suppliers;
  // Maps a NIP to its position in suppliers, valid only until the sort below. After that it tells
  // just whether a NIP is known, and the name is found by searching the list.
  std::map<std::string, size_t> index;
  for (const TabInvoice& invoice : *input.invoices) {
    const std::string& nip = invoice.extract.podmiot1_nip;
    if (nip.empty()) continue;
    const std::string& name = invoice.extract.podmiot1_nazwa;
    if (auto it = index.find(nip); it != index.end()) {
      if (suppliers[it->second].second == "Nieznany dostawca" && !name.empty()) suppliers[it->second].second = name;
      continue;
    }
    index[nip] = suppliers.size();
    suppliers.push_back({nip, name.empty() ? "Nieznany dostawca" : name});
  }
  std::stable_sort(suppliers.begin(), suppliers.end(), [](const auto& a, const auto& b) {
    const std::string la = lower_utf8(a.second), lb = lower_utf8(b.second);
    return la != lb ? la < lb : a.first < b.first;
  });
  nlohmann::json all = nlohmann::json::array();
  for (const auto& [nip, name] : suppliers) all.push_back({{"nip", nip}, {"nazwa", name}});

  // Suppliers in the query win; without them the ticked ones apply, limited to those that occur in
  // this tab and taken in list order.
  std::vector<std::string> selected = query_values(q, "supplier_nip");
  if (selected.empty())
    for (const auto& [nip, name] : suppliers)
      if (std::find(input.ticked_suppliers.begin(), input.ticked_suppliers.end(), nip) != input.ticked_suppliers.end())
        selected.push_back(nip);
  // Ticked suppliers alone do not count as a submission: the result then carries them as selected,
  // but no rows and no error.
  const bool submitted = !month_a.empty() || !month_b.empty() || !query_values(q, "supplier_nip").empty();
  nlohmann::json out = {{"month_a", month_a}, {"month_b", month_b}, {"selected_suppliers", selected},
                        {"all_suppliers", all}, {"rows", nlohmann::json::array()}, {"summary", nullptr},
                        {"error", nullptr}, {"submitted", submitted}};
  if (!submitted) return out;

  // Trimmed and without duplicates, since a NIP listed twice would get two rows and enter the
  // overall totals twice.
  std::vector<std::string> chosen;
  for (const std::string& nip : selected)
    if (std::string t = core::trim(nip); !t.empty() && std::find(chosen.begin(), chosen.end(), t) == chosen.end())
      chosen.push_back(t);
  // Only the first problem found is reported.
  if (chosen.empty()) out["error"] = "Wybierz przynajmniej jednego dostawcę kosztowego.";
  else if (!valid_month(month_a) || !valid_month(month_b)) out["error"] = "Wybierz poprawnie oba miesiące (format RRRR-MM).";
  else if (month_a == month_b) out["error"] = "Porównywane miesiące muszą być różne.";
  if (!out["error"].is_null()) return out;

  // Each chosen NIP gets its entry up front, so a supplier without invoices in either month still
  // yields a row of zeros, and the lookup below drops other sellers. The pair holds month A, then
  // month B.
  std::map<std::string, std::pair<Totals, Totals>> totals;
  for (const std::string& nip : chosen) totals[nip];
  for (const TabInvoice& invoice : *input.invoices) {
    const invoice::StatementExtract& e = invoice.extract;
    if (!e.parsed) continue;
    const auto it = totals.find(e.first_nip);
    if (it == totals.end()) continue;
    const std::string& date = purchase_date(e);
    // Guards the cut below, where "2025-03-14" gives "2025-03"; an empty or shorter date belongs
    // to no month.
    if (date.size() < 7) continue;
    const std::string month = date.substr(0, 7);
    if (month == month_a) it->second.first.add(e);
    else if (month == month_b) it->second.second.add(e);
  }
  Totals total_a, total_b;
  for (const std::string& nip : chosen) {
    const auto& [a, b] = totals[nip];
    std::string name;
    if (auto found = index.find(nip); found != index.end())
      for (const auto& s : suppliers)
        if (s.first == nip) name = s.second;
    out["rows"].push_back({{"nip", nip}, {"nazwa", name.empty() ? "Nieznany dostawca" : name},
                           {"month_a", totals_json(a)}, {"month_b", totals_json(b)}});
    total_a.add(a);
    total_b.add(b);
  }
  nlohmann::json pct = nullptr;
  const double gross_a = total_a.brutto.to_double(), gross_b = total_b.brutto.to_double();
  // The change relative to month A: 200 and then 250 gives 25. When month A's gross is practically
  // zero there is nothing to divide by, and brutto_pct stays null.
  if (std::fabs(gross_a) >= 1e-9) pct = percent((gross_b - gross_a) / gross_a * 100);
  out["summary"] = {{"month_a_label", month_label(month_a)}, {"month_b_label", month_label(month_b)},
                    {"total_a", totals_json(total_a)}, {"total_b", totals_json(total_b)},
                    {"diff", {{"netto", money(difference(total_b.netto, total_a.netto))},
                              {"vat", money(difference(total_b.vat, total_a.vat))},
                              {"brutto", money(difference(total_b.brutto, total_a.brutto))},
                              {"count", std::to_string(total_b.count - total_a.count)}, {"brutto_pct", pct}}}};
  return out;
}

// date_error means that statement_view has already set its own message; the result then has no
// second error, no rows and no summary.
nlohmann::json report4(const std::string& from, const std::string& to, bool date_error, const StatementInput& input) {
  // One date is enough to count as submitted, so a half-filled form gets a message instead of an
  // empty result.
  const bool submitted = !core::trim(from).empty() || !core::trim(to).empty();
  nlohmann::json out = {{"rows", nlohmann::json::array()}, {"summary", nullptr}, {"error", nullptr}, {"submitted", submitted}};
  if (!submitted) return out;
  if (from.empty() || to.empty()) out["error"] = "Wybierz obie daty zakresu dla zestawienia sprzedaży.";
  else if (!date_error && (iso_date(from).empty() || iso_date(to).empty())) out["error"] = DATE_FORMAT_ERROR;
  if (!out["error"].is_null() || date_error) return out;
  const std::string lo = iso_date(from), hi = iso_date(to);
  struct Group {
    std::string kontrahent, nip;
    Totals totals;
  };
  std::vector<Group> groups;
  std::map<std::string, size_t> by_key;
  Totals all;
  for (const TabInvoice& invoice : *input.invoices) {
    const invoice::StatementExtract& e = invoice.extract;
    if (!e.parsed) continue;
    const std::string date = iso_date(sales_date(e));
    if (date.empty() || date < lo || date > hi) continue;
    std::string name = e.podmiot2_nazwa;
    if (name.empty()) name = "Nieznany kontrahent";
    const std::string nip = core::trim(e.podmiot2_nip);
    // Customers are grouped by NIP, or by name without regard to case and outer spaces when there
    // is none: "ABC" and "abc " share one group. The prefix keeps a name from meeting a NIP as
    // key.
    const std::string key = nip.empty() ? "NO-NIP::" + lower_utf8(core::trim(name)) : nip;
    // The size before the push is the new group's position. For a known key emplace changes
    // nothing, so the name shown is that of the group's first invoice.
    auto [it, fresh] = by_key.emplace(key, groups.size());
    if (fresh) groups.push_back({name, nip, {}});
    groups[it->second].totals.add(e);
    // Collected beside the groups because each share needs the complete total, known only after
    // this loop.
    all.add(e);
  }
  // Largest gross first; equal amounts go by name without regard to case.
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    if (!(a.totals.brutto == b.totals.brutto)) return b.totals.brutto < a.totals.brutto;
    return lower_utf8(a.kontrahent) < lower_utf8(b.kontrahent);
  });
  for (const Group& g : groups) {
    // With 300 gross on 4 invoices out of 1000 overall, the average is 75 and the share 30. The
    // share is 0 when the overall gross is not above zero, as corrections can make it.
    const Totals& t = g.totals;
    out["rows"].push_back({{"kontrahent", g.kontrahent}, {"nip", g.nip}, {"netto", money(t.netto)}, {"vat", money(t.vat)},
                           {"brutto", money(t.brutto)}, {"count", std::to_string(t.count)},
                           {"avg_invoice", money(t.count ? t.brutto.to_double() / t.count : 0)},
                           {"share_pct", percent(all.brutto.to_double() > 1e-9 ? t.brutto.to_double() / all.brutto.to_double() * 100 : 0)}});
  }
  out["summary"] = {{"total_netto", money(all.netto)}, {"total_vat", money(all.vat)}, {"total_brutto", money(all.brutto)},
                    {"total_count", std::to_string(all.count)},
                    {"avg_invoice", money(all.count ? all.brutto.to_double() / all.count : 0)}};
  return out;
}

}  // namespace

nlohmann::json statement_catalogue() {
  static const char* NAMES[] = {"Zestawienie faktur (Towary, Koszty, Odrzucone)", "Zestawienie faktur (Do odrzucenia)",
                                "Zestawienie kosztów (Porównanie miesięcy)", "Zestawienie sprzedaży wg kontrahenta"};
  nlohmann::json out = nlohmann::json::array();
  // Slots 5 to 8 have no entry in NAMES and get a numbered name such as "Zestawienie 5"; the bound
  // of 4 keeps the index inside the array.
  for (int nr = 1; nr <= 8; ++nr)
    out.push_back({{"nr", std::to_string(nr)}, {"name", nr <= 4 ? NAMES[nr - 1] : "Zestawienie " + std::to_string(nr)}});
  return out;
}

bool is_statement_number(int nr) { return nr >= 1 && nr <= 8; }

std::string statement_tab(int nr) { return nr >= 1 && nr <= 3 ? "2" : nr == 4 ? "1" : ""; }

std::string iso_date(const std::string& text) {
  const std::string t = core::trim(text);
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t pos; (pos = t.find('-', start)) != std::string::npos; start = pos + 1) parts.push_back(t.substr(start, pos - start));
  parts.push_back(t.substr(start));
  // Checking width and digits first means the stoi calls below cannot throw. It also rejects the
  // empty part left by a double dash and a time after the day, as in "2025-03-05T10:00".
  auto digits = [](const std::string& s, size_t lo, size_t hi) {
    return s.size() >= lo && s.size() <= hi && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (parts.size() != 3 || !digits(parts[0], 4, 4) || !digits(parts[1], 1, 2) || !digits(parts[2], 1, 2)) return "";
  const auto day = make_day(std::stoi(parts[0]), std::stoi(parts[1]), std::stoi(parts[2]));
  if (!day) return "";
  char out[16];
  // The day is one number, year, month and day in decimal places: "2025-3-5" becomes 20250305,
  // which splits into 2025, 3 and 5 and prints as "2025-03-05".
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", *day / 10000, *day / 100 % 100, *day % 100);
  return out;
}

std::string month_label(const std::string& month) {
  static const char* NAMES[] = {"styczeń", "luty", "marzec", "kwiecień", "maj", "czerwiec", "lipiec",
                                "sierpień", "wrzesień", "październik", "listopad", "grudzień"};
  const size_t dash = month.find('-');
  // Text without exactly one dash is returned unchanged.
  if (dash == std::string::npos || month.find('-', dash + 1) != std::string::npos) return month;
  const std::string year = month.substr(0, dash), part = month.substr(dash + 1);
  for (int m = 1; m <= 12; ++m) {
    char two[3];
    // Only a two-digit month matches a name: "2025-03" gives "marzec 2025", while "2025-3" falls
    // through to "3 2025".
    std::snprintf(two, sizeof two, "%02d", m);
    if (part == two) return std::string(NAMES[m - 1]) + " " + year;
  }
  return part + " " + year;
}

nlohmann::json statement_view(int nr, const QueryParams& q, const StatementInput& input) {
  const std::optional<std::string> from = query_value(q, "date_from"), to = query_value(q, "date_to");
  const std::string f = from.value_or(""), t = to.value_or("");
  nlohmann::json view = {{"nr", std::to_string(nr)},
                         {"faktury", nlohmann::json::array()},
                         {"date_from", from ? nlohmann::json(*from) : nlohmann::json(nullptr)},
                         {"date_to", to ? nlohmann::json(*to) : nlohmann::json(nullptr)},
                         {"date_error", nullptr},
                         {"report3", nullptr},
                         {"report4", nullptr}};
  const bool both = !f.empty() && !t.empty();
  // Statement 3 is left out because it compares months and does not use this range.
  if (nr != 3 && both && f > t) view["date_error"] = DATE_ORDER_ERROR;
  if ((nr == 1 || nr == 2) && both && view["date_error"].is_null()) {
    if (iso_date(f).empty() || iso_date(t).empty()) {
      // For unreadable dates statement 1 keeps an empty list without a message; only statement 2
      // sets one here, and report4 reports its own.
      if (nr == 2) view["date_error"] = DATE_FORMAT_ERROR;
    } else {
      view["faktury"] = dated_rows(nr, input, iso_date(f), iso_date(t));
    }
  }
  if (nr == 3) view["report3"] = report3(q, input);
  // Runs after the range check, whose outcome it needs to avoid a second message.
  if (nr == 4) view["report4"] = report4(f, t, !view["date_error"].is_null(), input);
  return view;
}

}  // namespace reports
