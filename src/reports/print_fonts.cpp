/*
 * Picks the font family of a report PDF by probing pairs of regular and bold files in the given
 * order. Two preference lists feed the same probe, and each answer is kept for the life of the
 * process, so the disk is searched only on the first request for each list.
 */
#include "reports/print_fonts.h"

#include <filesystem>

#include "pdf/pdf_error.h"

namespace reports {

namespace {

constexpr const char* SYSTEM_DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* SYSTEM_DEJAVU_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

}  // namespace

std::string choose_pair_family(const std::vector<pdf::FontFiles>& candidates) {
  for (const pdf::FontFiles& pair : candidates) {
    // With an error code, a path that cannot be examined counts as absent instead of throwing.
    std::error_code ec;
    if (!std::filesystem::exists(pair.regular, ec) || !std::filesystem::exists(pair.bold, ec)) continue;
    try {
      const pdf::FontChoice choice = pdf::choose_font({pair});
      // Both conditions matter: the prints use regular and bold, so a pair that yields only one
      // weight is passed over for the next.
      if (choice.from_file && choice.has_bold) return choice.family;
    } catch (const pdf::PdfError&) {
    }
  }
  return "Helvetica";
}

const std::string& simplified_print_family() {
  // The local static is initialised once, even when several threads ask for it together.
  static const std::string FAMILY = choose_pair_family({
      {"C:/Windows/Fonts/DejaVuSans.ttf", "C:/Windows/Fonts/DejaVuSans-Bold.ttf"},
      {"C:/Windows/Fonts/arial.ttf", "C:/Windows/Fonts/arialbd.ttf"},
      {SYSTEM_DEJAVU, SYSTEM_DEJAVU_BOLD},
  });
  return FAMILY;
}

const std::string& statement_family() {
  static const std::string FAMILY = choose_pair_family({
      {"C:/Windows/Fonts/arial.ttf", "C:/Windows/Fonts/arialbd.ttf"},
      {"C:/Windows/Fonts/DejaVuSans.ttf", "C:/Windows/Fonts/DejaVuSans-Bold.ttf"},
      {SYSTEM_DEJAVU, SYSTEM_DEJAVU_BOLD},
  });
  return FAMILY;
}

}  // namespace reports
