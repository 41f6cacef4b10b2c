/*
 * Letter case and white space are handled by plain ASCII comparisons, independent of the locale,
 * so the bytes of UTF-8 sequences pass through unchanged.
 */
#include "updater/text.h"

#include <algorithm>

namespace updater {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string trimmed(const std::string& text) {
  const auto first = std::find_if_not(text.begin(), text.end(), is_space);
  // base() gives the position just after the last character that is not white space. In blank text
  // first is the end and last the beginning, so the result is empty.
  const auto last = std::find_if_not(text.rbegin(), text.rend(), is_space).base();
  return first < last ? std::string(first, last) : std::string();
}

}  // namespace updater
