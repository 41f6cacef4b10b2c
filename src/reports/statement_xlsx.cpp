/*
 * Writes the sections one under another on a single sheet, with one row number running through
 * them. Each has a heading, a header row, then its invoices or a notice, and ends with an empty
 * row. Amounts are written as text with two decimals.
 */
#include "core/decimal.h"
#include "reports/statement_document.h"
#include "reports/xlsx_book.h"

namespace reports {

std::string statement_xlsx(const StatementDocument& doc, const std::string& now) {
  XlsxBook book;
  lxw_worksheet* sheet = book.add_sheet("Zestawienie faktur");
  lxw_format* plain = book.cell_format(false, 0);
  lxw_format* title = book.cell_format(true, 14);
  lxw_format* heading = book.cell_format(true, 12);
  const double widths[] = {38, 20, 12, 28, 12, 12, 14};
  for (int col = 0; col < 7; ++col) worksheet_set_column(sheet, col, col, widths[col], nullptr);

  write_text(sheet, 0, 0, doc.title + " od dnia " + doc.date_from + " do dnia " + doc.date_to, title);
  write_text(sheet, 1, 0, "Data wydruku: " + now, plain);
  // Rows count from zero, so row 2 stays empty above the first section.
  int row = 3;
  const char* headers[] = {"KSeF", "Nr FV", "Data FV", "Sprzedawca", "Netto", "VAT", "Brutto"};
  for (const StatementSection& section : doc.sections) {
    // An empty first section uses rows 3 to 5 and leaves row 6 free, so the next heading lands in
    // row 7.
    write_text(sheet, row++, 0, section.heading, heading);
    for (int col = 0; col < 7; ++col) write_text(sheet, row, col, headers[col], plain);
    ++row;
    if (section.invoices.empty()) write_text(sheet, row++, 0, "Brak faktur w tej sekcji", plain);
    for (const StatementInvoice& inv : section.invoices) {
      // The order must match the headers and the column widths, seven of each.
      const std::string cells[] = {inv.ksef, inv.nr, inv.date, inv.seller, inv.netto.to_fixed(2),
                                   inv.vat.to_fixed(2), inv.brutto.to_fixed(2)};
      for (int col = 0; col < 7; ++col) write_text(sheet, row, col, cells[col], plain);
      ++row;
    }
    ++row;
  }
  return book.finish();
}

}  // namespace reports
