/*
 * Encodes texts as QR matrices and checks them by version and size, by sample modules of the
 * finder patterns, and by reading rendered pixels back. The vector drawing and the PNG both end in
 * expect_matches, which compares the centre of each module, quiet zone included, with the matrix.
 * It needs a Cairo image surface with 32-bit pixels whose side is the matrix plus its quiet zones,
 * times a whole number of pixels per module.
 */
#include "pdf/qr.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pdf/handles.h"
#include "pdf/pdf_error.h"

namespace {

using namespace pdf;

// Byte-mode capacities at level M: the version says the level too (L would need fewer, Q more).
TEST(Qr, PicksTheSmallestVersionAtLevelM) {
  struct Case {
    size_t length;
    int version;
  };
  // The lengths sit on the capacity edges: 14 bytes still fit version 1 and 15 need version 2,
  // just as 106 fit version 6 and 107 need version 7.
  for (Case c : {Case{14, 1}, Case{15, 2}, Case{84, 5}, Case{90, 6}, Case{106, 6}, Case{107, 7}, Case{213, 10}}) {
    QrMatrix qr = qr_encode(std::string(c.length, 'a'));
    EXPECT_EQ(qr.version, c.version) << c.length;
    // The side starts at 21 modules and grows by four with each version, so version 10 gives 57.
    EXPECT_EQ(qr.size, 17 + 4 * c.version) << c.length;
    EXPECT_EQ(qr.modules.size(), static_cast<size_t>(qr.size * qr.size));
  }
  // Digits only would fit version 1 in numeric mode; 8-bit mode keeps the text as bytes.
  EXPECT_EQ(qr_encode(std::string(20, '7')).version, 2);
  // Even version 40 at the weakest level holds fewer than 3000 bytes, so no version can take this
  // text.
  EXPECT_THROW(qr_encode(std::string(3000, 'a')), PdfError);
}

TEST(Qr, MatrixHasTheFinderPatterns) {
  QrMatrix qr = qr_encode("https://qr-test.ksef.mf.gov.pl/invoice/1111111111/01-02-2026/abc");
  // Three corners carry a finder pattern; the bottom right one has none and is left out.
  for (auto [ox, oy] : {std::pair{0, 0}, std::pair{qr.size - 7, 0}, std::pair{0, qr.size - 7}}) {
    for (int i = 0; i < 7; ++i) {
      EXPECT_TRUE(qr.dark(ox + i, oy)) << ox << "," << oy;
      EXPECT_TRUE(qr.dark(ox, oy + i));
    }
    EXPECT_FALSE(qr.dark(ox + 1, oy + 1));
    EXPECT_TRUE(qr.dark(ox + 3, oy + 3));
  }
}

// Samples the centre of every module (and of the quiet zone) of a rendering.
void expect_matches(const QrMatrix& qr, cairo_surface_t* image, int pixels_per_module) {
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  int stride = cairo_image_surface_get_stride(image);
  int side = qr.size + 2 * QR_QUIET_MODULES;
  ASSERT_EQ(cairo_image_surface_get_width(image), side * pixels_per_module);
  int mismatches = 0;
  for (int my = 0; my < side; ++my) {
    for (int mx = 0; mx < side; ++mx) {
      // Sampling the middle keeps clear of module edges: at 6 pixels per module, module 2 is read
      // at pixel 15.
      int px = mx * pixels_per_module + pixels_per_module / 2, py = my * pixels_per_module + pixels_per_module / 2;
      uint32_t pixel;
      // The copy avoids reading the byte buffer through a pointer of another type. The low byte is
      // the blue channel, enough to tell black from white.
      std::memcpy(&pixel, data + py * stride + px * 4, 4);
      bool drawn_dark = (pixel & 0xFF) < 128;
      int x = mx - QR_QUIET_MODULES, y = my - QR_QUIET_MODULES;
      // The range checks come first, so dark is not asked about quiet-zone positions, whose
      // coordinates are negative or past the size.
      bool want_dark = x >= 0 && y >= 0 && x < qr.size && y < qr.size && qr.dark(x, y);
      if (drawn_dark != want_dark) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(Qr, VectorDrawingMatchesTheMatrixWithAQuietZone) {
  QrMatrix qr = qr_encode("https://qr-test.ksef.mf.gov.pl/invoice/9999999999/15-02-2026/X-wQflQVyRs1fImlI");
  // The 2 stands for one quiet module on each side; the width check in expect_matches fails if
  // QR_QUIET_MODULES differs.
  int ppm = 6, side = (qr.size + 2) * ppm;
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side));
  CairoPtr cr(cairo_create(surface.get()));
  cairo_set_source_rgb(cr.get(), 0, 0, 0);  // a dark page: the quiet zone must still come out white
  cairo_paint(cr.get());
  qr_draw(cr.get(), qr, 0, 0, side);
  expect_matches(qr, surface.get(), ppm);
}

TEST(Qr, PngHasFourPixelsPerModuleAndMatchesTheMatrix) {
  QrMatrix qr = qr_encode("https://example.test/verify?id=42");
  std::string png = qr_png(qr);
  ASSERT_EQ(png.substr(1, 3), "PNG");
  struct Reader {
    std::string_view rest;
  } reader{png};
  // Cairo takes a plain C callback, so the lambda captures nothing and gets its position through
  // the closure. The view owns no bytes: png has to outlive the read.
  auto read = [](void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    if (r->rest.size() < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->rest.data(), length);
    r->rest.remove_prefix(length);
    return CAIRO_STATUS_SUCCESS;
  };
  SurfacePtr image(cairo_image_surface_create_from_png_stream(read, &reader));
  ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_height(image.get()), (qr.size + 2) * 4);
  expect_matches(qr, image.get(), 4);
}

}  // namespace
