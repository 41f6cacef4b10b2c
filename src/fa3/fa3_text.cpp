/*
 * Turns JSON values into text and inspects that text as UTF-8. The length, prefix and
 * forbidden-character functions walk the text through decode_at, which reports at least one byte
 * taken even for malformed input, so their loops always move forward. Trimming and case changes
 * work on ASCII bytes alone and leave multi-byte characters intact.
 */
#include "fa3/fa3_text.h"

#include <charconv>
#include <cstdio>

namespace fa3 {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Decodes one UTF-8 sequence at `i`; nullopt for a malformed one (overlong forms, surrogates and
// values beyond U+10FFFF included). `length` is set to the bytes taken (1 for a malformed one).
std::optional<std::uint32_t> decode_at(std::string_view text, size_t i, size_t& length) {
  // The cast keeps bytes from 0x80 up positive where char is signed; the comparisons below rely on
  // it.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = byte(0);
  // Set before the checks so that each early return skips exactly one byte.
  length = 1;
  if (lead < 0x80) return lead;
  size_t needed = 0;
  std::uint32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) needed = 1, cp = lead & 0x1F;
  else if ((lead & 0xF0) == 0xE0) needed = 2, cp = lead & 0x0F;
  else if ((lead & 0xF8) == 0xF0) needed = 3, cp = lead & 0x07;
  else return std::nullopt;
  // i + needed is the index of the sequence's last byte, so a sequence cut off by the end of the
  // text is malformed.
  if (i + needed >= text.size()) return std::nullopt;
  for (size_t k = 1; k <= needed; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: C5 82 gives 5, then 5 * 64 + 2 = 322, which is U+0142.
    cp = (cp << 6) | (byte(k) & 0x3F);
  }
  static constexpr std::uint32_t MIN_FOR_LENGTH[] = {0, 0x80, 0x800, 0x10000};
  // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must
  // reach.
  if (cp < MIN_FOR_LENGTH[needed] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  length = needed + 1;
  return cp;
}

bool is_forbidden(std::uint32_t cp) {
  if (cp < 0x20) return cp != 0x09 && cp != 0x0A && cp != 0x0D;
  if (cp >= 0x7F && cp <= 0x9F) return cp != 0x85;
  if (cp >= 0xFDD0 && cp <= 0xFDEF) return true;
  // The mask drops the lowest bit and the plane, so U+FFFE, U+FFFF, U+1FFFE and U+1FFFF all match.
  return (cp & 0xFFFE) == 0xFFFE;
}

}  // namespace

std::string text_of(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return "";
    case nlohmann::json::value_t::string:
      return value.get_ref<const std::string&>();
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer:
      return std::to_string(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return std::to_string(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: {
      char buffer[64];
      // Shortest text that reads back as the same double, independent of locale; 64 bytes is ample
      // for it. Very large values come out with an exponent, such as 1e+30.
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.get<double>());
      return std::string(buffer, result.ptr);
    }
    default:
      return value.dump();
  }
}

std::string trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// An empty array or object counts as given, because its text is "[]" or "{}".
bool is_given(const nlohmann::json& value) { return !trim(text_of(value)).empty(); }

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

size_t utf8_length(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0, length = 1; i < text.size(); i += length, ++count) decode_at(text, i, length);
  return count;
}

std::string utf8_prefix(std::string_view text, size_t count) {
  size_t i = 0;
  // Stops only between sequences, so a character is not split: two code points of "łan" take three
  // bytes.
  for (size_t length = 1; i < text.size() && count > 0; i += length, --count) decode_at(text, i, length);
  return std::string(text.substr(0, i));
}

std::optional<std::uint32_t> first_forbidden_char(std::string_view text) {
  for (size_t i = 0, length = 1; i < text.size(); i += length) {
    const auto cp = decode_at(text, i, length);
    // Stands for malformed bytes; a correctly encoded U+FFFD in the text passes.
    if (!cp) return 0xFFFD;
    if (is_forbidden(*cp)) return *cp;
  }
  return std::nullopt;
}

std::string code_point_name(std::uint32_t code_point) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code_point));
  return buffer;
}

}  // namespace fa3
