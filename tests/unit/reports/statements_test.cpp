// The statements computed from small invoice sets, and their generated documents read back.
#include <gtest/gtest.h>

#include <regex>

#include "pdf/pdf_tools.h"
#include "pdf/style.h"
#include "report_invoices.h"
#include "reports/statement_document.h"
#include "reports/statements.h"
#include "xlsx_dump.h"

namespace {

using reporttest::FixtureInvoice;
using namespace reports;

// Turns a fixture into one row of a report tab without a database: the fixture is written out as
// invoice XML, read back by the report extract reader and cut down to its statement part. The
// tests below therefore cover that reading as well as the statements, and a change in either can
// fail them.
TabInvoice doc(const std::string& ksef, FixtureInvoice inv) {
  return {ksef, invoice::statement_part(invoice::read_report_extract(reporttest::fa3_xml(inv)))};
}

std::shared_ptr<const std::vector<TabInvoice>> tab(std::vector<TabInvoice> invoices) {
  return std::make_shared<const std::vector<TabInvoice>>(std::move(invoices));
}

// The same NIP and name go to both seller and buyer, so one helper serves the supplier statements
// (1 to 3) and the sales by buyer (4). Pass std::nullopt for no sale date at all and "" for one
// that is present but empty.
FixtureInvoice inv(const std::string& p1, std::optional<std::string> p6, const std::string& gross,
                   const std::string& nip = "111", const std::string& name = "Alfa") {
  FixtureInvoice i;
  i.issue_date = p1;
  i.sale_date = std::move(p6);
  i.gross = gross;
  i.seller_nip = nip;
  i.seller_name = name;
  i.buyer_nip = nip;
  i.buyer_name = name;
  return i;
}

TEST(Statements, DatesRangesAndErrors) {
  // Issued in February but sold on 31 January, so it falls in the January range only if the sale
  // date decides.
  FixtureInvoice three = inv("2025-02-03", "2025-01-31", "123");
  three.items = {"A", "B", "C"};
  // P_14_1W must stay out of the VAT sum: the view has to show 23,00, not 121,50.
  three.amounts = {{"P_13_1", "100"}, {"P_14_1", "23"}, {"P_14_1W", "98.5"}};
  // The rows are given in the reverse of the expected date order. K-1 is unreadable XML and thus
  // has no date, so it must drop out of the range without failing the whole view; that leaves the
  // two rows asserted next.
  const StatementInput input{tab({doc("K-3", three), doc("K-2", inv("2025-01-05", "", "10")), {"K-1", invoice::statement_part(invoice::read_report_extract("<broken"))}}), {}};
  const auto one = statement_view(1, {{"date_from", "2025-01-01"}, {"date_to", "2025-01-31"}}, input);
  ASSERT_EQ(one["faktury"].size(), 2u);
  EXPECT_EQ(one["faktury"][0]["ksef_number"], "K-2") << "an empty P_6 falls back to P_1; sorted by date";
  EXPECT_EQ(one["faktury"][1]["data_fv"], "2025-01-31");
  // Statement 1 shortens the goods to the first two names and an ellipsis, while statement 2 below
  // gives the full list as an array.
  EXPECT_EQ(one["faktury"][1]["towar_usluga"], "A, B, ...");
  EXPECT_EQ(one["faktury"][1]["wartosc"], "Netto: 100,00\u00a0zł | VAT: 23,00\u00a0zł | Brutto: 123,00\u00a0zł");
  EXPECT_EQ(one["faktury"][1]["sprzedawca"], "Alfa");

  const auto reversed = statement_view(1, {{"date_from", "2025-02-01"}, {"date_to", "2025-01-01"}}, input);
  EXPECT_EQ(reversed["date_error"], "Data \"od\" nie może być większa niż data \"do\".");
  EXPECT_TRUE(reversed["faktury"].empty());
  // 30 February has the right shape but is no real day. Statement 1 lets it pass without an error,
  // and statement 2 rejects it.
  const QueryParams unreal = {{"date_from", "2025-02-30"}, {"date_to", "2025-03-01"}};
  EXPECT_TRUE(statement_view(1, unreal, input)["date_error"].is_null());
  EXPECT_EQ(statement_view(2, unreal, input)["date_error"], "Nieprawidłowy format daty. Wybierz daty ponownie.");
  // A day written with one digit is still accepted here, and the range still finds both January
  // invoices.
  const auto two = statement_view(2, {{"date_from", "2025-01-1"}, {"date_to", "2025-01-31"}}, input);
  ASSERT_EQ(two["faktury"].size(), 2u);
  EXPECT_EQ(two["faktury"][1]["pozycje"], (nlohmann::json{"A", "B", "C"}));
  EXPECT_EQ(two["faktury"][1]["sprzedawca_nip"], "111");
  EXPECT_NE(two["faktury"][1]["wartosc"].get<std::string>().find("Kwota VAT: 23,00\u00a0zł"), std::string::npos);
}

TEST(Statements, MonthComparison) {
  // Beta's gross has a space between thousands and a decimal comma, and must be read as 1000.50.
  // The second member of the input holds the NIPs of the ticked suppliers.
  const StatementInput input{tab({doc("A", inv("2025-01-10", std::nullopt, "100")), doc("B", inv("2025-02-10", std::nullopt, "150")),
                              doc("C", inv("2025-02-11", std::nullopt, "1 000,50", "222", "Beta"))}),
                             {"222"}};
  const auto pre = statement_view(3, {}, input)["report3"];
  EXPECT_FALSE(pre["submitted"]);
  EXPECT_EQ(pre["selected_suppliers"], (nlohmann::json{"222"})) << "ticked suppliers are pre-selected";
  EXPECT_TRUE(pre["summary"].is_null());
  EXPECT_EQ(pre["all_suppliers"][0]["nazwa"], "Alfa");

  const auto run = [&](QueryParams q) { return statement_view(3, q, input)["report3"]; };
  EXPECT_EQ(run({{"month_a", "2025-01"}, {"month_b", "2025-01"}, {"supplier_nip", "111"}})["error"],
            "Porównywane miesiące muszą być różne.");
  EXPECT_EQ(run({{"month_a", "2025-13"}, {"month_b", "2025-01"}, {"supplier_nip", "111"}})["error"],
            "Wybierz poprawnie oba miesiące (format RRRR-MM).");
  // This request has two faults, a blank supplier and no month_b. The supplier message is the one
  // expected, so the order of the checks matters.
  EXPECT_EQ(run({{"month_a", "2025-01"}, {"supplier_nip", " "}})["error"], "Wybierz przynajmniej jednego dostawcę kosztowego.");
  // The supplier in the query replaces the ticked 222: only Alfa counts, so (150 - 100) / 100
  // gives 50,00. With Beta included, February would be 1150,50.
  const auto ok = run({{"month_a", "2025-01"}, {"month_b", "2025-02"}, {"supplier_nip", "111"}});
  EXPECT_EQ(ok["summary"]["diff"]["brutto_pct"], "50,00");  // amounts and percentages the Polish way
  EXPECT_EQ(ok["summary"]["month_a_label"], "styczeń 2025");
  EXPECT_EQ(ok["rows"][0]["month_b"]["brutto"], "150,00\u00a0zł");
  // Beta has nothing in December 2024, so the base is zero and the percentage must be null rather
  // than a division by zero.
  const auto zero = run({{"month_a", "2024-12"}, {"month_b", "2025-02"}, {"supplier_nip", "222"}});
  EXPECT_TRUE(zero["summary"]["diff"]["brutto_pct"].is_null());
  EXPECT_EQ(zero["summary"]["total_b"]["brutto"], "1\u00a0000,50\u00a0zł");
  // Labels don't validate: a month number without a name is shown as the number, and text of
  // another shape comes back unchanged.
  EXPECT_EQ(month_label("2025-13"), "13 2025");
  EXPECT_EQ(month_label("abc"), "abc");
}

TEST(Statements, SalesByBuyer) {
  // Without a NIP, buyers are grouped by name, ignoring case and outer spaces. The groups are ABC
  // 50 + 30 = 80, Zeta 80 and beta 80, a three-way tie of a third of 240 each. Ordering by raw
  // bytes would put Zeta before beta, so the names must be compared without case.
  const StatementInput input{tab({doc("1", inv("2025-02-03", "2025-01-31", "50", "", "ABC")),
                              doc("2", inv("2025-02-04", std::nullopt, "30", "", "abc ")),
                              doc("3", inv("2025-02-05", std::nullopt, "80", "999", "Zeta")),
                              doc("4", inv("2025-02-06", std::nullopt, "80", "998", "beta"))}),
                             {}};
  const auto r4 = statement_view(4, {{"date_from", "2025-02-01"}, {"date_to", "2025-02-28"}}, input)["report4"];
  ASSERT_EQ(r4["rows"].size(), 3u);
  EXPECT_EQ(r4["rows"][0]["kontrahent"], "ABC") << "ABC and 'abc ' form one group (P_1 is the sales date)";
  EXPECT_EQ(r4["rows"][0]["count"], "2");
  EXPECT_EQ(r4["rows"][1]["kontrahent"], "beta") << "equal gross ordered by name";
  EXPECT_EQ(r4["rows"][0]["share_pct"], "33,33");
  EXPECT_EQ(r4["summary"]["total_brutto"], "240,00\u00a0zł");
  EXPECT_EQ(statement_view(4, {{"date_from", "2025-02-01"}}, input)["report4"]["error"],
            "Wybierz obie daty zakresu dla zestawienia sprzedaży.");
  EXPECT_EQ(statement_view(4, {{"date_from", "x"}, {"date_to", "y"}}, input)["report4"]["error"],
            "Nieprawidłowy format daty. Wybierz daty ponownie.");
}

TEST(StatementDocument, RequestChecks) {
  const XmlLookup none = [](const std::string&) { return std::nullopt; };
  // The csv case carries a valid invoice, so the format is its only fault. The last case mixes a
  // non-object, an unknown type and a blank number: each is skipped, and the error comes from
  // nothing being left.
  const std::pair<nlohmann::json, const char*> bad[] = {
      {nlohmann::json::object(), "Brak danych faktur do zestawienia."},
      {{{"faktury", nlohmann::json::array()}}, "Brak danych faktur do zestawienia."},
      {{{"faktury", {{{"typ", "towar"}, {"ksef", "K"}}}}, {"format", "csv"}}, "Obsługiwany jest tylko PDF lub Excel"},
      {{{"faktury", {1, {{"typ", "inne"}, {"ksef", "K"}}, {{"typ", "towar"}, {"ksef", " "}}}}}, "Brak poprawnych danych klasyfikacji."},
  };
  for (const auto& [body, error] : bad) EXPECT_EQ(read_statement_request(body, none).error, error) << body.dump();
  // Type and format are matched without regard to case or outer spaces, and nr may be sent as
  // text. It picks the single section and goes into the file name.
  const auto ok = read_statement_request({{"faktury", {{{"typ", " TOWAR "}, {"ksef", "K"}}}}, {"format", "Excel "}, {"nr", "2"}}, none);
  ASSERT_TRUE(ok.document);
  EXPECT_TRUE(ok.document->excel);
  EXPECT_EQ(ok.document->file_name, "zestawienie_2.xlsx");
  ASSERT_EQ(ok.document->sections.size(), 1u);
  // A failed lookup doesn't drop an invoice (MISSING is still listed in the next test), so the
  // section is empty because a "towar" entry doesn't belong to statement 2.
  EXPECT_TRUE(ok.document->sections[0].invoices.empty());
  // An unreadable nr is no error: the document falls back to all three sections.
  EXPECT_EQ(read_statement_request({{"faktury", {{{"typ", "koszty"}, {"ksef", "K"}}}}, {"nr", "x"}}, none).document->sections.size(), 3u);
}

TEST(StatementDocument, XlsxAndPdfReadBack) {
  FixtureInvoice i = inv("2025-01-05", std::nullopt, "123");
  i.number = "FV/9";
  // A name that looks like a formula must come back from the sheet as plain text.
  i.seller_name = "=1+1";
  const XmlLookup lookup = [&](const std::string& k) -> std::optional<std::string> {
    if (k == "K1") return reporttest::fa3_xml(i);
    return std::nullopt;
  };
  // MISSING has no XML, yet it must appear in its section with zero amounts. No entry is a cost
  // invoice, so the middle section stays empty.
  const auto req = read_statement_request(
      {{"faktury", {{{"typ", "towar"}, {"ksef", "K1"}}, {{"typ", "odrzuc"}, {"ksef", "MISSING"}}}},
       {"date_from", "2025-01-01"}, {"date_to", "2025-01-31"}},
      lookup);
  ASSERT_TRUE(req.document);
  StatementDocument d = *req.document;
  d.excel = true;
  // The print time is passed in, which keeps the output independent of the clock. The first
  // section takes rows 4 to 7: heading, column names, one invoice, total.
  const auto dump = reporttest::dump_xlsx(statement_xlsx(d, "2025-02-01 10:00"));
  EXPECT_EQ(dump["sheets"][0]["title"], "Zestawienie faktur");
  EXPECT_EQ(reporttest::cell(dump, "A1")["value"], "Zestawienie faktur od dnia 2025-01-01 do dnia 2025-01-31");
  EXPECT_EQ(reporttest::cell(dump, "A2")["value"], "Data wydruku: 2025-02-01 10:00");
  EXPECT_EQ(reporttest::cell(dump, "A4")["value"], "Faktury towarowe");
  EXPECT_EQ(reporttest::cell(dump, "G5")["value"], "Brutto");
  EXPECT_EQ(reporttest::cell(dump, "D6")["value"], "=1+1");
  // Amounts are numbers shown with two decimals, dates date cells; a section ends with its total.
  EXPECT_EQ(reporttest::cell(dump, "G6")["value"], 123);
  EXPECT_EQ(reporttest::cell(dump, "G6")["type"], "n");
  EXPECT_EQ(reporttest::cell(dump, "G6")["format"], "#,##0.00");
  EXPECT_EQ(reporttest::cell(dump, "C6")["value"], "2025-01-05 00:00:00");
  EXPECT_TRUE(reporttest::cell(dump, "C6")["is_date"]);
  EXPECT_EQ(reporttest::cell(dump, "A7")["value"], "Razem");
  EXPECT_EQ(reporttest::cell(dump, "E7")["value"], 100);
  EXPECT_EQ(reporttest::cell(dump, "G7")["value"], 123);
  EXPECT_TRUE(reporttest::cell(dump, "G7")["bold"]);
  EXPECT_EQ(reporttest::cell(dump, "A11")["value"], "Brak faktur w tej sekcji");
  EXPECT_EQ(reporttest::cell(dump, "A15")["value"], "MISSING");
  EXPECT_EQ(reporttest::cell(dump, "E15")["value"], 0);
  EXPECT_EQ(reporttest::cell(dump, "A16")["value"], "Razem");

  // pdftotext gives runs of spaces as one; the amounts' no-break spaces count as spaces.
  std::string text;
  std::string raw = pdftest::text_of(statement_pdf(d, "2025-02-01 10:00"));
  // The no-break space is two bytes in UTF-8. It is replaced before the runs are collapsed, so
  // that one standing next to a plain space merges with it.
  for (size_t at; (at = raw.find("\xC2\xA0")) != std::string::npos;) raw.replace(at, 2, " ");
  // Only spaces are collapsed and line breaks stay, so each expected text below must lie on one
  // line of the PDF.
  for (char c : raw)
    if (c != ' ' || text.empty() || text.back() != ' ') text += c;
  for (const char* expected : {"Data wydruku: 2025-02-01 10:00", "Zestawienie faktur", "od dnia 2025-01-01 do dnia 2025-01-31",
                               "KSeF: K1", "Nr FV: FV/9 Data FV: 2025-01-05", "Sprzedawca: =1+1",
                               "Netto: 100,00 zł VAT: 23,00 zł Brutto: 123,00 zł", "Faktury kosztowe", "Brak faktur w tej sekcji.",
                               "KSeF: MISSING", "Netto: 0,00 zł VAT: 0,00 zł Brutto: 0,00 zł",
                               "Razem: Netto: 100,00 zł"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

// The top of the first word of the PDF with exactly this text, in points from the page's top.
double word_top(const std::string& boxes, const std::string& word, size_t from = 0) {
  std::smatch m;
  // The word goes into the pattern unescaped, so characters special to a regex would act as such.
  std::regex re("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\"[^>]*>" + word + "</word>");
  // The match results point into the searched string, so it needs a name that outlives them.
  std::string rest = boxes.substr(from);
  // -1 stands for a word that wasn't found, which is why callers check for a positive value before
  // using it.
  return std::regex_search(rest, m, re) ? std::stod(m[1]) : -1;
}

TEST(StatementDocument, PdfLeavesItsSpaceAfterTheAmountsLineBeforeTheRuleAndTheNextInvoice) {
  StatementDocument d;
  d.title = "Zestawienie faktur";
  // The invoices carry nothing but their numbers, which is enough for both to print an amounts
  // line.
  d.sections = {{"Faktury towarowe", {StatementInvoice{"K1"}, StatementInvoice{"K2"}}}};
  const std::string boxes = pdftest::words_with_boxes(statement_pdf(d, "2025-02-01 10:00"));
  // The first "Netto:" on the page belongs to K1, so the distance to K2 spans exactly one gap:
  // 0.95 cm is about 26.9 points, checked to within 1.5.
  const double netto = word_top(boxes, "Netto:");
  const double next = word_top(boxes, "K2");
  ASSERT_GT(netto, 0);
  ASSERT_GT(next, 0);
  // The amounts line advances 0.45 cm, then the rule and 0.5 cm more to the next invoice's line.
  EXPECT_NEAR(next - netto, pdf::cm(0.95), 1.5);
}

}  // namespace
