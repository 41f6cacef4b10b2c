/*
 * Sets up a cairo PDF surface that streams into a string, together with a pango context tuned for
 * measuring in points. Cairo hands its output to write, and finish must come last because it
 * flushes what remains before the bytes are handed over.
 */
#include "pdf/pdf_surface.h"

#include <cairo-pdf.h>

#include "pdf/fonts.h"
#include "pdf/pdf_error.h"

namespace pdf {
namespace {

// Cairo records failures in the object instead of throwing, so its status is turned into an
// exception here.
void check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS) throw PdfError(std::string("Błąd biblioteki cairo: ") + cairo_status_to_string(status));
}

}  // namespace

PdfSurface::PdfSurface(double width, double height, bool discard) : width_(width), height_(height), discard_(discard) {
  // Cairo keeps this pointer for its write calls, so the object must stay at its address.
  surface_.reset(cairo_pdf_surface_create_for_stream(&PdfSurface::write, this, width, height));
  check(cairo_surface_status(surface_.get()));
  cr_.reset(cairo_create(surface_.get()));
  check(cairo_status(cr_.get()));
  pango_.reset(pango_font_map_create_context(fonts_.map()));
  pango_cairo_update_context(cr_.get(), pango_.get());
  pango_cairo_context_set_resolution(pango_.get(), 72);
  // Unhinted metrics: what is measured is what the PDF shows at any zoom.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(pango_.get(), options);
  cairo_font_options_destroy(options);
  // Glyphs at their exact places: rounding each to a whole point spreads small (shrunk) text apart.
  pango_context_set_round_glyph_positions(pango_.get(), FALSE);
}

void PdfSurface::show_page() {
  cairo_show_page(cr_.get());
  check(cairo_status(cr_.get()));
}

std::string PdfSurface::finish() {
  cairo_surface_finish(surface_.get());
  check(cairo_surface_status(surface_.get()));
  return std::move(bytes_);
}

cairo_status_t PdfSurface::write(void* closure, const unsigned char* data, unsigned int length) {
  auto* self = static_cast<PdfSurface*>(closure);
  // Reports success even when discarding, so the counting run proceeds normally.
  if (!self->discard_) self->bytes_.append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace pdf
