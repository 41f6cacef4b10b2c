#include "reports/statement_document.h"
#include "reports/xlsx_book.h"

namespace reports {

std::string statement_xlsx(const StatementDocument& doc, const std::string& now) {
  XlsxBook book;
  lxw_worksheet* sheet = book.add_sheet("Zestawienie faktur");
  lxw_format* plain = book.cell_format(false, 0);
  lxw_format* title = book.cell_format(true, 14);
  lxw_format* heading = book.cell_format(true, 12);
  lxw_format* bold = book.cell_format(true, 0);
  lxw_format* amount = book.amount_format(false);
  lxw_format* total = book.amount_format(true);
  lxw_format* date = book.date_format();
  const double widths[] = {38, 20, 12, 28, 12, 12, 14};
  for (int col = 0; col < 7; ++col) worksheet_set_column(sheet, col, col, widths[col], nullptr);

  write_text(sheet, 0, 0, doc.title + " od dnia " + doc.date_from + " do dnia " + doc.date_to, title);
  write_text(sheet, 1, 0, "Data wydruku: " + now, plain);
  int row = 3;
  const char* headers[] = {"KSeF", "Nr FV", "Data FV", "Sprzedawca", "Netto", "VAT", "Brutto"};
  for (const StatementSection& section : doc.sections) {
    write_text(sheet, row++, 0, section.heading, heading);
    for (int col = 0; col < 7; ++col) write_text(sheet, row, col, headers[col], plain);
    ++row;
    if (section.invoices.empty()) write_text(sheet, row++, 0, "Brak faktur w tej sekcji", plain);
    for (const StatementInvoice& inv : section.invoices) {
      write_text(sheet, row, 0, inv.ksef, plain);
      write_text(sheet, row, 1, inv.nr, plain);
      write_date(sheet, row, 2, inv.date, date, plain);
      write_text(sheet, row, 3, inv.seller, plain);
      write_amount(sheet, row, 4, inv.netto, amount);
      write_amount(sheet, row, 5, inv.vat, amount);
      write_amount(sheet, row, 6, inv.brutto, amount);
      ++row;
    }
    // Each section ends with its total (one per currency).
    const std::vector<SectionTotal> totals = section_totals(section);
    for (const SectionTotal& t : totals) {
      write_text(sheet, row, 0, totals.size() > 1 ? "Razem " + t.currency : "Razem", bold);
      write_amount(sheet, row, 4, t.netto, total);
      write_amount(sheet, row, 5, t.vat, total);
      write_amount(sheet, row, 6, t.brutto, total);
      ++row;
    }
    ++row;
  }
  return book.finish();
}

}  // namespace reports
