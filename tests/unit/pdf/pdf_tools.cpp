/*
 * Writes a PDF to a temporary file, runs a poppler tool on it through the shell and returns or
 * parses what the tool prints. The public functions go through run_on, which calls run. Errors are
 * not thrown: they show up as unexpected text, a page count of -1 or false.
 */
#include "pdf_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "support/temp_dir.h"

namespace pdftest {
namespace {

// The exit status isn't looked at, and the pipe is closed by its deleter on every return.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return "";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
  return out;
}

// Runs the tool on the PDF written to a temporary file; the command gets the file name appended.
std::string run_on(const std::string& pdf, const std::string& command, const std::string& after = "") {
  // dir stays in scope until run has read all the output, so the file outlasts the tool.
  testsupport::TempDir dir;
  auto path = dir / "doc.pdf";
  testsupport::write_file(path, pdf);
  // Error messages are merged into the result, so a failed check that prints it shows them.
  return run(command + " '" + path.string() + "' " + after + " 2>&1");
}

}  // namespace

std::string text_of(const std::string& pdf, int page, bool layout) {
  std::string command = "pdftotext -enc UTF-8";
  if (layout) command += " -layout";
  if (page > 0) command += " -f " + std::to_string(page) + " -l " + std::to_string(page);
  // The dash sends the text to standard output instead of a file.
  return run_on(pdf, command, "-");
}

std::string words_with_boxes(const std::string& pdf) { return run_on(pdf, "pdftotext -bbox -enc UTF-8", "-"); }
std::string fonts_of(const std::string& pdf) { return run_on(pdf, "pdffonts"); }
std::string images_of(const std::string& pdf) { return run_on(pdf, "pdfimages -list"); }

int page_count(const std::string& pdf) {
  std::istringstream info(run_on(pdf, "pdfinfo"));
  std::string line;
  while (std::getline(info, line))
    if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
  return -1;
}

bool all_fonts_embedded(const std::string& pdf) {
  std::istringstream fonts(fonts_of(pdf));
  std::string line;
  int seen = 0;
  for (int i = 0; std::getline(fonts, line); ++i) {
    if (i < 2 || line.empty()) continue;  // the two heading lines
    // Columns: name type encoding emb sub uni object ID; the type may hold a space ("CID TrueType").
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    // Counted from the end, because a type of two words shifts the columns before it; emb is fifth
    // from last.
    if (w.size() < 6 || w[w.size() - 5] != "yes") return false;
    ++seen;
  }
  // No font lines at all, as after a failed run, counts as false.
  return seen > 0;
}

int occurrences(const std::string& haystack, const std::string& needle) {
  int n = 0;
  // Moves on by the needle's length, so matches don't overlap; the needle must not be empty.
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size())) ++n;
  return n;
}

}  // namespace pdftest
