/*
 * Rewrites the text of to_fixed in Polish notation: polish_number trims and regroups it, and
 * polish_money appends the currency. The double overload goes through Decimal whenever the value
 * converts.
 */
#include "core/money_text.h"

#include <algorithm>
#include <cctype>

namespace core {

namespace {

// "1234567" as "1 234 567".
std::string grouped(std::string_view digits) {
  std::string out;
  // The first group takes the odd digits: seven split as 1, 3, 3, while six split as 3, 3 with no
  // empty group in front.
  const size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  out.append(digits.substr(0, first));
  for (size_t i = first; i < digits.size(); i += 3) {
    out += NO_BREAK_SPACE;
    out.append(digits.substr(i, 3));
  }
  return out;
}

}  // namespace

std::string polish_number(const Decimal& value, int min_places, int max_places) {
  max_places = std::max(max_places, min_places);
  std::string text = value.to_fixed(max_places);
  // Decimals beyond min_places are shown only where they are not zero.
  if (const size_t dot = text.find('.'); dot != std::string::npos) {
    // With places 2 to 4, "1.5000" stops at "1.50"; with 0 to 2, "2.00" shrinks to "2." and then
    // loses the bare point.
    size_t keep = text.size();
    while (keep > dot + 1 + static_cast<size_t>(min_places) && text[keep - 1] == '0') --keep;
    text.erase(keep);
    if (text.back() == '.') text.pop_back();
  }
  // The sign is set aside because grouped() would count it as a digit and split "-123" after the
  // minus.
  const bool negative = !text.empty() && text[0] == '-';
  std::string_view unsigned_text = std::string_view(text).substr(negative ? 1 : 0);
  const size_t dot = unsigned_text.find('.');
  std::string out = negative ? "-" : "";
  out += grouped(unsigned_text.substr(0, dot));
  if (dot != std::string_view::npos) {
    out += ',';
    out.append(unsigned_text.substr(dot + 1));
  }
  return out;
}

std::string currency_suffix(std::string_view currency_code) {
  std::string code;
  // The casts matter for bytes above 127: a negative char passed to isspace or toupper is
  // undefined behaviour.
  for (const char c : currency_code)
    if (!std::isspace(static_cast<unsigned char>(c))) code += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return code.empty() || code == "PLN" ? "zł" : code;
}

std::string polish_money(const Decimal& value, std::string_view currency_code, int min_places, int max_places) {
  return polish_number(value, min_places, max_places) + NO_BREAK_SPACE + currency_suffix(currency_code);
}

std::string polish_money(double value, std::string_view currency_code) {
  if (const auto decimal = Decimal::from_double(value)) return polish_money(*decimal, currency_code);
  return format_fixed(value, 2) + NO_BREAK_SPACE + currency_suffix(currency_code);
}

}  // namespace core
