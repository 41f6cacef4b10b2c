/*
 * Reads amounts from invoice text and writes decimals back as text. normalised_number() prepares
 * the text, parse_number() decides whether it is a number at all, and parse_decimal() and
 * plus_amount() build on that decision to calculate exactly.
 */
#include "invoice/number_text.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "core/decimal.h"
#include "invoice/xml_document.h"

namespace invoice {

std::string normalised_number(std::string_view text) {
  std::string out = trim(text);
  for (char& c : out)
    if (c == ',') c = '.';
  return out;
}

std::optional<double> parse_number(std::string_view text) {
  std::string normal = normalised_number(text);
  std::string_view digits = normal;
  // std::from_chars accepts no leading plus, so one is taken off first.
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty() || digits[0] == '+') return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The parse has to reach the end of the text: "12 zl" stops after "12" and is refused.
  if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) return std::nullopt;
  // std::from_chars also accepts "inf" and "nan", which are no amounts.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

bool is_number(std::string_view text) { return parse_number(text).has_value(); }

std::optional<core::Decimal> parse_decimal(std::string_view text) {
  // The double is only a test. The result is parsed again from the text, so no binary rounding
  // gets into it.
  if (!is_number(text)) return std::nullopt;
  std::string normal = normalised_number(text);
  if (!normal.empty() && normal[0] == '+') normal.erase(0, 1);
  return core::Decimal::parse(normal);
}

core::Decimal plus_amount(const core::Decimal& sum, std::string_view text) {
  const std::optional<core::Decimal> amount = parse_decimal(text);
  if (!amount) return sum;
  try {
    return sum + *amount;
  } catch (const std::overflow_error&) {
    return sum;
  }
}

std::string shortest_decimal_text(const core::Decimal& value) {
  std::string text = value.to_string();
  // Has to return before zeros are stripped, or "100" would shrink to "1".
  if (text.find('.') == std::string::npos) return text + ".0";
  while (text.back() == '0') text.pop_back();
  // "100.00" is down to "100." here and becomes "100.0", while "23.50" has already ended as
  // "23.5".
  if (text.back() == '.') text += '0';
  return text;
}

std::string fixed_text(double value, int places) { return core::format_fixed(value, places); }

}  // namespace invoice
