/*
 * Turns a request's query into filter values, runs the stored invoices through them and shapes the
 * result for pages, prints and exports. The FilterSet passed in says whether the seller or the
 * buyer is the counterparty, so purchases and sales take the same path. read_filter_values cleans
 * the input, build_filtered_list matches it against the stored extracts and makes display rows
 * only for the invoices that pass, and the JSON and text functions work from those rows. Nothing
 * is kept between calls.
 */
#include "reports/filtered_list.h"

#include <algorithm>

#include "core/decimal.h"
#include "core/parallel_for.h"
#include "core/text.h"
#include "reports/filter_date.h"
#include "reports/invoice_extract.h"
#include "reports/text_case.h"

namespace reports {

namespace {

// An absent key reads as empty text, the same as a field left blank.
std::string first_value(const QueryParams& query, const std::string& key) {
  const auto it = query.find(key);
  return it == query.end() ? std::string() : it->second;
}

// Values of a repeated key come in the order they were inserted. Blank ones are dropped, so an
// empty field does not switch the NIP filter on.
std::vector<std::string> trimmed_values(const QueryParams& query, const std::string& key) {
  std::vector<std::string> out;
  const auto [begin, end] = query.equal_range(key);
  for (auto it = begin; it != end; ++it)
    if (std::string v = core::trim(it->second); !v.empty()) out.push_back(std::move(v));
  return out;
}

std::string dash_if_empty(std::string text) { return text.empty() ? "-" : text; }

// Without a "T", find gives npos and substr returns the whole text.
std::string cut_before_t(const std::string& text) { return text.substr(0, text.find('T')); }

// At most two names are shown and the rest counted: A, B, C, D, E give "A | B | (+3 więcej)".
std::string preview(const std::vector<std::string>& names) {
  if (names.empty()) return "-";
  std::string out = names[0];
  if (names.size() > 1) out += " | " + names[1];
  if (names.size() > 2) out += " | (+" + std::to_string(names.size() - 2) + " więcej)";
  return out;
}

// `f` holds the number and item queries already lower-cased (once per list, not per invoice).
bool passes(const FilterValues& f, const std::optional<DayNumber>& from, const std::optional<DayNumber>& to,
            const std::string& ksef_number, const std::optional<DayNumber>& day, const std::string& nip,
            int status, const invoice::ListExtract& extract) {
  if (!f.ksef.empty() && !contains(lower_utf8(ksef_number), f.ksef)) return false;
  // Both limits are inclusive. An invoice whose own date is missing or unreadable passes them, as
  // does every invoice when the limit is unset.
  if (from && day && *day < *from) return false;
  if (to && day && *day > *to) return false;
  // NIPs are compared as exact text, and one match among the chosen ones is enough.
  if (!f.counterparty_nips.empty() &&
      std::find(f.counterparty_nips.begin(), f.counterparty_nips.end(), nip) == f.counterparty_nips.end())
    return false;
  // "wszystkie" matches neither test; a status other than 0 or 1 is listed only under it.
  if (f.payment_filter == "oplacone" && status != 1) return false;
  if (f.payment_filter == "nieoplacone" && status != 0) return false;
  // Tested last because the names are joined and lower-cased anew for each invoice that gets this
  // far.
  if (!f.item_query.empty() && !contains(lower_utf8(item_names_text(extract)), f.item_query)) return false;
  return true;
}

// Dashes for missing texts are put in only here, after filtering, so the filter still sees empty
// values. The currency stays empty when absent, because empty means PLN to its readers.
FilteredRow make_row(const StoredInvoice& invoice, const InvoiceExtract& extract, const std::string& issue_date,
                     int status) {
  FilteredRow row;
  row.ksef_number = dash_if_empty(invoice.ksef_number);
  row.typ_label = dash_if_empty(tab_label(invoice.typ));
  row.invoice_number = dash_if_empty(extract.invoice_number);
  row.issue_date = dash_if_empty(issue_date);
  row.due_date = dash_if_empty(extract.due_date);
  row.seller_name = dash_if_empty(extract.seller_name);
  row.seller_nip = dash_if_empty(extract.seller_nip);
  row.buyer_name = dash_if_empty(extract.buyer_name);
  row.buyer_nip = dash_if_empty(extract.buyer_nip);
  row.item_names_text = dash_if_empty(extract.item_names_text);
  row.item_names_preview = preview(extract.item_names);
  row.value_summary = dash_if_empty(extract.value_summary);
  row.gross_amount = extract.gross_amount;
  row.currency = extract.currency;
  row.payment_status = status;
  return row;
}

// Names that differ only in case compare equal and fall back to NIP order; NIPs are unique here as
// map keys, so the order is fully determined.
std::vector<CounterpartyChoice> sorted_choices(const std::map<std::string, std::string>& by_nip) {
  std::vector<CounterpartyChoice> out;
  for (const auto& [nip, name] : by_nip) out.push_back({nip, name});
  std::stable_sort(out.begin(), out.end(), [](const CounterpartyChoice& a, const CounterpartyChoice& b) {
    const std::string la = lower_utf8(a.name), lb = lower_utf8(b.name);
    return la != lb ? la < lb : a.nip < b.nip;
  });
  return out;
}

// Python's quote_plus: letters, digits and "_.-~" stay, a space becomes "+".
std::string url_encode(const std::string& text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  // unsigned char matters: a negative value is not allowed in isalnum, and the shift below must
  // give an index from 0 to 15. "&" is 0x26, so it becomes "%26".
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '_' || c == '.' || c == '-' || c == '~') out += static_cast<char>(c);
    else if (c == ' ') out += '+';
    else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

std::string payment_label(const std::string& payment_filter) {
  if (payment_filter == "oplacone") return "Opłacone";
  if (payment_filter == "nieoplacone") return "Do zapłaty";
  return "Wszystkie";
}

std::string join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : sep) + p;
  return out;
}

}  // namespace

// Only payment_filter is lower-cased here; the other texts keep the user's case, since they are
// shown again in the form and the summary.
FilterValues read_filter_values(const FilterSet& set, const QueryParams& query) {
  FilterValues f;
  f.ksef = core::trim(first_value(query, "ksef"));
  f.date_from = core::trim(first_value(query, "date_from"));
  f.date_to = core::trim(first_value(query, "date_to"));
  f.payment_filter = lower_utf8(core::trim(first_value(query, "payment_filter")));
  // Unknown or missing values fall back to "wszystkie", which leaves three possible values for the
  // code that follows.
  if (f.payment_filter != "oplacone" && f.payment_filter != "nieoplacone") f.payment_filter = "wszystkie";
  f.item_query = core::trim(first_value(query, "item_query"));
  f.counterparty_nips = trimmed_values(query, set.nips_param);
  return f;
}

FilteredList build_filtered_list(const FilterSet& set, const std::vector<StoredInvoice>& invoices,
                                 const FilterValues& filters) {
  FilteredList out;
  out.filters = filters;
  // A date that does not parse sets no limit, yet the typed text stays in out.filters.
  const std::optional<DayNumber> from = parse_filter_date(filters.date_from);
  const std::optional<DayNumber> to = parse_filter_date(filters.date_to);
  FilterValues lowered = filters;
  lowered.ksef = lower_utf8(filters.ksef);
  lowered.item_query = lower_utf8(filters.item_query);
  std::map<std::string, std::string> choices;
  // Points into `invoices`, so it holds only while that vector is unchanged, which is the length
  // of this call.
  struct Listed {
    const StoredInvoice* invoice;
    std::string issue_date;
  };
  std::vector<Listed> listed;
  // The filter reads the stored texts; the printed values are made for the listed rows alone,
  // over a few threads (an export lists the whole tab).
  for (const StoredInvoice& invoice : invoices) {
    if (invoice.typ != set.typ) continue;
    // An invoice with no recorded status counts as 0, unpaid.
    const int status = invoice.payment_status.value_or(0);
    const invoice::ListExtract& extract = invoice.extract;
    const bool by_seller = set.counterparty == Counterparty::seller;
    const std::string& nip = by_seller ? extract.seller_nip : extract.buyer_nip;
    const std::string& name = by_seller ? extract.seller_name : extract.buyer_name;
    // Choices are gathered before the filter runs, so picking one counterparty does not remove the
    // others from the form. The last invoice with a given NIP sets its label, and the NIP stands
    // in for an empty name.
    if (!nip.empty()) {
      std::string& choice = choices[nip];
      choice = name.empty() ? nip : name;
    }
    // The storage date replaces a missing issue date, both for filtering and for display.
    std::string issue_date =
        extract.issue_date.empty() ? cut_before_t(invoice.permanent_storage_date) : cut_before_t(extract.issue_date);
    if (!passes(lowered, from, to, invoice.ksef_number, parse_filter_date(issue_date), nip, status, extract)) continue;
    listed.push_back({&invoice, std::move(issue_date)});
  }
  // The rows exist before the threads start and each index writes its own slot, so no lock is
  // needed and the list order is kept.
  out.rows.resize(listed.size());
  core::parallel_for(listed.size(), [&](size_t i) {
    const StoredInvoice& invoice = *listed[i].invoice;
    out.rows[i] = make_row(invoice, list_extract(invoice.extract), listed[i].issue_date, invoice.payment_status.value_or(0));
  });
  out.choices = sorted_choices(choices);
  return out;
}

// Missing values are already dashes in the row, so an unknown party reads "- (NIP: -)".
std::string counterparty_text(const FilterSet& set, const FilteredRow& row) {
  const bool by_seller = set.counterparty == Counterparty::seller;
  return (by_seller ? row.seller_name : row.buyer_name) + " (NIP: " + (by_seller ? row.seller_nip : row.buyer_nip) +
         ")";
}

// The payment part is present even with no filter set, so the summary is never empty: "Płatność:
// Wszystkie".
std::string filter_summary(const FilterSet& set, const FilterValues& f) {
  std::vector<std::string> parts;
  if (!f.date_from.empty()) parts.push_back("Data od: " + f.date_from);
  if (!f.date_to.empty()) parts.push_back("Data do: " + f.date_to);
  parts.push_back("Płatność: " + payment_label(f.payment_filter));
  if (!f.ksef.empty()) parts.push_back("KSeF: " + f.ksef);
  if (!f.item_query.empty()) parts.push_back("Pozycja: " + f.item_query);
  if (!f.counterparty_nips.empty()) parts.push_back(set.summary_label + join(f.counterparty_nips, ", "));
  return join(parts, " | ");
}

// Works from the raw query, not from FilterValues, so every non-blank value of a repeated key is
// carried over. The keys go out in this fixed order; item_query "a b" becomes "item_query=a+b".
std::string export_query_string(const FilterSet& set, const QueryParams& query) {
  std::string out;
  for (const std::string& key : {std::string("date_from"), std::string("date_to"), std::string("payment_filter"),
                                 std::string("ksef"), std::string("item_query"), set.nips_param})
    for (const std::string& value : trimmed_values(query, key))
      out += (out.empty() ? "" : "&") + url_encode(key) + "=" + url_encode(value);
  return out;
}

// Each inner pair starts with a string, which makes nlohmann::json build an object instead of an
// array of arrays.
nlohmann::json filters_json(const FilterSet& set, const FilterValues& f) {
  return {{"ksef", f.ksef},
          {"date_from", f.date_from},
          {"date_to", f.date_to},
          {"payment_filter", f.payment_filter},
          {"item_query", f.item_query},
          {set.nips_param, f.counterparty_nips}};
}

// The party keys come from the set, so each list's templates find their own names. A gross amount
// of 1234.5 goes out as "1234.50".
nlohmann::json row_json(const FilterSet& set, const FilteredRow& row) {
  // Numbers go to the templates as text: the template engine shows no doubles.
  return {{"ksef_number", row.ksef_number},
          {"typ_label", row.typ_label},
          {"invoice_number", row.invoice_number},
          {"issue_date", row.issue_date},
          {"due_date", row.due_date},
          {set.seller_name_key, row.seller_name},
          {set.seller_nip_key, row.seller_nip},
          {set.buyer_name_key, row.buyer_name},
          {set.buyer_nip_key, row.buyer_nip},
          {"counterparty_text", counterparty_text(set, row)},
          {"item_names_text", row.item_names_text},
          {"item_names_preview", row.item_names_preview},
          {"value_summary", row.value_summary},
          {"gross_amount", core::format_fixed(row.gross_amount, 2)},
          {"payment_status", std::to_string(row.payment_status)},
          {"paid", row.payment_status == 1}};
}

// Started as an array so that no rows give [] and not null.
nlohmann::json rows_json(const FilterSet& set, const std::vector<FilteredRow>& rows) {
  nlohmann::json out = nlohmann::json::array();
  for (const FilteredRow& row : rows) out.push_back(row_json(set, row));
  return out;
}

}  // namespace reports
