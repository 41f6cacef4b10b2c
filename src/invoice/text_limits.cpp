/*
 * Looks up how many characters an element's text may have and cuts longer text there. Lengths are
 * counted in characters, not bytes, with each run of white space as one.
 */
#include "invoice/text_limits.h"

#include <algorithm>
#include <iterator>

namespace invoice {
namespace {

struct TextLimit {
  std::string_view name;
  size_t limit;
};

constexpr TextLimit LIMITS[] = {
#include "invoice/text_limits_table.inc"
};

constexpr size_t LONGEST_TEXT = 3500;

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

size_t fa3_text_limit(std::string_view local_name) {
  // The binary search needs the included table sorted by name in byte order; an entry out of order
  // could be missed and get the default limit.
  auto it = std::lower_bound(std::begin(LIMITS), std::end(LIMITS), local_name,
                             [](const TextLimit& entry, std::string_view name) { return entry.name < name; });
  return it != std::end(LIMITS) && it->name == local_name ? it->limit : LONGEST_TEXT;
}

std::string cut_text(std::string text, size_t limit) {
  size_t at = 0;
  while (at < text.size() && is_space(static_cast<unsigned char>(text[at]))) ++at;
  size_t counted = 0;
  bool after_space = false;
  for (; at < text.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if ((c & 0xC0) == 0x80) continue;  // inside a UTF-8 sequence
    const bool space = is_space(c);
    if (!(space && after_space)) ++counted;
    after_space = space;
    if (counted > limit) break;
  }
  if (counted <= limit) return text;
  // What is left may be white space only: then the value fitted after all.
  if (text.find_first_not_of(" \t\n\r", at) == std::string::npos) return text;
  // The cut falls before the first character over the limit: with limit 3, "ab  cd" counts a, b
  // and one space, stops at c and becomes "ab  …".
  text.erase(at);
  return text + "…";
}

}  // namespace invoice
