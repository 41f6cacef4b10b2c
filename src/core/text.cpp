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

}  // namespace core
