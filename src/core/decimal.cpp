/*
 * Does decimal arithmetic on a 128-bit integer of units and a count of decimal places. Text and
 * doubles enter through parse, which strips the point and exponent down to those two numbers.
 * Addition and comparison first bring both sides to the larger scale with with_scale, and
 * multiplication adds the scales. Results that outgrow the integer there throw overflow_error,
 * whereas unusable input to parse gives nullopt. Output goes through to_string, after rounding
 * where a fixed number of places is wanted.
 */
#include "core/decimal.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace core {

namespace {

constexpr int MAX_DIGITS = 38;  // 10^38 - 1 still fits a signed 128-bit integer

// Exact for n up to 38; the next power no longer fits the integer.
__int128 power_of_ten(int n) {
  __int128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string unsigned_digits(__int128 v) {
  if (v < 0) v = -v;
  std::string out;
  // The loop body runs at least once, so zero gives "0" and not an empty text.
  do {
    out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return out;
}

// Whether dropping `dropped` (the digits after `kept`) should round the kept digits up.
bool rounds_up(std::string_view kept, std::string_view dropped) {
  if (dropped.empty() || dropped[0] < '5') return false;
  if (dropped[0] > '5') return true;
  // A non-zero digit after the 5 puts the value above one half, so 5001 rounds up where 5000 is a
  // tie.
  if (dropped.find_first_not_of('0', 1) != std::string_view::npos) return true;
  // A tie goes to the even neighbour: 12|5 stays 12 and 13|5 becomes 14. With nothing kept the
  // digit counts as an even 0.
  return !kept.empty() && (kept.back() - '0') % 2 == 1;
}

// Adds one to a string of decimal digits.
void increment_digits(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  // Reached when all digits were nines: 999 has become 000 and now turns into 1000.
  digits.insert(digits.begin(), '1');
}

}  // namespace

// Collects the digits without the point and remembers how many followed it. For "1.25e1" that is
// 125 with two fraction digits and exponent 1, so the scale is 1 and the value 12.5.
std::optional<Decimal> Decimal::parse(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  int fraction_length = 0;
  while (i < text.size() && is_digit(text[i])) digits += text[i++];
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) {
      digits += text[i++];
      ++fraction_length;
    }
  }
  // Rejects "-" and "." but lets "5." and ".5" through.
  if (digits.empty()) return std::nullopt;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    if (i >= text.size() || !is_digit(text[i])) return std::nullopt;
    while (i < text.size() && is_digit(text[i])) {
      // Stops growing once it reaches 100000, so a long exponent cannot overflow; its remaining
      // digits are still consumed.
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (exp_negative) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;

  const size_t first_significant = digits.find_first_not_of('0');
  // Zero leaves before the scale is worked out, so "0e999999" is accepted and "-0.00" loses both
  // its sign and its decimals.
  if (first_significant == std::string::npos) return Decimal();
  digits.erase(0, first_significant);

  long scale = fraction_length - exponent;
  if (scale < 0) {
    // For "12e3" the scale is -3, giving 2 + 3 = 5 digits and then 12000. Checking the count
    // before appending keeps a huge exponent from filling memory.
    if (static_cast<long>(digits.size()) - scale > MAX_DIGITS) return std::nullopt;
    digits.append(static_cast<size_t>(-scale), '0');
    scale = 0;
  }
  if (scale > MAX_SCALE) {
    const long drop = scale - MAX_SCALE;
    std::string kept;
    std::string_view dropped = digits;
    // With fewer digits than places to drop, the value is below a tenth of the last place and
    // vanishes. With equally many, kept is empty and the first digit decides: 7 at scale 31
    // becomes 1 at scale 30.
    if (drop < static_cast<long>(digits.size())) {
      kept = digits.substr(0, digits.size() - static_cast<size_t>(drop));
      dropped = std::string_view(digits).substr(kept.size());
    } else if (drop > static_cast<long>(digits.size())) {
      dropped = {};  // the first dropped digit is a leading zero: rounds to nothing
    }
    const bool up = rounds_up(kept, dropped);
    digits = kept.empty() ? "0" : kept;
    if (up) increment_digits(digits);
    scale = MAX_SCALE;
  }
  // Checked after rounding, so a long fraction is accepted if what remains fits. It also
  // guarantees that the loop below cannot overflow.
  if (digits.size() > static_cast<size_t>(MAX_DIGITS)) return std::nullopt;

  __int128 units = 0;
  for (char c : digits) units = units * 10 + (c - '0');
  return Decimal(negative ? -units : units, static_cast<int>(scale));
}

std::optional<Decimal> Decimal::from_double(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  char buffer[64];
  // Without a precision this gives the shortest text that reads back as the same double, possibly
  // with an exponent, which parse understands.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return parse(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

// Pads with zeros, so 1.5 at scale 3 is 1500 units. A smaller scale returns the value unchanged,
// because shrinking needs rounding.
Decimal Decimal::with_scale(int scale) const {
  if (scale <= scale_) return *this;
  __int128 units = 0;
  if (__builtin_mul_overflow(units_, power_of_ten(scale - scale_), &units))
    throw std::overflow_error("decimal value out of range");
  return Decimal(units, scale);
}

Decimal Decimal::rounded(int places, Rounding mode) const {
  if (places < 0) places = 0;
  if (places >= scale_) return with_scale(places);
  const __int128 divisor = power_of_ten(scale_ - places);
  __int128 quotient = units_ / divisor;
  const __int128 remainder = units_ % divisor;
  // The remainder takes the sign of the value, so its magnitude is doubled and compared with the
  // divisor, which avoids halving.
  const __int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
  const int sign = units_ < 0 ? -1 : 1;
  // For 2.665 to two places the quotient is 266 and the remainder 5 of 10, a tie: half_even keeps
  // 2.66, half_up gives 2.67. Adding the sign moves negative values away from zero.
  if (twice > divisor || (twice == divisor && (mode == Rounding::half_up || quotient % 2 != 0)))
    quotient += sign;
  return Decimal(quotient, places);
}

std::string Decimal::to_string() const {
  std::string digits = unsigned_digits(units_);
  const size_t scale = static_cast<size_t>(scale_);
  // Ensures a digit before the point: 5 units at scale 2 become "005" and print as 0.05.
  if (scale > 0 && digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
  std::string out = units_ < 0 ? "-" : "";
  out.append(digits, 0, digits.size() - scale);
  if (scale > 0) {
    out += '.';
    out.append(digits, digits.size() - scale, scale);
  }
  return out;
}

std::string Decimal::to_fixed(int places, Rounding mode) const {
  return rounded(places, mode).to_string();
}

double Decimal::to_double() const {
  // Going through text gives the nearest double in one rounding; converting the units and then
  // dividing could round twice.
  const std::string text = to_string();
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

Decimal operator+(const Decimal& a, const Decimal& b) {
  const int scale = std::max(a.scale_, b.scale_);
  __int128 sum = 0;
  if (__builtin_add_overflow(a.with_scale(scale).units_, b.with_scale(scale).units_, &sum))
    throw std::overflow_error("decimal value out of range");
  return Decimal(sum, scale);
}

Decimal operator-(const Decimal& a, const Decimal& b) { return a + Decimal(-b.units_, b.scale_); }

Decimal operator*(const Decimal& a, const Decimal& b) {
  __int128 product = 0;
  if (__builtin_mul_overflow(a.units_, b.units_, &product))
    throw std::overflow_error("decimal value out of range");
  // 1.25 * 0.5 is 125 * 5 = 625 at scale 1 + 2 = 3, thus 0.625.
  const Decimal exact(product, a.scale_ + b.scale_);
  return exact.scale_ > Decimal::MAX_SCALE ? exact.rounded(Decimal::MAX_SCALE, Rounding::half_even)
                                           : exact;
}

// Compares values, not representations: 1.5 equals 1.50. Bringing both to one scale can throw
// overflow_error, here and in operator<.
bool operator==(const Decimal& a, const Decimal& b) {
  const int scale = std::max(a.scale_, b.scale_);
  return a.with_scale(scale).units_ == b.with_scale(scale).units_;
}

bool operator<(const Decimal& a, const Decimal& b) {
  const int scale = std::max(a.scale_, b.scale_);
  return a.with_scale(scale).units_ < b.with_scale(scale).units_;
}

std::string format_fixed(double value, int places, Rounding mode) {
  if (const auto decimal = Decimal::from_double(value)) return decimal->to_fixed(places, mode);
  // The largest double has 309 digits before the point, which leaves about 200 for decimals; a
  // longer request ends in std::to_string.
  char buffer[512];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
  if (result.ec != std::errc()) return std::to_string(value);
  return std::string(buffer, static_cast<size_t>(result.ptr - buffer));
}

}  // namespace core
