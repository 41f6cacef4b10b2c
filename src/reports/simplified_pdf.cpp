/*
 * Lays out a filtered list as an A4 PDF: a title block, a column header, then the rows, with one y
 * position running down the page. A row's height is known before it is drawn, so a row that would
 * cross the bottom margin starts a new page under a repeated header. Counterparty names wrap, the
 * other texts are cut to their columns, and the surface gives the finished bytes after the last
 * row.
 */
#include "core/clock.h"
#include "core/decimal.h"
#include "pdf/canvas.h"
#include "pdf/pdf_surface.h"
#include "reports/print_fonts.h"
#include "reports/simplified_print.h"

namespace reports {

namespace {

using pdf::cm;

// The step between the lines of a wrapped counterparty; a row's height is this times its line
// count.
constexpr double ROW_LINE = cm(0.42);
constexpr double NUMBER_GAP = cm(0.15);  // between an invoice number and the amount after it

std::string or_dash(const std::string& text) { return text.empty() ? "-" : text; }
// The dash goes in before the cut, so an empty value prints as "-".
std::string shorten(const std::string& text, size_t n) { return pdf::shorten_to_chars(or_dash(text), n); }

struct Fonts {
  pdf::FontSpec bold12, regular9, bold9, regular8;
};

Fonts make_fonts() {
  const std::string& family = simplified_print_family();
  return {{family, 12, true}, {family, 9, false}, {family, 9, true}, {family, 8, false}};
}

// The column header, its rule and the spacing below it; gives the new y.
double draw_header(pdf::PageCanvas& canvas, const Fonts& fonts, const FilterSet& set, double y) {
  canvas.draw_text(cm(2.0), y, set.first_header, fonts.bold9);
  canvas.draw_text(cm(9.2), y, "Data", fonts.bold9);
  canvas.draw_text(cm(11.8), y, "Nr faktury", fonts.bold9);
  canvas.draw_text(cm(15.2), y, "Brutto", fonts.bold9);
  canvas.draw_text(cm(17.6), y, "Termin płatn.", fonts.bold9);
  y += cm(0.3);
  canvas.line(cm(2), y, canvas.page_width() - cm(2), y, {0.5, {}});
  return y + cm(0.4);
}

}  // namespace

std::string local_now_text() { return core::local_time_text("%Y-%m-%d %H:%M"); }

std::string simplified_print_pdf(const SimplifiedPrint& print) {
  // The set and the rows are borrowed through pointers that are not checked here; both must be
  // non-null and stay alive during the call.
  const FilterSet& set = *print.set;
  pdf::PdfSurface surface(pdf::A4_WIDTH, pdf::A4_HEIGHT);
  pdf::PageCanvas canvas(surface);
  const Fonts fonts = make_fonts();
  const double bottom = canvas.page_height() - cm(2);

  double y = cm(2);
  canvas.draw_text(cm(2), y, set.print_title, fonts.bold12);
  y += cm(0.7);
  canvas.draw_text(cm(2), y, "Data wygenerowania: " + print.now, fonts.regular9);
  y += cm(0.5);
  canvas.draw_text(cm(2), y, "Liczba rekordów: " + std::to_string(print.rows->size()), fonts.regular9);
  y += cm(0.5);
  const std::string summary = print.summary.empty() ? std::string("Brak") : print.summary;
  canvas.draw_text(cm(2), y, "Filtry: " + pdf::shorten_to_chars(summary, 140), fonts.regular9);
  y += cm(0.8);
  y = draw_header(canvas, fonts, set, y);

  for (const FilteredRow& row : *print.rows) {
    // At most two lines of 6.9 cm: starting at 2 cm they end at 8.9 cm, which leaves 0.3 cm before
    // the date column.
    std::vector<std::string> lines = canvas.wrap_to_width(counterparty_text(set, row), fonts.regular8, cm(6.9), 2);
    // Without this dash a counterparty that wraps to nothing would give the row almost no height,
    // and the next row would print over it.
    if (lines.empty()) lines.push_back("-");
    const double height = ROW_LINE * static_cast<double>(lines.size());
    // Two lines need 0.84 cm, so on a 29.7 cm page such a row moves to a new page once y is past
    // 26.86 cm.
    if (y + height > bottom) {
      canvas.new_page();
      y = draw_header(canvas, fonts, set, cm(2));
    }
    for (size_t i = 0; i < lines.size(); ++i) canvas.draw_text(cm(2), y + ROW_LINE * i, lines[i], fonts.regular8);
    canvas.draw_text(cm(9.2), y, shorten(row.issue_date, 12), fonts.regular8);
    // The number ends where the gross amount (right-aligned at 17.2 cm) leaves room, never over it.
    const std::string gross = core::format_fixed(row.gross_amount, 2);
    // The column offers 17.2 - 11.8 = 5.4 cm; an amount 1.5 cm wide leaves 5.4 - 1.5 - 0.15 = 3.75
    // cm for the number.
    const double number_room = cm(17.2) - canvas.text_width(gross, fonts.regular8) - NUMBER_GAP - cm(11.8);
    canvas.draw_text(cm(11.8), y, canvas.trim_to_width(shorten(row.invoice_number, 24), fonts.regular8, number_room, "…"),
                     fonts.regular8);
    canvas.draw_text(cm(17.2), y, gross, fonts.regular8, pdf::Align::right);
    canvas.draw_text(cm(17.6), y, shorten(row.due_date, 12), fonts.regular8);
    y += height + cm(0.08);
  }
  return surface.finish();
}

}  // namespace reports
