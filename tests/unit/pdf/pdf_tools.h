// Reading PDFs back with poppler's command-line tools: text (whole or one page), fonts, pages.
#pragma once
#include <string>

namespace pdftest {

// pdftotext of the document; page 0 means every page.
std::string text_of(const std::string& pdf, int page = 0, bool layout = false);
// pdftotext -bbox output (XHTML with one <word> per word and its coordinates).
std::string words_with_boxes(const std::string& pdf);
std::string fonts_of(const std::string& pdf);
std::string images_of(const std::string& pdf);
int page_count(const std::string& pdf);
// Every font line of pdffonts says "yes" in the embedded column.
bool all_fonts_embedded(const std::string& pdf);
// Number of times needle occurs in haystack.
int occurrences(const std::string& haystack, const std::string& needle);

}  // namespace pdftest
