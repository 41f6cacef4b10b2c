// The statement endpoints over HTTP: catalogue, pages, redirects and generated documents.
#include <gtest/gtest.h>

#include "db/selection_store.h"
#include "report_server.h"
#include "xlsx_dump.h"

namespace {

using reporttest::FixtureInvoice;

// Fixture for tests that share two stored invoices. The number FZ/<1> and the seller Alfa & Syn
// contain characters that HTML must escape, so a page has to show them escaped while a workbook
// cell holds them as they are.
class StatementsHttp : public reporttest::ReportServerTest {
 protected:
  void SetUp() override {
    ReportServerTest::SetUp();
    FixtureInvoice a;
    a.number = "FZ/<1>";
    a.issue_date = "2025-01-10";
    a.seller_name = "Alfa & Syn";
    reporttest::store_invoice("111-A", "2", reporttest::fa3_xml(a), "2025-01-11T10:00:00Z");
    // The copy keeps number, date and seller, so the second invoice differs in its buyer, its KSeF
    // number and its tab "1". Page 4 is later searched for this buyer.
    FixtureInvoice s = a;
    s.buyer_name = "Klient";
    reporttest::store_invoice("555-S", "1", reporttest::fa3_xml(s), "2025-01-11T10:00:00Z");
  }
};

TEST_F(StatementsHttp, CatalogueAndInvalidNumbers) {
  auto client = server->client();
  auto list = client.get("/zestawienia");
  ASSERT_EQ(list->status, 200);
  EXPECT_NE(list->body.find("href=\"/zestawienia/8\""), std::string::npos);
  EXPECT_NE(list->body.find("Zestawienie sprzedaży wg kontrahenta"), std::string::npos);
  // The catalogue links to 8, so 9 lies just past it and 0 just below the range. The last value
  // doesn't fit a 32-bit integer, so it must be turned away like the others instead of failing in
  // conversion.
  for (const char* bad : {"/zestawienia/9", "/zestawienia/0", "/zestawienia/abc", "/zestawienia/99999999999"}) {
    auto res = client.get(bad);
    ASSERT_TRUE(res) << bad;
    EXPECT_EQ(res->status, 302) << bad;
    EXPECT_EQ(res->get_header_value("Location"), "/zestawienia");
  }
  // The redirects above were not followed, so the message is still waiting in the client's session
  // and appears on the next catalogue page.
  EXPECT_NE(client.get("/zestawienia")->body.find("Nieprawidłowy numer zestawienia."), std::string::npos);
}

TEST_F(StatementsHttp, PagesRenderTheirStatements) {
  auto client = server->client();
  auto one = client.get("/zestawienia/1?date_from=2025-01-01&date_to=2025-01-31");
  ASSERT_EQ(one->status, 200);
  EXPECT_NE(one->body.find("data-ksef=\"111-A\""), std::string::npos);
  EXPECT_NE(one->body.find("FZ/&lt;1&gt;"), std::string::npos);
  EXPECT_NE(one->body.find("Alfa &amp; Syn"), std::string::npos);
  // The range starts on 1 February and ends on 1 January, so the page must explain the error.
  auto reversed = client.get("/zestawienia/2?date_from=2025-02-01&date_to=2025-01-01");
  EXPECT_NE(reversed->body.find("nie może być większa"), std::string::npos);
  db::toggle_supplier("1111111111");
  auto three = client.get("/zestawienia/3");
  EXPECT_NE(three->body.find("<span class=\"selected-nip\">1111111111</span>"), std::string::npos);
  // The ticked suppliers stay ticked after "Porównaj", so that it compares the same ones again.
  EXPECT_NE(three->body.find("value=\"1111111111\" checked"), std::string::npos);
  // The second toggle takes the supplier out of the stored selection again. From here a ticked box
  // can come from the query alone, and the request without supplier_nip must show none.
  db::toggle_supplier("1111111111");
  auto compared = client.get("/zestawienia/3?month_a=2025-01&month_b=2025-02&supplier_nip=1111111111");
  EXPECT_NE(compared->body.find("value=\"1111111111\" checked"), std::string::npos);
  EXPECT_EQ(client.get("/zestawienia/3?month_a=2025-01&month_b=2025-02")->body.find(" checked"), std::string::npos);
  auto four = client.get("/zestawienia/4?date_from=2025-01-01&date_to=2025-01-31");
  EXPECT_NE(four->body.find("<td>Klient</td>"), std::string::npos);
  // Month 13 and the date "abc" can't be parsed, yet the pages must still render with status 200.
  for (const char* path : {"/zestawienia/5", "/zestawienia/3?month_a=2025-13&supplier_nip=1", "/zestawienia/4?date_from=abc"})
    EXPECT_EQ(client.get(path)->status, 200) << path;
}

TEST_F(StatementsHttp, GenerationAnswersDocumentsOrErrors) {
  auto client = server->client();
  // A body that isn't JSON gets the same error as a request without invoices.
  auto bad = client.post_json("/zestawienia/generuj-zestawienie-v1", "{not json");
  ASSERT_EQ(bad->status, 400);
  EXPECT_EQ(nlohmann::json::parse(bad->body)["error"], "Brak danych faktur do zestawienia.");
  auto csv = client.post_json("/zestawienia/generuj-zestawienie-v1",
                              R"({"faktury":[{"typ":"towar","ksef":"111-A"}],"format":"csv"})");
  EXPECT_EQ(csv->status, 400);
  EXPECT_EQ(nlohmann::json::parse(csv->body)["error"], "Obsługiwany jest tylko PDF lub Excel");

  // The format is accepted despite its capital letter and trailing blank. Without "nr" the file is
  // named as statement 1.
  auto xlsx = client.post_json("/zestawienia/generuj-zestawienie-v1",
                               R"({"faktury":[{"typ":"koszty","ksef":"111-A"}],"format":"Excel ","date_from":"2025-01-01","date_to":"2025-01-31"})");
  ASSERT_EQ(xlsx->status, 200);
  EXPECT_EQ(xlsx->get_header_value("Content-Disposition"), "attachment; filename=\"zestawienie_1.xlsx\"");
  const auto dump = reporttest::dump_xlsx(xlsx->body);
  EXPECT_EQ(reporttest::cell(dump, "A10")["value"], "111-A");
  EXPECT_EQ(reporttest::cell(dump, "D10")["value"], "Alfa & Syn");

  // No format is given here, so the answer is a PDF, and "nr" 2 goes into the file name.
  auto pdf = client.post_json("/zestawienia/generuj-zestawienie-v1", R"({"faktury":[{"typ":"towar","ksef":"111-A"}],"nr":2})");
  ASSERT_EQ(pdf->status, 200);
  EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
  EXPECT_EQ(pdf->get_header_value("Content-Disposition"), "attachment; filename=\"zestawienie_2.pdf\"");
}

}  // namespace
