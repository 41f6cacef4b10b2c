/*
 * Reduces text to digits and verifies the check digit. is_valid_nip strips nothing, so a number
 * with separators must go through nip_digits first.
 */
#include "core/nip.h"

namespace core {

std::string nip_digits(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

bool is_valid_nip(std::string_view ten_digits) {
  static constexpr int WEIGHTS[9] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
  if (ten_digits.size() != 10) return false;
  for (char c : ten_digits) {
    if (c < '0' || c > '9') return false;
  }
  int sum = 0;
  for (int i = 0; i < 9; ++i) sum += WEIGHTS[i] * (ten_digits[i] - '0');
  // Ten ones sum to 45, and 45 % 11 = 1 matches the last digit.
  return sum % 11 == ten_digits[9] - '0';
}

}  // namespace core
