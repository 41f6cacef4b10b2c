// The KSeF block: the verification link printed and carried by the QR image, the sending
// date taken from the KSeF number, and nothing of it for an invoice without a number.
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "invoice_doc_fixture.h"
#include "pdf/invoice_pdf.h"
#include "pdf/qr.h"
#include "pdf_tools.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace {

using pdftest::squeezed;

// What the first sample must give under the host the first test sets. The date in the path is
// written day-month-year, unlike the one in the KSeF number below.
const char* EXPECTED_LINK =
    "https://qr-test.ksef.mf.gov.pl/invoice/9999999999/15-02-2026/X-wQflQVyRs1fImlI-xDPnWk1V37hys4O1lkx9iJbSA";
// The middle piece, 20260215, is where the expected sending date 2026-02-15 comes from.
const char* KSEF_NUMBER = "9999999999-20260215-ABCDEF123456-7F";

// Gives an empty text when the sample is absent, which the tests turn into a skip.
std::string sample_1() {
  auto path = testsupport::shared_dir() / "fixtures" / "fa3" / "FA_3_Przyklad_1.xml";
  return std::filesystem::exists(path) ? testsupport::read_file(path) : "";
}

// The first image of the PDF, extracted as PNG and read back as ARGB pixels.
struct Picture {
  int width = 0, height = 0;
  // Stored row by row without padding, so pixel (x, y) sits at y * width + x.
  std::vector<uint32_t> pixels;
  // Looks at the lowest byte alone, which is blue in this format; one channel is enough to tell
  // black from white.
  bool dark(int x, int y) const { return (pixels[y * width + x] & 0xFF) < 128; }
};

// Extracts the images with pdfimages, loads the first and repaints it on an RGB24 surface, so that
// a pixel is a 32-bit value whatever format the PNG had.
Picture first_image(const std::string& pdf) {
  testsupport::TempDir dir;
  testsupport::write_file(dir / "doc.pdf", pdf);
  std::string command = "pdfimages -png '" + (dir / "doc.pdf").string() + "' '" + (dir / "img").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  cairo_surface_t* png = cairo_image_surface_create_from_png((dir / "img-000.png").string().c_str());
  cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cairo_image_surface_get_width(png),
                                                     cairo_image_surface_get_height(png));
  cairo_t* cr = cairo_create(argb);
  cairo_set_source_surface(cr, png, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Cairo needs pending drawing flushed before the pixel memory is read directly.
  cairo_surface_flush(argb);
  Picture p;
  p.width = cairo_image_surface_get_width(argb);
  p.height = cairo_image_surface_get_height(argb);
  // Rows may be padded in memory, so row offsets must use the stride and not 4 * width.
  int stride = cairo_image_surface_get_stride(argb);
  const unsigned char* data = cairo_image_surface_get_data(argb);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) p.pixels.push_back(*reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x));
  // Only now may the surface go: the data pointer used by the loop above belongs to it.
  cairo_surface_destroy(argb);
  cairo_surface_destroy(png);
  return p;
}

// What zbarimg decodes from the PDF's first image (trailing newline removed).
std::string scanned_qr_text(const std::string& pdf) {
  testsupport::TempDir dir;
  testsupport::write_file(dir / "doc.pdf", pdf);
  std::string extract = "pdfimages -png '" + (dir / "doc.pdf").string() + "' '" + (dir / "img").string() + "'";
  EXPECT_EQ(std::system(extract.c_str()), 0);
  // With --raw the decoded text comes without the code type in front, so it can be compared
  // directly with the link.
  std::string command = "zbarimg --quiet --raw '" + (dir / "img-000.png").string() + "'";
  std::string out;
  // If the pipe cannot be opened the text stays empty, and the comparison with the link fails.
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(InvoiceKsefBlock, LinkPrintedAndCarriedByTheQrImageWithTheSendingDate) {
  std::string xml = sample_1();
  if (xml.empty()) GTEST_SKIP() << "no shared samples";
  // Set before rendering, so that the host in the link does not depend on the environment the
  // tests run in.
  testsupport::ScopedEnv host("KSEF_QR_BASE_URL", "https://qr-test.ksef.mf.gov.pl");
  std::string pdf = pdftest::invoice_pdf(xml, KSEF_NUMBER);
  std::string text = pdftest::squeezed_text(pdf);
  for (std::string piece : {std::string("StatusPrzyjetawKSeF"),
                            std::string("NumerKSeF:") + KSEF_NUMBER, std::string("Dataprzesłania") + "doKSeF:2026-02-15",
                            std::string("Status:PrzyjętawKSeF"), std::string("Weryfikacja:") + EXPECTED_LINK,
                            std::string("WygenerowanozTAVIR-KSEF|NumerKSeF:") + KSEF_NUMBER})
    EXPECT_NE(text.find(piece), std::string::npos) << piece;

  // The image holds the link's modules at 4 pixels each, inside a one-module quiet zone.
  pdf::QrMatrix qr = pdf::qr_encode(EXPECTED_LINK);
  Picture image = first_image(pdf);
  // The quiet zone counts on both sides. A code of 41 modules with one quiet module around it
  // would be (41 + 2) * 4 = 172 pixels wide.
  int side = (qr.size + 2 * pdf::QR_QUIET_MODULES) * 4;
  // Both sizes must match before sampling, or the loop below could index outside the pixels.
  ASSERT_EQ(image.width, side);
  ASSERT_EQ(image.height, side);
  // Reads one pixel inside each module, clear of its edges: module (0, 0) is read at pixel (6, 6),
  // past the four quiet pixels. Counting the mismatches gives one failure instead of one per
  // module.
  int wrong = 0;
  for (int y = 0; y < qr.size; ++y)
    for (int x = 0; x < qr.size; ++x) wrong += image.dark((x + 1) * 4 + 2, (y + 1) * 4 + 2) != qr.dark(x, y);
  EXPECT_EQ(wrong, 0);
  // A scanner reads the exact link back from the extracted image.
  EXPECT_EQ(scanned_qr_text(pdf), EXPECTED_LINK);
  // Placed at 2.8 cm: pdfimages -list reports about 4 px per module over 2.8 cm.
  EXPECT_NE(pdftest::images_of(pdf).find(" " + std::to_string(side) + " "), std::string::npos);
}

TEST(InvoiceKsefBlock, WithoutNumberNoQrNoSendingDateAndDashInTheFooter) {
  std::string xml = sample_1();
  if (xml.empty()) GTEST_SKIP() << "no shared samples";
  // A number made only of spaces counts as no number.
  std::string pdf = pdftest::invoice_pdf(xml, "  ");
  std::string text = pdftest::squeezed_text(pdf);
  EXPECT_NE(text.find("StatusBeznumeruKSeF"), std::string::npos);
  EXPECT_NE(text.find("WygenerowanozTAVIR-KSEF|NumerKSeF:-"), std::string::npos);
  for (const char* absent : {"Dataprzesłania", "Weryfikacja", "https://"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  EXPECT_EQ(pdftest::occurrences(pdftest::images_of(pdf), "image"), 0);
}

TEST(InvoiceKsefBlock, VerificationHostIsASettingElseTheOneOfTheKsefEnvironmentInUse) {
  {
    // The explicit setting has to be unset here, since it would win over the API address in these
    // cases.
    testsupport::ScopedEnv unset("KSEF_QR_BASE_URL", nullptr);
    // The host is matched without regard to case, outer spaces or a closing slash. An unset, local
    // or merely similar address, such as a known host with a longer domain after it, falls back to
    // the plain qr host.
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "https://qr.ksef.mf.gov.pl"},
        {"https://api.ksef.mf.gov.pl/v2", "https://qr.ksef.mf.gov.pl"},
        {"https://api-test.ksef.mf.gov.pl/v2", "https://qr-test.ksef.mf.gov.pl"},
        {" HTTPS://API-DEMO.KSEF.MF.GOV.PL/v2/ ", "https://qr-demo.ksef.mf.gov.pl"},
        {"http://127.0.0.1:8999/v2", "https://qr.ksef.mf.gov.pl"},
        {"https://api-test.ksef.mf.gov.pl.example.com/v2", "https://qr.ksef.mf.gov.pl"},
    };
    for (const auto& [api, qr] : cases) {
      testsupport::ScopedEnv env("KSEF_API_URL", api);
      EXPECT_EQ(pdf::ksef_qr_base_url(), qr) << (api ? api : "(unset)");
    }
  }
  testsupport::ScopedEnv api("KSEF_API_URL", "https://api-test.ksef.mf.gov.pl/v2");
  // With both variables set, the explicit host wins over the one derived from the API address.
  testsupport::ScopedEnv host("KSEF_QR_BASE_URL", "https://qr.example.test");
  EXPECT_EQ(pdf::ksef_qr_base_url(), "https://qr.example.test");
}

}  // namespace
