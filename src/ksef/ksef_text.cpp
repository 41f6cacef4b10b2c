/*
 * Trims white space by moving two indexes inwards, so a blank text gives an empty string, and
 * escapes text for URL paths byte by byte.
 */
#include "ksef/ksef_text.h"

#include <cctype>
#include <cstdio>

namespace ksef {

std::string trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string url_path_segment(std::string_view value) {
  std::string out;
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char escaped[4];
      // A two-byte UTF-8 letter such as C5 82 becomes %C5%82; each escape fills three characters
      // plus the terminator.
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

}  // namespace ksef
