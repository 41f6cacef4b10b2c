/*
 * Prints the statement on A4 pages with a pen that carries the canvas, the font family, the print
 * time and the y position. Each invoice is a block of four text lines and a rule, and a page break
 * is considered only after a whole block. The sections follow one another on the same page when
 * there is room.
 */
#include "core/decimal.h"
#include "pdf/canvas.h"
#include "pdf/pdf_surface.h"
#include "reports/print_fonts.h"
#include "reports/statement_document.h"

namespace reports {

namespace {

using pdf::cm;

// The first n characters (not bytes) of a UTF-8 text.
std::string first_chars(const std::string& text, size_t n) {
  // i counts bytes and count counts characters; the inner loop skips the continuation bytes
  // (10xxxxxx), so the cut never splits a character. Two characters of "żółw" take four bytes.
  size_t i = 0, count = 0;
  while (i < text.size() && count < n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    ++count;
  }
  return text.substr(0, i);
}

// Holds a reference to the canvas, which must outlive it. The drawing code moves y down after each
// text, and new_page sets it back to the top margin.
struct Pen {
  pdf::PageCanvas& canvas;
  std::string family;
  std::string now;
  double y = cm(2);

  pdf::FontSpec font(double size, bool bold) const { return {family, size, bold}; }
  void page_header() {
    canvas.draw_text(canvas.page_width() - cm(2), cm(1), "Data wydruku: " + now, font(10, false), pdf::Align::right);
  }
  void new_page() {
    canvas.new_page();
    page_header();
    y = cm(2);
  }
};

}  // namespace

std::string statement_pdf(const StatementDocument& doc, const std::string& now) {
  pdf::PdfSurface surface(pdf::A4_WIDTH, pdf::A4_HEIGHT);
  pdf::PageCanvas canvas(surface);
  Pen pen{canvas, statement_family(), now};
  const double left = cm(2), indent = cm(2.5), right = canvas.page_width() - cm(2);
  // The first page is already there, so only its header line is drawn; calling new_page here would
  // leave a page behind.
  pen.page_header();
  canvas.draw_text(left, pen.y, doc.title, pen.font(16, true));
  pen.y += cm(0.8);
  canvas.draw_text(left, pen.y, "od dnia " + doc.date_from + " do dnia " + doc.date_to, pen.font(12, false));
  pen.y += cm(1.0);
  for (const StatementSection& section : doc.sections) {
    canvas.draw_text(left, pen.y, section.heading, pen.font(14, true));
    pen.y += cm(0.7);
    if (section.invoices.empty()) {
      canvas.draw_text(left, pen.y, "Brak faktur w tej sekcji.", pen.font(11, false));
      pen.y += cm(0.8);
      // The 0.8 cm above already separates an empty section from the next, so the closing gap is
      // skipped.
      continue;
    }
    for (const StatementInvoice& inv : section.invoices) {
      canvas.draw_text(left, pen.y, "KSeF: " + inv.ksef, pen.font(11, true));
      pen.y += cm(0.45);
      canvas.draw_text(indent, pen.y, "Nr FV: " + inv.nr + "   Data FV: " + inv.date, pen.font(10, false));
      pen.y += cm(0.4);
      canvas.draw_text(indent, pen.y, "Sprzedawca: " + first_chars(inv.seller, 70), pen.font(10, false));
      pen.y += cm(0.4);
      canvas.draw_text(indent, pen.y,
                       "Netto: " + inv.netto.to_fixed(2) + "   VAT: " + inv.vat.to_fixed(2) +
                           "   Brutto: " + inv.brutto.to_fixed(2),
                       pen.font(10, false));
      pen.y += cm(0.45);
      canvas.line(left, pen.y + cm(0.1), right, pen.y + cm(0.1), {0.5, {}});
      pen.y += cm(0.5);
      // A block moves y by 0.45 + 0.4 + 0.4 + 0.45 + 0.5 = 2.2 cm, so the 3 cm required here leave
      // room for one more block directly below.
      if (pen.y > canvas.page_height() - cm(3)) pen.new_page();
    }
    pen.y += cm(0.5);
  }
  return surface.finish();
}

}  // namespace reports
