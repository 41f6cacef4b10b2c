#include "invoice/number_text.h"

#include <charconv>
#include <cmath>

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
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty() || digits[0] == '+') return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

bool is_number(std::string_view text) { return parse_number(text).has_value(); }

std::string fixed_text(double value, int places) { return core::format_fixed(value, places); }

}  // namespace invoice
