/*
 * Checks an account number in stages: separators are dropped and letters raised, the form is
 * tested, then the check digits. iban_checks relies on that order, as it needs at least four
 * characters and only digits or capital letters.
 */
#include "core/bank_account.h"

namespace core {
namespace {

constexpr const char* FORMAT_MESSAGE =
    "Nieprawidłowy numer rachunku bankowego: podaj 26 cyfr rachunku polskiego (opcjonalnie poprzedzonych PL) "
    "albo numer IBAN.";
constexpr const char* CHECK_MESSAGE = "Nieprawidłowy numer rachunku bankowego: cyfry kontrolne się nie zgadzają.";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

bool all_digits(std::string_view s) {
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return !s.empty();
}

// The IBAN with the country code and check digits moved to the end and letters as 10..35,
// taken modulo 97 one character at a time; a right IBAN leaves 1.
bool iban_checks(const std::string& iban) {
  const std::string moved = iban.substr(4) + iban.substr(0, 4);
  int remainder = 0;
  for (char c : moved) {
    if (is_digit(c)) {
      remainder = (remainder * 10 + (c - '0')) % 97;
    } else {
      // A letter stands for two digits, hence the factor 100: remainder 3 followed by P (25) gives
      // 325 % 97 = 34. The remainder stays below 97, so int cannot overflow.
      remainder = (remainder * 100 + (c - 'A' + 10)) % 97;
    }
  }
  return remainder == 1;
}

}  // namespace

std::string bank_account_problem(std::string_view text) {
  std::string compact;
  for (char c : text) {
    if (c == ' ' || c == '-' || c == '\t') continue;
    compact += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (compact.empty()) return "";
  if (all_digits(compact)) {
    if (compact.size() != 26) return FORMAT_MESSAGE;
    // 26 bare digits become a 28-character IBAN and share the checks below.
    compact = "PL" + compact;
  }
  // The length test comes first, so the four index reads stay in range.
  if (compact.size() < 15 || compact.size() > 34 || !is_upper(compact[0]) || !is_upper(compact[1]) ||
      !is_digit(compact[2]) || !is_digit(compact[3])) {
    return FORMAT_MESSAGE;
  }
  for (char c : compact) {
    if (!is_digit(c) && !is_upper(c)) return FORMAT_MESSAGE;
  }
  if (compact.starts_with("PL") && (compact.size() != 28 || !all_digits(compact.substr(2)))) return FORMAT_MESSAGE;
  return iban_checks(compact) ? "" : CHECK_MESSAGE;
}

}  // namespace core
