// Font choice: the first candidate whose regular file exists is registered with fontconfig
// by file (so it is the one pango finds and cairo embeds) and its family name is returned.
#pragma once
#include <string>
#include <vector>

namespace pdf {

struct FontFiles {
  std::string regular;
  std::string bold;  // may be missing on disk; bold text then comes from the regular file
};

struct FontChoice {
  std::string family;       // the family name to put into FontSpec
  bool from_file = false;   // false: no candidate existed and fontconfig's default is used
  bool has_bold = false;
};

// The candidates in the order they are tried: Windows fonts first, then DejaVu Sans.
std::vector<FontFiles> default_font_candidates();

// Registers the first existing candidate. Throws PdfError when its file exists but cannot be
// loaded. With no candidate present the family is "Helvetica" (fontconfig substitutes it).
FontChoice choose_font(const std::vector<FontFiles>& candidates);

// choose_font(default_font_candidates()) made once per process; a failure is kept and
// thrown again on every later call.
const FontChoice& default_font();

}  // namespace pdf
