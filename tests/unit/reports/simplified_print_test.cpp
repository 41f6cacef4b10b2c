// The simplified prints read back: the XLSX with openpyxl, the PDF with pdftotext.
#include <gtest/gtest.h>

#include <regex>

#include "pdf/pdf_tools.h"
#include "report_invoices.h"
#include "reports/simplified_print.h"
#include "reports/xlsx_book.h"
#include "xlsx_dump.h"

namespace {

using namespace reports;
using reporttest::cell;

// Fills both seller and buyer, so the same row can be printed through the purchase set or the
// sales set.
FilteredRow row(const std::string& seller, const std::string& nip, const std::string& number, double gross) {
  FilteredRow r;
  r.seller_name = seller;
  r.seller_nip = nip;
  r.buyer_name = "Kupiec";
  r.buyer_nip = "999";
  r.invoice_number = number;
  r.issue_date = "2025-03-10";
  r.due_date = "2025-03-24";
  r.gross_amount = gross;
  return r;
}

TEST(SimplifiedXlsx, SheetHeaderRowsAndCellTypes) {
  // The first row holds texts that a spreadsheet could take for a formula and for a number; the
  // second has a gross of zero, which must still be written.
  const std::vector<FilteredRow> rows = {row("=HYPERLINK(\"http://x\",\"klik\")", "111", "+1", 1234.5),
                                         row("Beta", "222", "FV/2", 0)};
  const auto dump = reporttest::dump_xlsx(
      simplified_print_xlsx({&purchase_filter_set(), &rows, "Płatność: Wszystkie", "2025-04-01 12:30"}));
  ASSERT_EQ(dump["sheets"].size(), 1u);
  const auto& sheet = dump["sheets"][0];
  EXPECT_EQ(sheet["title"], "Wydruk uproszczony");
  // Four heading lines, an empty row 5, the column headers in row 6 and two invoices make eight
  // rows.
  EXPECT_EQ(sheet["max_row"], 8);
  EXPECT_EQ(cell(dump, "A1")["value"], "Wydruk uproszczony - wynik filtrowania faktur");
  EXPECT_TRUE(cell(dump, "A1")["bold"]);
  EXPECT_EQ(cell(dump, "A1")["size"], 14);
  EXPECT_EQ(cell(dump, "A2")["value"], "Data wygenerowania: 2025-04-01 12:30");
  EXPECT_EQ(cell(dump, "A3")["value"], "Filtry: Płatność: Wszystkie");
  EXPECT_EQ(cell(dump, "A4")["value"], "Liczba rekordów: 2");
  EXPECT_EQ(cell(dump, "B1")["value"], nullptr) << "the title occupies column A only";
  const char* headers[] = {"Dostawca + NIP", "Data faktury", "Nr faktury", "Kwota brutto", "Termin płatności"};
  for (int col = 0; col < 5; ++col) {
    // Builds the cell name from the column index: col 2 gives "C6".
    const auto c = cell(dump, std::string(1, char('A' + col)) + "6");
    EXPECT_EQ(c["value"], headers[col]);
    EXPECT_TRUE(c["bold"]);
  }
  // Text from invoices stays text: no formula, no number read into it.
  EXPECT_EQ(cell(dump, "A7")["value"], "=HYPERLINK(\"http://x\",\"klik\") (NIP: 111)");
  // The type is checked next to the value, because a formula could read back with the same text.
  EXPECT_EQ(cell(dump, "A7")["type"], "s");
  EXPECT_EQ(cell(dump, "C7")["value"], "+1");
  EXPECT_EQ(cell(dump, "C7")["type"], "s");
  EXPECT_EQ(cell(dump, "B7")["value"], "2025-03-10");
  EXPECT_EQ(cell(dump, "D7")["value"], 1234.5);
  EXPECT_EQ(cell(dump, "D7")["type"], "n");
  // A zero gross is written as the number 0 and does not leave the cell empty.
  EXPECT_EQ(cell(dump, "D8")["value"], 0);
  EXPECT_EQ(cell(dump, "E8")["value"], "2025-03-24");
  for (const auto& c : sheet["cells"]) {
    EXPECT_EQ(c["vertical"], "center") << c["ref"];
    EXPECT_TRUE(c["wrap"]) << c["ref"];
  }
  // The tolerance allows the width stored in the file to differ from the requested one by less
  // than a character.
  const std::pair<const char*, double> widths[] = {{"A", 45}, {"B", 14}, {"C", 22}, {"D", 14}, {"E", 18}};
  for (const auto& [col, width] : widths) EXPECT_NEAR(sheet["widths"][col].get<double>(), width, 0.8) << col;
}

TEST(SimplifiedXlsx, TextOverTheCellLimitIsCutAndTheRowKept) {
  // With the NIP added after it, the name goes well beyond the 32767 characters a cell can hold.
  const std::string name = std::string(40000, 'x') + "ą";
  const std::vector<FilteredRow> rows = {row(name, "111", "FV/1", 10)};
  const auto dump = reporttest::dump_xlsx(simplified_print_xlsx({&purchase_filter_set(), &rows, "", "2025-04-01 12:30"}));
  const std::string a7 = cell(dump, "A7")["value"];
  // The ellipsis takes the last place: 32766 characters of the text and the mark make exactly
  // 32767.
  EXPECT_EQ(a7, std::string(32766, 'x') + "…");
  EXPECT_EQ(cell(dump, "C7")["value"], "FV/1");
  EXPECT_EQ(cell(dump, "D7")["value"], 10);
  // At the limit nothing is cut; characters are counted, not bytes.
  EXPECT_EQ(cell_text(std::string(32766, 'x') + "ą"), std::string(32766, 'x') + "ą");
  // One character more than the line above, 32768 in all, so the last two give way to the
  // ellipsis.
  EXPECT_EQ(cell_text(std::string(32767, 'x') + "ą"), std::string(32766, 'x') + "…");
}

TEST(SimplifiedXlsx, EmptyResultHasSixRowsAndSalesTexts) {
  const std::vector<FilteredRow> rows;
  const auto dump = reporttest::dump_xlsx(simplified_print_xlsx({&sales_filter_set(), &rows, "", "2025-04-01 12:30"}));
  // The column headers are written even when no row follows, so the sheet ends at row 6.
  EXPECT_EQ(dump["sheets"][0]["max_row"], 6);
  EXPECT_EQ(cell(dump, "A1")["value"], "Wydruk uproszczony - wynik filtrowania faktur sprzedażowych");
  // An empty filter text is printed as "Brak", not as a bare label.
  EXPECT_EQ(cell(dump, "A3")["value"], "Filtry: Brak");
  EXPECT_EQ(cell(dump, "A4")["value"], "Liczba rekordów: 0");
  EXPECT_EQ(cell(dump, "A6")["value"], "Odbiorca + NIP");
}

TEST(SimplifiedPdf, HeaderBlockRowsAndFitting) {
  std::vector<FilteredRow> rows = {row("Alfa", "111", "FV/1", 1234.5)};
  // The name needs more lines than its cell offers, and the invoice number of 29 characters is
  // longer than its column allows.
  rows.push_back(row("Przedsiębiorstwo Handlowo Usługowe Produkcyjne Wielobranżowe Import Eksport Spółka Jawna "
                     "Oddział Regionalny",
                     "1234567890", "NUMER-BARDZO-DLUGI-1234567890", 7));
  // A missing issue date must not disturb the row, whose amount and number are still looked for
  // below.
  rows[1].issue_date = "";
  const std::string pdf =
      simplified_print_pdf({&purchase_filter_set(), &rows, "Płatność: Wszystkie", "2025-04-01 12:30"});
  const std::string text = pdftest::text_of(pdf);
  // The PDF has its own shorter heading "Termin płatn." and writes amounts with two decimals. The
  // long number keeps its first 23 characters, followed by three dots.
  for (const char* expected : {"Wydruk uproszczony - wynik filtrowania faktur", "Data wygenerowania: 2025-04-01 12:30",
                               "Liczba rekordów: 2", "Filtry: Płatność: Wszystkie", "Dostawca + NIP", "Termin płatn.",
                               "Alfa (NIP: 111)", "1234.50", "7.00", "NUMER-BARDZO-DLUGI-1234...", "2025-03-24"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // The invoice number ends in the same digits, so the closing bracket is what ties this search to
  // the name's NIP.
  EXPECT_EQ(text.find("1234567890)"), std::string::npos) << "the third line is cut into the second";
  EXPECT_NE(text.find("...\n"), std::string::npos);
  EXPECT_EQ(pdftest::page_count(pdf), 1);
}

// Left and right edges of the first word of the PDF that starts with this text.
std::pair<double, double> word_edges(const std::string& boxes, const std::string& start) {
  // The two groups capture the left and right edge. The start text goes into the expression as it
  // is, so the caller has to escape special characters, as in "12345678\\.90". The closing tag is
  // not part of the pattern, so a longer word matches too.
  std::smatch m;
  std::regex re("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>" + start);
  // Gives -1 for both edges when no word is found, a value the callers can tell from a place on
  // the page.
  if (!std::regex_search(boxes, m, re)) return {-1, -1};
  return {std::stod(m[1]), std::stod(m[2])};
}

TEST(SimplifiedPdf, ALongInvoiceNumberStopsBeforeTheGrossAmount) {
  // Counted in characters this number is shorter than the one cut to 23 above, but W is so wide
  // that 24 of them overrun the column. It has to be fitted by measured width.
  std::vector<FilteredRow> rows = {row("Alfa", "111", std::string(24, 'W'), 12345678.9)};
  const std::string pdf = simplified_print_pdf({&purchase_filter_set(), &rows, "", "2025-04-01 12:30"});
  const std::string boxes = pdftest::words_with_boxes(pdf);
  auto [number_left, number_right] = word_edges(boxes, "WWW");
  auto [amount_left, amount_right] = word_edges(boxes, "12345678\\.90");
  // Without this check a word that was not found would give -1 as its right edge, and the
  // comparison below would pass.
  ASSERT_GT(number_left, 0) << boxes;
  ASSERT_GT(amount_left, 0) << boxes;
  EXPECT_LT(number_right, amount_left);
  // A cut by width is marked with the single ellipsis character, unlike the three dots of the cut
  // by length.
  EXPECT_NE(pdftest::text_of(pdf).find("W…"), std::string::npos);
}

TEST(SimplifiedPdf, RowsPastTheBottomMarginStartANewPageWithTheColumnHeader) {
  // Eighty rows are too many for one page and fit on two, so the break happens exactly once.
  std::vector<FilteredRow> rows(80, row("Alfa", "111", "FV/1", 1));
  const std::string pdf = simplified_print_pdf({&sales_filter_set(), &rows, "", "2025-04-01 12:30"});
  ASSERT_EQ(pdftest::page_count(pdf), 2);
  // Reads the second page alone; in the text of the whole document the header of the first page
  // would satisfy the search.
  const std::string second = pdftest::text_of(pdf, 2);
  EXPECT_NE(second.find("Odbiorca + NIP"), std::string::npos);
  EXPECT_EQ(second.find("Wydruk uproszczony"), std::string::npos) << "the title block is not repeated";
  EXPECT_NE(pdftest::text_of(pdf, 1).find("Filtry: Brak"), std::string::npos);
}

}  // namespace
