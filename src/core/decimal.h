// Exact decimal numbers for money: fixed point on a 128-bit integer with its own number of
// decimal places, rounded half to even or half up. Doubles enter through their shortest
// round-trip text, so 2.675 is rounded as the 2.675 the user typed, not as its binary neighbour.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace core {

enum class Rounding { half_even, half_up };

class Decimal {
 public:
  // Digits beyond this many decimal places are rounded away (half to even) when parsing.
  static constexpr int MAX_SCALE = 30;

  Decimal() = default;

  // Text of the form [+-]digits[.digits][(e|E)[+-]digits], no white space; at least one digit.
  // nullopt when malformed or when the value needs more than 38 significant digits.
  static std::optional<Decimal> parse(std::string_view text);
  // nullopt for NaN, infinities and magnitudes beyond the type's range.
  static std::optional<Decimal> from_double(double value);

  Decimal rounded(int places, Rounding mode) const;
  // Exactly `places` decimals (rounded with `mode`), "-" only for a non-zero value.
  std::string to_fixed(int places, Rounding mode = Rounding::half_even) const;
  // All decimals the value carries.
  std::string to_string() const;
  double to_double() const;

  bool is_zero() const { return units_ == 0; }
  int scale() const { return scale_; }

  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a, const Decimal& b);
  friend Decimal operator*(const Decimal& a, const Decimal& b);
  friend bool operator==(const Decimal& a, const Decimal& b);
  friend bool operator<(const Decimal& a, const Decimal& b);

 private:
  Decimal(__int128 units, int scale) : units_(units), scale_(scale) {}
  Decimal with_scale(int scale) const;  // only to a larger scale

  __int128 units_ = 0;  // value = units_ / 10^scale_
  int scale_ = 0;
};

// A double written with exactly `places` decimals through Decimal; values out of the type's
// range fall back to the standard library's fixed formatting of the binary value.
std::string format_fixed(double value, int places, Rounding mode = Rounding::half_even);

}  // namespace core
