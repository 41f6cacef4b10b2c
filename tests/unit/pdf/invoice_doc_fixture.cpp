/*
 * Takes invoice XML through the public PDF answer and hands tests the result as bytes, as squeezed
 * text or as a picture. Only the picture helper here leaves a lasting file, in the artifacts
 * folder beside the test binary.
 */
#include "invoice_doc_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "pdf/invoice_pdf.h"
#include "pdf_tools.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace pdftest {

std::vector<std::filesystem::path> official_samples() {
  std::vector<std::filesystem::path> out;
  auto dir = testsupport::shared_dir() / "fixtures" / "fa3";
  // Without this check the iterator below would throw; an empty list lets callers skip.
  if (!std::filesystem::is_directory(dir)) return out;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".xml") out.push_back(entry.path());
  // Directory order is unspecified, so sorting keeps runs alike.
  std::sort(out.begin(), out.end());
  return out;
}

std::string invoice_fixture(const std::string& name) {
  return testsupport::read_file(testsupport::fixtures_dir() / "pdf" / name);
}

std::string invoice_pdf(const std::string& xml, const std::string& ksef_number, bool technical) {
  pdf::PdfResponse r = pdf::xml_to_pdf_response(xml, ksef_number, technical);
  // EXPECT does not stop the test: after a failure the caller still receives the error body.
  EXPECT_EQ(r.status, 200) << r.body;
  return r.body;
}

std::string squeezed(const std::string& text) {
  std::string out;
  // Unsigned, because isspace is undefined for the negative values that UTF-8 bytes can have as
  // plain char.
  for (unsigned char ch : text)
    if (!std::isspace(ch)) out += static_cast<char>(ch);
  return out;
}

std::string squeezed_text(const std::string& pdf) { return squeezed(text_of(pdf)); }

void save_first_page_png(const std::string& pdf, const std::string& name) {
  auto dir = testsupport::binary_dir() / "artifacts" / "invoice_pdf";
  std::filesystem::create_directories(dir);
  testsupport::TempDir tmp;
  testsupport::write_file(tmp / "doc.pdf", pdf);
  std::string command = "pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + (tmp / "doc.pdf").string() + "' '" +
                        (dir / name).string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace pdftest
