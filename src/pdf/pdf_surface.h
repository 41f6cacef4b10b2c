// A PDF being drawn in memory: cairo's PDF surface written into a string, its drawing context
// and the pango context (72 dpi, so sizes are points) that every text of it uses.
#pragma once
#include <string>

#include "pdf/font_maps.h"
#include "pdf/handles.h"

namespace pdf {

class PdfSurface {
 public:
  // Page size in points. With discard set the bytes are thrown away (a pass that only counts pages).
  PdfSurface(double width, double height, bool discard = false);
  PdfSurface(const PdfSurface&) = delete;
  PdfSurface& operator=(const PdfSurface&) = delete;

  cairo_t* cr() const { return cr_.get(); }
  PangoContext* pango() const { return pango_.get(); }
  double width() const { return width_; }
  double height() const { return height_; }

  void show_page();
  // Ends the document and hands over its bytes; the surface cannot be drawn on afterwards.
  std::string finish();

 private:
  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length);

  double width_, height_;
  bool discard_;
  std::string bytes_;
  FontMapLease fonts_;  // outlives the pango context made from it
  SurfacePtr surface_;
  CairoPtr cr_;
  PangoContextPtr pango_;
};

}  // namespace pdf
