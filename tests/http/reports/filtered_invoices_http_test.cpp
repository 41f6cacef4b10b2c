// The four endpoints of both filtered-list sets over HTTP.
#include <gtest/gtest.h>

#include "pdf/pdf_tools.h"
#include "report_server.h"
#include "xlsx_dump.h"

namespace {

using reporttest::FixtureInvoice;

// Checks the filtered purchase and sales invoice lists as a page, a simplified print, a
// spreadsheet and a PDF. SetUp stores two purchase invoices and one sales invoice, and each test
// then requests the endpoints and searches the HTML or reads the exported document back. The
// expected rows, totals and cell positions all follow from those three invoices, so changing the
// fixture changes the numbers in the tests.
class FilteredInvoicesHttp : public reporttest::ReportServerTest {
 protected:
  // The base SetUp runs first, because it prepares the store and starts the server that the
  // invoices are meant for. The second and third invoices are copies of the first, so they share
  // its goods names and its gross of 123,00 unless a field is set again.
  void SetUp() override {
    ReportServerTest::SetUp();
    FixtureInvoice a;
    a.number = "FZ/1";
    a.seller_name = "Alfa <b>Hurt</b>";
    a.seller_nip = "111";
    a.items = {"Klej & taśma", "<script>x</script>"};
    FixtureInvoice b = a;
    b.number = "FZ/2";
    b.seller_name = "Beta";
    b.seller_nip = "222";
    b.issue_date = "2025-04-02";
    FixtureInvoice s = a;
    s.number = "FS/1";
    // A buyer name that a spreadsheet would take for a formula if it were written as one; the
    // export test looks for it as plain text.
    s.buyer_name = "=HYPERLINK(\"http://evil\")";
    s.buyer_nip = "444";
    // Tab "2" puts an invoice in the purchase list and tab "1" in the sales list. The trailing 1
    // on FZ/2 marks it as paid, which the payment filter test relies on.
    reporttest::store_invoice("111-A", "2", reporttest::fa3_xml(a), "2025-03-11T10:00:00Z");
    reporttest::store_invoice("222-B", "2", reporttest::fa3_xml(b), "2025-04-03T10:00:00Z", 1);
    reporttest::store_invoice("555-S", "1", reporttest::fa3_xml(s), "2025-03-11T10:00:00Z");
  }
};

TEST_F(FilteredInvoicesHttp, ListPageFiltersAndEscapes) {
  auto client = server->client();
  auto all = client.get("/filtr-faktur");
  ASSERT_TRUE(all);
  ASSERT_EQ(all->status, 200);
  EXPECT_NE(all->body.find("FZ/1"), std::string::npos);
  EXPECT_NE(all->body.find("FZ/2"), std::string::npos);
  EXPECT_EQ(all->body.find("FS/1"), std::string::npos);
  EXPECT_NE(all->body.find("Alfa &lt;b&gt;Hurt&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(all->body.find("Klej &amp; taśma | &lt;script&gt;x&lt;/script&gt;"), std::string::npos)
      << "goods names are held escaped and shown without a second escape";
  EXPECT_EQ(all->body.find("<script>x"), std::string::npos);

  // The two dates are given in different notations on purpose, and both are accepted. FZ/2 is
  // ruled out twice, by its NIP and by its April issue date.
  auto one = client.get("/filtr-faktur?supplier_nips=111&date_from=2025-03-01&date_to=31.03.2025");
  ASSERT_EQ(one->status, 200);
  EXPECT_NE(one->body.find("FZ/1"), std::string::npos);
  EXPECT_EQ(one->body.find("FZ/2"), std::string::npos);
  EXPECT_NE(one->body.find("value=\"111\" checked"), std::string::npos);
  // The link to the print carries the active filter along as it was typed, with its ampersands
  // escaped for the attribute.
  EXPECT_NE(one->body.find("/filtr-faktur/wydruk-uproszczony?date_from=2025-03-01&amp;date_to=31.03.2025&amp;supplier_nips=111"),
            std::string::npos);

  // Amounts the Polish way, right-aligned, and a total row at the end of the list and the print.
  EXPECT_NE(all->body.find("<span class=\"amount-line\">Brutto: 123,00\u00a0zł</span>"), std::string::npos);
  // Two purchase invoices of 123,00 make 246,00. The label spans the six columns before the value
  // column.
  EXPECT_NE(all->body.find("<tr class=\"total-row\"><th colspan=\"6\">Razem (brutto)</th><td class=\"amount\">246,00\u00a0zł</td>"),
            std::string::npos);
  // In the print the gross is the fourth column, so the label spans three.
  const std::string print = client.get("/filtr-faktur/wydruk-uproszczony")->body;
  EXPECT_NE(print.find("<td class=\"amount\">123,00\u00a0zł</td>"), std::string::npos);
  EXPECT_NE(print.find("<tr class=\"total-row\"><th colspan=\"3\">Razem</th><td class=\"amount\">246,00\u00a0zł</td>"),
            std::string::npos);
}

TEST_F(FilteredInvoicesHttp, BadFilterValuesFailNothingAndBadDatesAreShownBesideTheirFields) {
  auto client = server->client();
  // Dates that do not exist, bytes that are not UTF-8, a NUL character and a quote followed by
  // SQL: each goes to the page and its three exports, and all must still answer 200.
  for (const char* query : {"?date_from=2026-13-45&date_to=zzz", "?payment_filter=%FF%FE", "?item_query=%00",
                            "?supplier_nips=&ksef=%27%20OR%201%3D1"}) {
    for (const char* path : {"/filtr-faktur", "/filtr-faktur/wydruk-uproszczony", "/filtr-faktur/wydruk-uproszczony/excel",
                             "/filtr-faktur/wydruk-uproszczony/pdf"}) {
      auto res = client.get(std::string(path) + query);
      ASSERT_TRUE(res) << path << query;
      EXPECT_EQ(res->status, 200) << path << query;
    }
  }
  auto print = client.get("/filtr-faktur/wydruk-uproszczony?date_from=2026-13-45");
  EXPECT_NE(print->body.find("Filtry: Data od: 2026-13-45 | Płatność: Wszystkie"), std::string::npos);
  EXPECT_NE(print->body.find("Nieprawidłowa data „2026-13-45”."), std::string::npos);
  EXPECT_NE(print->body.find("Liczba rekordów: <span id=\"total-rows\">0</span>"), std::string::npos)
      << "not every invoice as if there were no date";

  // Beside the field, with nothing listed; a date that parses lists as before.
  for (const char* typed : {"31.02.2026", "abc"}) {
    // "31.02.2026" has the shape of a date but names no real day, while "abc" has no such shape;
    // both get the same treatment.
    auto page = client.get(std::string("/filtr-faktur?date_to=") + typed);
    EXPECT_NE(page->body.find("id=\"date_to_error\">Nieprawidłowa data „" + std::string(typed) + "”."), std::string::npos) << typed;
    EXPECT_NE(page->body.find("class=\"form-control is-invalid\" id=\"date_to\""), std::string::npos) << typed;
    EXPECT_EQ(page->body.find("FZ/1"), std::string::npos) << typed;
    // The error belongs to the field that was mistyped, so the other date field shows none.
    EXPECT_EQ(page->body.find("date_from_error"), std::string::npos) << typed;
  }
  EXPECT_NE(client.get("/filtr-faktur?date_to=28.02.2026")->body.find("FZ/1"), std::string::npos);
  // The exports list the same: no row, the zero total.
  const auto dump = reporttest::dump_xlsx(client.get("/filtr-faktur/wydruk-uproszczony/excel?date_to=abc")->body);
  // Data rows start at row 7, so with nothing listed the total moves up to A7.
  EXPECT_EQ(reporttest::cell(dump, "A4")["value"], "Liczba rekordów: 0");
  EXPECT_EQ(reporttest::cell(dump, "A7")["value"], "Razem");
}

TEST_F(FilteredInvoicesHttp, ExportsOfBothSets) {
  auto client = server->client();
  // FZ/2 is the one paid purchase invoice, so Beta stands in row 7, the total in row 8, and the
  // sheet ends there.
  auto xlsx = client.get("/filtr-faktur/wydruk-uproszczony/excel?payment_filter=oplacone");
  ASSERT_EQ(xlsx->status, 200);
  EXPECT_EQ(xlsx->get_header_value("Content-Type"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  EXPECT_EQ(xlsx->get_header_value("Content-Disposition"), "attachment; filename=\"wydruk_uproszczony_faktur.xlsx\"");
  const auto dump = reporttest::dump_xlsx(xlsx->body);
  EXPECT_EQ(reporttest::cell(dump, "A3")["value"], "Filtry: Płatność: Opłacone");
  EXPECT_EQ(reporttest::cell(dump, "A7")["value"], "Beta (NIP: 222)");
  EXPECT_EQ(reporttest::cell(dump, "A8")["value"], "Razem");
  EXPECT_EQ(dump["sheets"][0]["max_row"], 8);

  auto sales_xlsx = client.get("/filtr-faktur-sprzedazowe/wydruk-uproszczony/excel");
  EXPECT_EQ(sales_xlsx->get_header_value("Content-Disposition"),
            "attachment; filename=\"wydruk_uproszczony_faktur_sprzedazowych.xlsx\"");
  const auto sales = reporttest::dump_xlsx(sales_xlsx->body);
  EXPECT_EQ(reporttest::cell(sales, "A7")["value"], "=HYPERLINK(\"http://evil\") (NIP: 444)");
  // Type "s" is openpyxl's mark for a string cell; a formula would be read back as "f".
  EXPECT_EQ(reporttest::cell(sales, "A7")["type"], "s");

  auto pdf = client.get("/filtr-faktur-sprzedazowe/wydruk-uproszczony/pdf?recipient_nips=444");
  ASSERT_EQ(pdf->status, 200);
  EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
  EXPECT_EQ(pdf->get_header_value("Content-Disposition"),
            "attachment; filename=\"wydruk_uproszczony_faktur_sprzedazowych.pdf\"");
  // The text is extracted first, since the page content of a PDF cannot be searched reliably as
  // raw bytes.
  const std::string text = pdftest::text_of(pdf->body);
  EXPECT_NE(text.find("Wydruk uproszczony - wynik filtrowania faktur sprzedażowych"), std::string::npos);
  EXPECT_NE(text.find("Odbiorcy NIP: 444"), std::string::npos);
  EXPECT_NE(text.find("FS/1"), std::string::npos);
}

TEST_F(FilteredInvoicesHttp, SalesListOffersRecipients) {
  auto res = server->client().get("/filtr-faktur-sprzedazowe");
  ASSERT_EQ(res->status, 200);
  // The sales list offers buyers to filter by, so the choice holds the buyer's NIP 444 and not the
  // seller's 111.
  EXPECT_NE(res->body.find("name=\"recipient_nips\" value=\"444\""), std::string::npos);
  EXPECT_NE(res->body.find("FS/1"), std::string::npos);
  EXPECT_EQ(res->body.find("FZ/1"), std::string::npos);
}

}  // namespace
