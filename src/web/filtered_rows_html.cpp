/*
 * Appends table rows for the filtered list and its print version to one string, in list order,
 * with no template involved. Both row builders take the counterparty cell from
 * reports::counterparty_text and send plain text through append_escaped. Three cells of the list
 * page arrive as HTML and are appended as they are: the KSeF number, the goods names and the
 * result of value_lines.
 */
#include "web/filtered_rows_html.h"

#include "core/money_text.h"
#include "invoice/display_html.h"
#include "invoice/selected_fields.h"
#include "reports/list_totals.h"
#include "web/page_rows.h"

namespace web {

namespace {

// What the pages' row blocks left of themselves when nothing was listed: their indentation and
// line end.
constexpr const char* NO_ROWS = "  \n";

}  // namespace

// Cuts the summary at " | " and tries to read what follows the first ": " of a part as a decimal.
// In "VAT: 23.00" the label "VAT: " is kept and 23.00 goes through core::polish_money. An empty
// summary still gives one empty span, since the loop also runs when start equals the size.
std::string value_lines(const std::string& summary, const std::string& currency) {
  std::string out;
  size_t start = 0;
  while (start <= summary.size()) {
    const size_t bar = summary.find(" | ", start);
    const std::string part = summary.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    const size_t colon = part.find(": ");
    const auto amount = colon == std::string::npos ? std::nullopt : core::Decimal::parse(part.substr(colon + 2));
    const std::string line = amount ? part.substr(0, colon + 2) + core::polish_money(*amount, currency) : part;
    // Escaping comes after the amount is put in, so it covers the label and the currency text as
    // well.
    out += (out.empty() ? "" : "<br>") + std::string("<span class=\"amount-line\">") + invoice::html_escape(line) + "</span>";
    if (bar == std::string::npos) break;
    start = bar + 3;
  }
  return out;
}

std::string filtered_list_rows_html(const reports::FilterSet& set, const std::vector<reports::FilteredRow>& rows) {
  if (rows.empty()) return NO_ROWS;
  std::string out;
  out.reserve(rows.size() * 700);
  for (const reports::FilteredRow& row : rows) {
    out += "  <tr>\n    <td class=\"small ksef-number\">";
    out += invoice::ksef_number_html(row.ksef_number);
    out += "</td><td>";
    append_escaped(out, row.invoice_number);
    out += "</td><td class=\"date-cell\">";
    append_escaped(out, row.issue_date);
    out += "</td><td class=\"date-cell\">";
    append_escaped(out, row.due_date);
    out += "</td>\n    <td>";
    append_escaped(out, reports::counterparty_text(set, row));
    // The goods names are held escaped already.
    out += "</td>\n    <td title=\"";
    out += row.item_names_text;
    out += "\">";
    out += row.item_names_preview;
    out += "</td>\n    <td class=\"small amount-lines\">";
    out += value_lines(row.value_summary, row.currency);
    // A status other than 1 shows as unpaid. Both branches also close the row, so they must end in
    // the same tags.
    out += row.payment_status == 1 ? "</td>\n    <td><span class=\"badge text-bg-success\">Opłacona</span></td>\n  </tr>\n"
                                   : "</td>\n    <td><span class=\"badge text-bg-warning\">Do zapłaty</span></td>\n  </tr>\n";
  }
  return out;
}

std::string filtered_print_rows_html(const reports::FilterSet& set, const std::vector<reports::FilteredRow>& rows) {
  if (rows.empty()) return NO_ROWS;
  std::string out;
  out.reserve(rows.size() * 200);
  for (const reports::FilteredRow& row : rows) {
    out += "  <tr><td>";
    append_escaped(out, reports::counterparty_text(set, row));
    out += "</td><td class=\"date-cell\">";
    append_escaped(out, row.issue_date);
    out += "</td><td>";
    append_escaped(out, row.invoice_number);
    out += "</td><td class=\"amount\">";
    append_escaped(out, core::polish_money(reports::gross_decimal(row), row.currency));
    out += "</td><td class=\"date-cell\">";
    append_escaped(out, row.due_date);
    out += "</td></tr>\n";
  }
  return out;
}

}  // namespace web
