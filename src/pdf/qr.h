// QR codes: the module matrix made by libqrencode (level M, smallest version that holds the
// text, 8-bit mode), drawn as vector squares or rendered as a PNG, always with a quiet zone.
#pragma once
#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/blocks.h"

namespace pdf {

struct QrMatrix {
  int version = 0;
  int size = 0;                // modules per side, without the quiet zone
  std::vector<bool> modules;   // row by row; true is dark
  bool dark(int x, int y) const { return modules[static_cast<size_t>(y) * size + x]; }
};

inline constexpr int QR_QUIET_MODULES = 1;

// Throws PdfError when the text is too long for any QR version.
QrMatrix qr_encode(std::string_view text);

// Fills the square (x, y, side) white and draws the dark modules in black, the matrix inset
// by the quiet zone.
void qr_draw(cairo_t* cr, const QrMatrix& qr, double x, double y, double side);
// The square as a flowing-layout item.
Drawing qr_drawing(const QrMatrix& qr, double side, Align align = Align::left);
// The pixels, pixels_per_module per module, quiet zone included: what an Image shows as it is,
// without a round trip through PNG bytes.
std::shared_ptr<cairo_surface_t> qr_picture(const QrMatrix& qr, int pixels_per_module = 4);
// The same pixels as PNG bytes.
std::string qr_png(const QrMatrix& qr, int pixels_per_module = 4);

}  // namespace pdf
