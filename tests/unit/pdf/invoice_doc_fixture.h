// Helpers of the invoice-document tests: the official samples, rendering through the public
// answer, and text read back with white space removed (table cells wrap where they like).
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace pdftest {

// The official FA(3) samples in the shared folder, sorted; empty when the folder is absent.
std::vector<std::filesystem::path> official_samples();
std::string invoice_fixture(const std::string& name);  // tests/fixtures/pdf/<name>

// The PDF of xml_to_pdf_response; fails the test when the answer is not 200.
std::string invoice_pdf(const std::string& xml, const std::string& ksef_number = "", bool technical = false);

// The text without any white space.
std::string squeezed(const std::string& text);
// The PDF's text, every page, without white space.
std::string squeezed_text(const std::string& pdf);

// Writes a PNG of the first page next to the test binary, for a person to look at.
void save_first_page_png(const std::string& pdf, const std::string& name);

}  // namespace pdftest
