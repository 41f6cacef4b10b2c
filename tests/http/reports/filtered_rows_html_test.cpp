// The filtered lists' rows written as HTML by the program give the text the row blocks of
// filtered_list_page.html and filtered_print_page.html gave, for both sets: the same escaping
// (the goods names and the value lines as held, everything else escaped), the paid badge only
// for a paid invoice, the amounts in the invoice's currency.
#include <gtest/gtest.h>

#include "core/money_text.h"
#include "invoice/display_html.h"
#include "reports/filter_set.h"
#include "reports/list_totals.h"
#include "web/filtered_rows_html.h"
#include "web/render.h"

namespace {

// The row blocks of the two pages as they stood before the rows were written in code.
constexpr const char* LIST_ROW_BLOCK =
    "  {{#filtered_rows}}\n"
    "  <tr>\n"
    "    <td class=\"small ksef-number\">{{{ksef_number_html}}}</td><td>{{invoice_number}}</td><td class=\"date-cell\">{{issue_date}}</td><td class=\"date-cell\">{{due_date}}</td>\n"
    "    <td>{{counterparty_text}}</td>\n"
    "    <td title=\"{{{item_names_text}}}\">{{{item_names_preview}}}</td>\n"
    "    <td class=\"small amount-lines\">{{{value_lines}}}</td>\n"
    "    <td>{{#paid}}<span class=\"badge text-bg-success\">Opłacona</span>{{/paid}}{{^paid}}<span class=\"badge text-bg-warning\">Do zapłaty</span>{{/paid}}</td>\n"
    "  </tr>\n"
    "  {{/filtered_rows}}\n";
constexpr const char* PRINT_ROW_BLOCK =
    "  {{#filtered_rows}}\n"
    "  <tr><td>{{counterparty_text}}</td><td class=\"date-cell\">{{issue_date}}</td><td>{{invoice_number}}</td><td class=\"amount\">{{gross_text}}</td><td class=\"date-cell\">{{due_date}}</td></tr>\n"
    "  {{/filtered_rows}}\n";

// The rows' values as the pages' view gave them to the row blocks.
nlohmann::json template_rows(const reports::FilterSet& set, const std::vector<reports::FilteredRow>& rows) {
  nlohmann::json out = reports::rows_json(set, rows);
  for (size_t i = 0; i < rows.size(); ++i) {
    out[i]["gross_text"] = core::polish_money(reports::gross_decimal(rows[i]), rows[i].currency);
    out[i]["value_lines"] = web::value_lines(rows[i].value_summary, rows[i].currency);
    out[i]["ksef_number_html"] = invoice::ksef_number_html(rows[i].ksef_number);
  }
  return out;
}

reports::FilteredRow row(std::string ksef, std::string number, std::string name, double gross, std::string currency,
                         int payment_status) {
  reports::FilteredRow r;
  r.ksef_number = std::move(ksef);
  r.typ_label = "Zakupowe";
  r.invoice_number = std::move(number);
  r.issue_date = "2025-03-10";
  r.due_date = "-";
  r.seller_name = name;
  r.seller_nip = "111<2>";
  r.buyer_name = "Nabywca '" + name + "'";
  r.buyer_nip = "-";
  r.item_names_text = "Klej &amp; ta\u015bma | &lt;b&gt;";
  r.item_names_preview = "Klej &amp; ta\u015bma | &lt;b&gt; | (+1 wi\u0119cej)";
  r.value_summary = "Netto: 1000.50 | VAT: 230.12 | Brutto: 1230.62";
  r.gross_amount = gross;
  r.currency = std::move(currency);
  r.payment_status = payment_status;
  return r;
}

TEST(FilteredRowsHtml, SameTextAsTheTemplateRows) {
  std::vector<reports::FilteredRow> rows = {
      row("1111111111-20250310-ABCDEF-01", "FZ/<1>&'2\"", "Alfa & Syn \"\u0141\" <x> 'y'", 1230.62, "", 1),
      row("-", "-", "-", 0, "EUR", 0),
      row("K&<'\"-X", "FZ/3", "Beta", -17.5, "USD", 2),
  };
  rows[1].value_summary = "-";
  rows[1].item_names_text = rows[1].item_names_preview = "-";
  rows[2].value_summary = "Netto: abc | VAT: <b>23 & 7</b> | Brutto";
  rows[2].issue_date = "2025-13-<1>";
  rows[2].due_date = "2025-04-'1'";
  // An empty list left the block's indentation and line end in the page.
  for (const reports::FilterSet* set : {&reports::purchase_filter_set(), &reports::sales_filter_set()})
    for (const std::vector<reports::FilteredRow>& listed : {rows, std::vector<reports::FilteredRow>()}) {
      const nlohmann::json view = {{"filtered_rows", template_rows(*set, listed)}};
      EXPECT_EQ(web::filtered_list_rows_html(*set, listed), web::render_template_text(LIST_ROW_BLOCK, view))
          << set->base_path << " " << listed.size();
      EXPECT_EQ(web::filtered_print_rows_html(*set, listed), web::render_template_text(PRINT_ROW_BLOCK, view))
          << set->base_path << " " << listed.size();
    }
}

}  // namespace
