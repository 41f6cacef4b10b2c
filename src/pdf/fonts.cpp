/*
 * Walks a list of font file pairs, registers the first one present on disk with fontconfig and
 * hands back the family name read from that same file. default_font() does this once and keeps
 * either the choice or the error text, so callers on several threads share one outcome.
 */
#include "pdf/fonts.h"

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "pdf/handles.h"
#include "pdf/pdf_error.h"

namespace pdf {
namespace {

using PatternPtr = std::unique_ptr<FcPattern, FreeWith<FcPatternDestroy>>;

bool exists(const std::string& path) {
  // The error_code overload makes a missing directory or unreadable path count as absent instead
  // of throwing.
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The family name fontconfig reads from the file itself, which is what pango matches on.
std::string family_of(const std::string& path) {
  int count = 0;
  PatternPtr pattern(FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &count));
  FcChar8* family = nullptr;
  if (!pattern || FcPatternGetString(pattern.get(), FC_FAMILY, 0, &family) != FcResultMatch || !family)
    throw PdfError("Nie można odczytać czcionki: " + path);
  // The string belongs to the pattern, so it is copied into the result before the pattern is
  // freed.
  return reinterpret_cast<const char*>(family);
}

void register_file(const std::string& path) {
  if (!FcInit() || !FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())))
    throw PdfError("Nie można załadować czcionki: " + path);
}

}  // namespace

std::vector<FontFiles> default_font_candidates() {
  return {
      {"C:/Windows/Fonts/segoeui.ttf", "C:/Windows/Fonts/segoeuib.ttf"},
      {"C:/Windows/Fonts/calibri.ttf", "C:/Windows/Fonts/calibrib.ttf"},
      {"C:/Windows/Fonts/arial.ttf", "C:/Windows/Fonts/arialbd.ttf"},
      {"C:/Windows/Fonts/DejaVuSans.ttf", "C:/Windows/Fonts/DejaVuSans-Bold.ttf"},
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
  };
}

FontChoice choose_font(const std::vector<FontFiles>& candidates) {
  for (const FontFiles& files : candidates) {
    if (!exists(files.regular)) continue;
    FontChoice choice;
    // Reading the family first means an unreadable file throws before anything is registered. It
    // also ends the search: later candidates are not tried.
    choice.family = family_of(files.regular);
    register_file(files.regular);
    if (exists(files.bold)) {
      register_file(files.bold);
      choice.has_bold = true;
    }
    choice.from_file = true;
    return choice;
  }
  return {"Helvetica", false, false};
}

const FontChoice& default_font() {
  static std::once_flag once;
  static FontChoice choice;
  static std::string failure;
  std::call_once(once, [] {
    try {
      choice = choose_font(default_font_candidates());
    } catch (const PdfError& e) {
      // Catching inside the lambda lets call_once count the run as done; an escaping exception
      // would leave the flag unset and repeat the search.
      failure = e.what();
    }
  });
  if (!failure.empty()) throw PdfError(failure);
  return choice;
}

}  // namespace pdf
