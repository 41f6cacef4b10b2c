// The filtered purchase and sales lists: the list page, the print page and the XLSX and PDF
// prints. One implementation serves both sets; the set decides paths, keys and texts.
#include <algorithm>

#include "reports/filter_date.h"
#include "core/money_text.h"
#include "platform/process_state.h"
#include "reports/filtered_list.h"
#include "reports/list_totals.h"
#include "reports/invoice_source.h"
#include "reports/simplified_print.h"
#include "reports/xlsx_book.h"
#include "web/app.h"
#include "web/filtered_rows_html.h"
#include "web/page_rows.h"
#include "web/routes.h"

namespace web {

namespace {

using reports::FilterSet;

// Turns a filter query into a list of invoices and shows it as a page, a print page, an XLSX file
// or a PDF. Every handler starts with filter_request, which returns the query as received together
// with the list built from it, so the four outputs follow the same rules. The two pages share
// common_view and add the date errors; the two files share print_of, which points into the
// Filtered it is given. A FilterSet passed through all the calls supplies what differs between
// purchases and sales.
struct Filtered {
  reports::QueryParams query;
  reports::FilteredList list;
};

// An empty text means that the field is fine; the two dates are judged independently, so both
// messages can show at once.
struct DateErrors {
  std::string date_from, date_to;
  bool any() const { return !date_from.empty() || !date_to.empty(); }
};

// A date typed into the filter that is no date: the message shown beside its field.
std::string date_error(const std::string& typed) {
  // A field left empty is no error; the message is for text that was typed and does not parse.
  if (typed.empty() || reports::parse_filter_date(typed)) return "";
  return "Nieprawidłowa data „" + typed + "”. Wpisz istniejącą datę, np. 2026-03-31 lub 31.03.2026.";
}

// A list filtered by a date that does not parse would silently list every date: the page shows
// the error beside the field and lists nothing until the date is mended.
DateErrors date_errors_of(const reports::FilterValues& filters) {
  return {date_error(filters.date_from), date_error(filters.date_to)};
}

// The pages and the exports list the same rows: none while a filter date does not parse.
Filtered filter_request(const FilterSet& set, const httplib::Request& req) {
  Filtered out;
  out.query = reports::QueryParams(req.params.begin(), req.params.end());
  out.list = reports::build_filtered_list(set, *reports::load_filter_source(set.typ),
                                          reports::read_filter_values(set, out.query));
  if (date_errors_of(out.list.filters).any()) out.list.rows.clear();
  // What the filter made and let go goes back to the system rather than stay with this
  // request's threads (the tab's rows themselves are kept for the next filter).
  platform::trim_freed_memory();
  return out;
}

nlohmann::json choices_json(const reports::FilteredList& list) {
  nlohmann::json out = nlohmann::json::array();
  // A choice is selected when its NIP is among the chosen ones, compared as exact text.
  const std::vector<std::string>& chosen = list.filters.counterparty_nips;
  for (const reports::CounterpartyChoice& c : list.choices)
    out.push_back({{"nip", c.nip},
                   {"name", c.name},
                   {"selected", std::find(chosen.begin(), chosen.end(), c.nip) != chosen.end()}});
  return out;
}

// A current value that is none of the three leaves every option unselected.
nlohmann::json payment_options(const std::string& current) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [value, label] : {std::pair{"wszystkie", "Wszystkie"}, std::pair{"oplacone", "Opłacone"},
                                     std::pair{"nieoplacone", "Do zapłaty"}})
    out.push_back({{"value", value}, {"label", label}, {"selected", current == value}});
  return out;
}

// The total rows that end the list: one per currency.
nlohmann::json totals_json(const std::vector<reports::FilteredRow>& rows) {
  nlohmann::json out = nlohmann::json::array();
  // The totals are gathered before any label is made, because total_label also needs to know how
  // many there are.
  const std::vector<reports::CurrencyTotal> totals = reports::gross_totals(rows);
  for (const reports::CurrencyTotal& t : totals)
    out.push_back({{"label", reports::total_label(t, totals.size())}, {"amount", core::polish_money(t.amount, t.currency)}});
  return out;
}

// Holds what the list page and the print page have in common. Since rows are cleared on a date
// error, has_rows, the totals and total_rows describe an empty list then. The export query is made
// from the query as received, so a file request goes through the same filter again.
nlohmann::json common_view(const FilterSet& set, const Filtered& f) {
  return {{"filters", reports::filters_json(set, f.list.filters)},
          {"has_rows", !f.list.rows.empty()},
          {"totals", totals_json(f.list.rows)},
          {"total_rows", std::to_string(f.list.rows.size())},
          {"export_query_string", reports::export_query_string(set, f.query)},
          {"base_path", set.base_path},
          {"nips_param", set.nips_param},
          {"first_header", set.first_header},
          {"counterparty_label", set.counterparty == reports::Counterparty::seller ? "Dostawca" : "Odbiorca"},
          {"payment_options", payment_options(f.list.filters.payment_filter)}};
}

void add_date_errors(nlohmann::json& view, const DateErrors& errors) {
  view["date_from_error"] = errors.date_from;
  view["date_to_error"] = errors.date_to;
  view["has_date_from_error"] = !errors.date_from.empty();
  view["has_date_to_error"] = !errors.date_to.empty();
  view["has_date_error"] = errors.any();
}

void filtr_faktur(const AppContext& ctx, const FilterSet& set, const httplib::Request& req, httplib::Response& res) {
  const Filtered f = filter_request(set, req);
  nlohmann::json view = common_view(set, f);
  add_date_errors(view, date_errors_of(f.list.filters));
  view["title"] = set.counterparty == reports::Counterparty::seller ? "Filtr faktur zakupowych" : "Filtr faktur sprzedażowych";
  // The same choices are stored twice: under the set's own key and under the common name
  // "choices".
  view[set.choices_key] = choices_json(f.list);
  view["choices"] = view[set.choices_key];
  // Any query parameter counts as an applied filter, even an empty one; the bare path gives false.
  view["applied"] = !req.params.empty();
  send_page_with_rows(ctx, res, set.list_template, view, "filtered_rows_html", filtered_list_rows_html(set, f.list.rows));
}

void wydruk_uproszczony(const AppContext& ctx, const FilterSet& set, const httplib::Request& req,
                        httplib::Response& res) {
  const Filtered f = filter_request(set, req);
  nlohmann::json view = common_view(set, f);
  view["title"] = "Wydruk uproszczony";
  add_date_errors(view, date_errors_of(f.list.filters));
  // The print page has no form, so in place of the choices it gets the filter described in words.
  view["filter_summary"] = reports::filter_summary(set, f.list.filters);
  view["print_title"] = set.print_title;
  send_page_with_rows(ctx, res, set.print_template, view, "filtered_rows_html", filtered_print_rows_html(set, f.list.rows));
}

// The name is put between the quotes as it is, so it must hold no quote or line break. The callers
// pass the set's file stem with an extension.
void send_attachment(httplib::Response& res, const std::string& bytes, const std::string& file_name,
                     const char* content_type) {
  res.set_header("Content-Disposition", "attachment; filename=\"" + file_name + "\"");
  res.set_content(bytes, content_type);
}

// The result holds pointers to the set and to the rows inside f, so both must outlive it. Pass a
// Filtered kept in a variable, as the two export handlers do, and do not store the result beyond
// it.
reports::SimplifiedPrint print_of(const FilterSet& set, const Filtered& f) {
  return {&set, &f.list.rows, reports::filter_summary(set, f.list.filters), reports::local_now_text()};
}

// A filter date that does not parse still gives a workbook, made from an empty row list.
void wydruk_excel(const FilterSet& set, const httplib::Request& req, httplib::Response& res) {
  const Filtered f = filter_request(set, req);
  send_attachment(res, reports::simplified_print_xlsx(print_of(set, f)), set.file_stem + ".xlsx",
                  reports::XLSX_CONTENT_TYPE);
}

// Nothing is kept from the page the user came from: the invoices are read and filtered again, so
// the file can differ from a page opened earlier.
void wydruk_pdf(const FilterSet& set, const httplib::Request& req, httplib::Response& res) {
  const Filtered f = filter_request(set, req);
  send_attachment(res, reports::simplified_print_pdf(print_of(set, f)), set.file_stem + ".pdf", "application/pdf");
}

void register_set(httplib::Server& server, const std::shared_ptr<AppContext>& ctx, const FilterSet& set) {
  // A base path of "/x" gives /x, /x/wydruk-uproszczony, and the latter followed by /excel and
  // /pdf.
  const std::string print = set.base_path + "/wydruk-uproszczony";
  // The handlers keep a reference to the set, not a copy, so it has to live as long as the server.
  // The context is captured by the two page handlers, which render templates; the file handlers do
  // without it.
  server.Get(set.base_path, [ctx, &set](const httplib::Request& req, httplib::Response& res) {
    filtr_faktur(*ctx, set, req, res);
  });
  server.Get(print, [ctx, &set](const httplib::Request& req, httplib::Response& res) {
    wydruk_uproszczony(*ctx, set, req, res);
  });
  server.Get(print + "/excel", [&set](const httplib::Request& req, httplib::Response& res) { wydruk_excel(set, req, res); });
  server.Get(print + "/pdf", [&set](const httplib::Request& req, httplib::Response& res) { wydruk_pdf(set, req, res); });
}

}  // namespace

void register_reports_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx) {
  // Because of those references, both functions have to return sets that outlast this call, not
  // temporaries.
  register_set(server, ctx, reports::purchase_filter_set());
  register_set(server, ctx, reports::sales_filter_set());
}

}  // namespace web
