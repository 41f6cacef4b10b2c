// The invoice extract and the filter-date reader of the filtered lists.
#include <gtest/gtest.h>

#include "report_invoices.h"
#include "reports/filter_date.h"
#include "reports/invoice_extract.h"

namespace {

using reporttest::FixtureInvoice;
using reports::extract_filtered_invoice_data;

TEST(FilteredExtract, ReadsPartiesDatesItemsAndAmounts) {
  FixtureInvoice inv;
  // Covers surrounding spaces, an empty name and an ampersand: the spaces are trimmed, the empty
  // name is dropped, and the ampersand comes out escaped in both the list and the joined text.
  inv.items = {"  Śruba M6 ", "", "Klej & taśma"};
  const auto e = extract_filtered_invoice_data(reporttest::fa3_xml(inv));
  EXPECT_EQ(e.invoice_number, "FV/1/2025");
  EXPECT_EQ(e.issue_date, "2025-03-10");
  EXPECT_EQ(e.due_date, "2025-03-24");
  EXPECT_EQ(e.seller_name, "Dostawca A");
  EXPECT_EQ(e.seller_nip, "1111111111");
  EXPECT_EQ(e.buyer_name, "Nabywca B");
  EXPECT_EQ(e.buyer_nip, "2222222222");
  EXPECT_EQ(e.item_names, (std::vector<std::string>{"Śruba M6", "Klej &amp; taśma"}));
  EXPECT_EQ(e.item_names_text, "Śruba M6 | Klej &amp; taśma");
  EXPECT_EQ(e.value_summary, "Netto: 100.00 | VAT: 23.00 | Brutto: 123.00");
  EXPECT_DOUBLE_EQ(e.gross_amount, 123.0);
}

struct AmountCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> amounts;
  // Nothing here leaves the gross out of the invoice, which differs from a gross that is present
  // but unreadable: the first falls back to net plus VAT, the second counts as zero.
  std::optional<std::string> gross;
  const char* summary;
  double gross_amount;
};

TEST(FilteredExtract, AmountSums) {
  // In the first case the nets 100 and 50,5 give 150.50 and the taxes 23 and 4,04 give 27.04, so a
  // decimal comma is read. A space between thousands is not: "1 234,50" counts as zero here, while
  // the statements read "1 000,50" as an amount.
  const AmountCase cases[] = {
      {"several rates add up", {{"P_13_1", "100"}, {"P_14_1", "23"}, {"P_13_2", "50,5"}, {"P_14_2", "4,04"}},
       "177.54", "Netto: 150.50 | VAT: 27.04 | Brutto: 177.54", 177.54},
      {"converted VAT (W) is not added to the currency VAT", {{"P_13_1", "100"}, {"P_14_1", "23"}, {"P_14_1W", "98.5"}},
       "123", "Netto: 100.00 | VAT: 23.00 | Brutto: 123.00", 123},
      {"missing gross is net plus VAT", {{"P_13_1", "100"}, {"P_14_1", "23"}}, std::nullopt,
       "Netto: 100.00 | VAT: 23.00 | Brutto: 123.00", 123},
      {"text that is no number counts as zero", {{"P_13_1", "abc"}, {"P_14_1", "1 234,50"}}, "x",
       "Netto: 0.00 | VAT: 0.00 | Brutto: 0.00", 0},
      {"no net values", {}, "10", "Netto: 0.00 | VAT: 0.00 | Brutto: 10.00", 10},
  };
  for (const AmountCase& c : cases) {
    FixtureInvoice inv;
    inv.amounts = c.amounts;
    inv.gross = c.gross;
    const auto e = extract_filtered_invoice_data(reporttest::fa3_xml(inv));
    EXPECT_EQ(e.value_summary, c.summary) << c.what;
    EXPECT_DOUBLE_EQ(e.gross_amount, c.gross_amount) << c.what;
  }
}

TEST(FilteredExtract, TextThatIsNoInvoiceGivesTheEmptyExtract) {
  // The three texts fail at different depths: nothing to parse, no XML, and a well-formed root
  // element without content. The result is the same empty extract, with no exception.
  for (const char* xml : {"", "not xml", "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"/>"}) {
    const auto e = extract_filtered_invoice_data(xml);
    EXPECT_EQ(e.invoice_number, "") << xml;
    EXPECT_TRUE(e.item_names.empty()) << xml;
    EXPECT_EQ(e.value_summary, "Netto: 0.00 | VAT: 0.00 | Brutto: 0.00") << xml;
    EXPECT_EQ(e.gross_amount, 0) << xml;
  }
}

TEST(FilterDate, AcceptedFormsAndRejects) {
  // A readable date becomes year * 10000 + month * 100 + day, so 7 March 2025 is 20250307 and
  // numbers compare as dates do. The four-digit year tells the order of the parts, and a time
  // after the date is ignored. The day must exist: 29 February passes in 2024 and fails in 2025.
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"2025-03-07", 20250307},   {" 07.03.2025 ", 20250307}, {"7-3-2025", 20250307},
      {"2025.3.7", 20250307},     {"2025/03/07", 20250307},   {"07/03/2025", 20250307},
      {"20250307", 20250307},     {"2025-03-07T10:11:12Z", 20250307}, {"2025-03-07 10:11", 20250307},
      {"2024-02-29", 20240229},   {"2025-02-29", std::nullopt}, {"2026-13-45", std::nullopt},
      {"abc", std::nullopt},      {"", std::nullopt},           {"2025-003-07", std::nullopt},
      {"25-03-07", std::nullopt}, {"2025-03", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(reports::parse_filter_date(text), expected) << text;
}

}  // namespace
