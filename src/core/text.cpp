#include "core/text.h"

#include <charconv>

namespace core {

std::string trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

std::optional<long long> parse_whole_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  long long value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<double> parse_decimal_number(std::string_view text) {
  if (text.empty() || text.size() > 64) return std::nullopt;
  std::string number(text);
  size_t at = number.front() == '-' ? 1 : 0;
  const size_t digits_from = at;
  while (at < number.size() && number[at] >= '0' && number[at] <= '9') ++at;
  if (at == digits_from) return std::nullopt;
  if (at < number.size() && (number[at] == ',' || number[at] == '.')) {
    number[at] = '.';
    const size_t fraction_from = ++at;
    while (at < number.size() && number[at] >= '0' && number[at] <= '9') ++at;
    if (at == fraction_from) return std::nullopt;
  }
  if (at != number.size()) return std::nullopt;
  double value = 0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || ptr != number.data() + number.size()) return std::nullopt;
  return value;
}

namespace {

struct Lead {
  size_t length;            // bytes of the whole sequence
  unsigned char low, high;  // allowed range of its second byte
};

std::optional<Lead> lead_of(unsigned char b) {
  if (b < 0x80) return Lead{1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return Lead{2, 0x80, 0xBF};
  if (b == 0xE0) return Lead{3, 0xA0, 0xBF};  // no overlong forms
  if (b == 0xED) return Lead{3, 0x80, 0x9F};  // no surrogates
  if (b >= 0xE1 && b <= 0xEF) return Lead{3, 0x80, 0xBF};
  if (b == 0xF0) return Lead{4, 0x90, 0xBF};
  if (b == 0xF4) return Lead{4, 0x80, 0x8F};  // nothing above U+10FFFF
  if (b >= 0xF1 && b <= 0xF3) return Lead{4, 0x80, 0xBF};
  return std::nullopt;
}

// How many bytes at the start of `text` belong to the sequence that `lead` begins: all of
// them when it is complete, fewer when a byte is missing or wrong.
size_t sequence_prefix(std::string_view text, const Lead& lead) {
  size_t n = 1;
  while (n < lead.length && n < text.size()) {
    const auto b = static_cast<unsigned char>(text[n]);
    const unsigned char low = n == 1 ? lead.low : 0x80, high = n == 1 ? lead.high : 0xBF;
    if (b < low || b > high) break;
    ++n;
  }
  return n;
}

}  // namespace

std::string replace_invalid_utf8(std::string_view text) {
  std::string out;
  size_t copied = 0;  // bytes of `text` already in `out` (valid runs are copied in one go)
  bool replaced = false;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = lead_of(static_cast<unsigned char>(text[i]));
    const size_t n = lead ? sequence_prefix(text.substr(i), *lead) : 1;
    if (lead && n == lead->length) {
      i += n;
      continue;
    }
    out.append(text.substr(copied, i - copied));
    out += "\xEF\xBF\xBD";
    replaced = true;
    i += n;
    copied = i;
  }
  if (!replaced) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

}  // namespace core
