/*
 * Lowers UTF-8 text by decoding two-byte sequences, moving each code to its lowercase partner and
 * encoding it again; longer sequences and malformed bytes pass through unchanged.
 */
#include "reports/text_case.h"

namespace reports {

namespace {

// In Latin Extended-A the two cases are neighbours, but which one is uppercase depends on the
// range: Ą (0x104) is even, Ł (0x141) is odd, and both gain one.
char32_t lower_code(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c % 2 == 0) ? c + 1 : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string lower_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Only two-byte sequences hold letters that fold here; everything else is copied as it is.
    if (c < 0x80) {
      out += static_cast<char>(lower_code(c));
      ++i;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      // Ł arrives as C5 81: 0x05 << 6 | 0x01 gives 0x141, which leaves as 0x142, bytes C5 82.
      const char32_t code = (char32_t(c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
      append_utf8(out, lower_code(code));
      i += 2;
    } else {
      out += text[i];
      ++i;
    }
  }
  return out;
}

// Compares bytes, so case counts unless both sides were lowered first; an empty needle is always
// found.
bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace reports
