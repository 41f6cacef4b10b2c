/*
 * Writes the filtered list to one sheet: title and facts at the top, a blank row, the headers in
 * row 5 and the data from row 6, counted from zero. The row number runs on from the data into the
 * totals, so these follow the last row directly. The formats belong to the book, which has to stay
 * open until every cell is written and finish() turns it into bytes.
 */
#include "reports/list_totals.h"
#include "reports/simplified_print.h"
#include "reports/xlsx_book.h"

namespace reports {

namespace {

constexpr int COLUMNS = 5;

// Columns B to E of a row that uses column A only still carry the row format.
void fill_blanks(lxw_worksheet* sheet, int row, int from_col, lxw_format* format) {
  for (int col = from_col; col < COLUMNS; ++col) worksheet_write_blank(sheet, row, col, format);
}

}  // namespace

std::string simplified_print_xlsx(const SimplifiedPrint& print) {
  const FilterSet& set = *print.set;
  XlsxBook book;
  lxw_worksheet* sheet = book.add_sheet("Wydruk uproszczony");
  lxw_format* plain = book.cell_format(false, 0);
  lxw_format* title = book.cell_format(true, 14);
  lxw_format* bold = book.cell_format(true, 0);
  lxw_format* amount = book.amount_format(false);
  lxw_format* total = book.amount_format(true);
  lxw_format* date = book.date_format();

  const double widths[COLUMNS] = {45, 14, 22, 14, 18};
  for (int col = 0; col < COLUMNS; ++col) worksheet_set_column(sheet, col, col, widths[col], nullptr);

  write_text(sheet, 0, 0, set.print_title, title);
  fill_blanks(sheet, 0, 1, plain);
  write_text(sheet, 1, 0, "Data wygenerowania: " + print.now, plain);
  write_text(sheet, 2, 0, "Filtry: " + (print.summary.empty() ? std::string("Brak") : print.summary), plain);
  write_text(sheet, 3, 0, "Liczba rekordów: " + std::to_string(print.rows->size()), plain);
  // Rows 1 to 3 have their text in column A, so their blanks start at B; row 4 is the spacer and
  // is blank from A on.
  for (int row = 1; row <= 4; ++row) fill_blanks(sheet, row, row == 4 ? 0 : 1, plain);

  // The first header depends on the filter set and is written separately, so its slot is null and
  // the loop below must start at 1.
  const char* headers[COLUMNS] = {nullptr, "Data faktury", "Nr faktury", "Kwota brutto", "Termin płatności"};
  write_text(sheet, 5, 0, set.first_header, bold);
  for (int col = 1; col < COLUMNS; ++col) write_text(sheet, 5, col, headers[col], bold);

  int row = 6;
  for (const FilteredRow& r : *print.rows) {
    write_text(sheet, row, 0, counterparty_text(set, r), plain);
    write_date(sheet, row, 1, r.issue_date, date, plain);
    write_text(sheet, row, 2, r.invoice_number, plain);
    // The cell uses the same decimal conversion as gross_totals, so the column and the total below
    // it are built from identical values.
    write_amount(sheet, row, 3, gross_decimal(r), amount);
    write_date(sheet, row, 4, r.due_date, date, plain);
    ++row;
  }
  // The list ends with its total (one per currency).
  const std::vector<CurrencyTotal> totals = gross_totals(*print.rows);
  for (const CurrencyTotal& t : totals) {
    write_text(sheet, row, 0, total_label(t, totals.size()), bold);
    // The blanks go in first because they also cover column D; written after the amount, they
    // would replace it.
    fill_blanks(sheet, row, 1, plain);
    write_amount(sheet, row, 3, t.amount, total);
    ++row;
  }
  return book.finish();
}

}  // namespace reports
