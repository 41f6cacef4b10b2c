// The statements' invoice rows written as HTML by the program give the text the page template's
// row block gave: the same escaping, the same sections (statement 1's extra options, statement
// 2's NIP line even for an empty NIP, its item list and its value as HTML).
#include <gtest/gtest.h>

#include "report_invoices.h"
#include "reports/statements.h"
#include "web/render.h"
#include "web/statement_rows_html.h"

namespace {

using reporttest::FixtureInvoice;

// The row block of zestawienie_detail.html as it stood before the rows were written in code.
constexpr const char* ROW_BLOCK =
    "  {{#faktury}}\n"
    "  <tr data-ksef=\"{{ksef_number}}\">\n"
    "    <td><select class=\"form-select form-select-sm classification\">\n"
    "      {{#is_1}}<option value=\"towar\">Towar</option><option value=\"koszty\">Koszty</option>{{/is_1}}"
    "<option value=\"odrzuc\">Do odrzucenia</option><option value=\"\">Pomiń</option></select></td>\n"
    "    <td class=\"small ksef-number\">{{ksef_number}}</td><td>{{nr_faktury}}</td><td class=\"date-cell\">{{data_fv}}</td>\n"
    "    <td>{{sprzedawca}}{{sprzedawca_nazwa}}{{#sprzedawca_nip}}<br>NIP: {{sprzedawca_nip}}{{/sprzedawca_nip}}</td>\n"
    "    <td>{{towar_usluga}}{{#pozycje}}<div>{{.}}</div>{{/pozycje}}</td>\n"
    "    <td class=\"small amount-lines\">{{#is_2}}{{{wartosc}}}{{/is_2}}{{^is_2}}{{wartosc}}{{/is_2}}</td>\n"
    "  </tr>\n"
    "  {{/faktury}}\n";

reports::TabInvoice doc(const std::string& ksef, const FixtureInvoice& inv) {
  return {ksef, invoice::statement_part(invoice::read_report_extract(reporttest::fa3_xml(inv)))};
}

TEST(StatementRowsHtml, SameTextAsTheTemplateRows) {
  FixtureInvoice odd;
  odd.number = "FZ/<1>&'2\"";
  odd.issue_date = "2025-01-10";
  odd.seller_name = "Alfa & Syn \"Ł\" <x> 'y'";
  odd.items = {"  Klej & taśma ", "B'", "C <x>"};
  FixtureInvoice no_nip = odd;
  no_nip.number = "FZ/2";
  no_nip.seller_nip = "";
  no_nip.seller_name = "";
  no_nip.items = {};
  FixtureInvoice two_items = odd;
  two_items.number = "FZ/3";
  two_items.items = {"A", "B"};
  two_items.amounts = {{"P_13_1", "1 000,50"}, {"P_14_1", "230,12"}};
  const reports::StatementInput input{std::make_shared<const std::vector<reports::TabInvoice>>(
                                          std::vector{doc("K&1", odd), doc("K<2>", no_nip), doc("K'3\"", two_items)}),
                                      {}};
  const reports::QueryParams query = {{"date_from", "2025-01-01"}, {"date_to", "2025-12-31"}};
  for (const int nr : {1, 2}) {
    const nlohmann::json rows = reports::statement_view(nr, query, input)["faktury"];
    ASSERT_EQ(rows.size(), 3u) << nr;
    const nlohmann::json view = {{"is_" + std::to_string(nr), true}, {"faktury", rows}};
    EXPECT_EQ(web::statement_rows_html(nr, rows), web::render_template_text(ROW_BLOCK, view)) << "statement " << nr;
  }
  EXPECT_EQ(web::statement_rows_html(1, nlohmann::json::array()), "");
}

}  // namespace
