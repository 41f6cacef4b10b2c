/*
 * Turns text into a QR matrix and paints that matrix with cairo. qr_encode copies libqrencode's
 * result into a QrMatrix, and the painting is done by qr_draw: qr_drawing postpones it in a
 * callback for the page layout, qr_picture runs it on an image surface, and qr_png writes the
 * surface from qr_picture through append_bytes. A failed encoding, rendering or PNG write throws
 * PdfError.
 */
#include "pdf/qr.h"

#include <qrencode.h>

#include <cstring>
#include <memory>

#include "pdf/handles.h"
#include "pdf/pdf_error.h"

namespace pdf {
namespace {

using QrCodePtr = std::unique_ptr<QRcode, FreeWith<QRcode_free>>;

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// One path of every dark run in a row, filled at once so that neighbouring modules show no seams.
void add_modules(cairo_t* cr, const QrMatrix& qr, double origin_x, double origin_y, double module) {
  for (int y = 0; y < qr.size; ++y) {
    for (int x = 0; x < qr.size;) {
      if (!qr.dark(x, y)) {
        ++x;
        continue;
      }
      // x stands on a dark module, and run moves to the first light one or to the row's end. Dark
      // modules at 3, 4 and 5 give one rectangle 3 modules wide, starting at 3.
      int run = x;
      while (run < qr.size && qr.dark(run, y)) ++run;
      cairo_rectangle(cr, origin_x + x * module, origin_y + y * module, (run - x) * module, module);
      x = run;
    }
  }
}

}  // namespace

QrMatrix qr_encode(std::string_view text) {
  QrCodePtr code(QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                                   0, QR_ECLEVEL_M));
  if (!code) throw PdfError("Nie można utworzyć kodu QR");
  QrMatrix qr;
  qr.version = code->version;
  qr.size = code->width;
  qr.modules.resize(static_cast<size_t>(qr.size) * qr.size);
  // libqrencode gives one byte per module whose lowest bit means dark; the other bits describe the
  // module's role and are masked off.
  for (size_t i = 0; i < qr.modules.size(); ++i) qr.modules[i] = code->data[i] & 1;
  return qr;
}

void qr_draw(cairo_t* cr, const QrMatrix& qr, double x, double y, double side) {
  // The quiet zone counts on both sides: 21 modules plus 2 make 23, so a side of 230 gives modules
  // of 10 and a matrix that starts 10 inside the square.
  double module = side / (qr.size + 2 * QR_QUIET_MODULES);
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, x, y, side, side);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  add_modules(cr, qr, x + QR_QUIET_MODULES * module, y + QR_QUIET_MODULES * module, module);
  cairo_fill(cr);
  cairo_restore(cr);
}

Drawing qr_drawing(const QrMatrix& qr, double side, Align align) {
  return Drawing{side, side, [qr, side](cairo_t* cr, double x, double y) { qr_draw(cr, qr, x, y, side); }, align};
}

std::shared_ptr<cairo_surface_t> qr_picture(const QrMatrix& qr, int pixels_per_module) {
  int pixels = (qr.size + 2 * QR_QUIET_MODULES) * pixels_per_module;
  std::shared_ptr<cairo_surface_t> surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixels, pixels),
                                           cairo_surface_destroy);
  CairoPtr cr(cairo_create(surface.get()));
  qr_draw(cr.get(), qr, 0, 0, pixels);
  cairo_surface_flush(surface.get());
  // cairo keeps an error on the surface once it has occurred, so one check after the drawing also
  // covers a failed creation.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw PdfError("Nie można utworzyć kodu QR");
  return surface;
}

std::string qr_png(const QrMatrix& qr, int pixels_per_module) {
  std::shared_ptr<cairo_surface_t> surface = qr_picture(qr, pixels_per_module);
  std::string png;
  if (cairo_surface_write_to_png_stream(surface.get(), &append_bytes, &png) != CAIRO_STATUS_SUCCESS)
    throw PdfError("Nie można zapisać kodu QR jako PNG");
  return png;
}

}  // namespace pdf
