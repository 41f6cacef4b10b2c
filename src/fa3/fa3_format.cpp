/*
 * Converts loosely typed JSON values into the exact text or decimals an FA(3) document needs.
 * Numeric input goes through decimal_of, which gives nullopt for what it cannot read; the amount,
 * price and quantity formatters turn that into an Fa3Error, and the exchange rate passes nullopt
 * on to its caller. Formatting rounds first and trims zeros afterwards. The NIP, IBAN and invoice
 * kind helpers work on text alone and reduce different spellings to one form that callers can
 * compare.
 */
#include "fa3/fa3_format.h"

#include <cctype>
#include <ctime>

#include "core/nip.h"
#include "fa3/fa3_error.h"
#include "fa3/fa3_text.h"

namespace fa3 {

namespace {

// A plain range comparison gives a defined answer for the bytes of non-ASCII letters too, which
// std::isdigit does not when char is signed.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_digit(c)) return false;
  return true;
}

// YYYY-MM-DD followed by "T" or a space and a time: the date part.
std::optional<std::string> date_part_of_date_time(const std::string& text) {
  // The length is tested first so that index 10 exists. A plain ten-character date therefore gives
  // nullopt, and _format_date returns it unchanged.
  if (text.size() <= 10 || (text[10] != 'T' && text[10] != ' ')) return std::nullopt;
  // Only the shape of the date part is tested, not the calendar, and what follows the separator is
  // not read.
  for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (!is_digit(text[i])) return std::nullopt;
  if (text[4] != '-' || text[7] != '-') return std::nullopt;
  return text.substr(0, 10);
}

// Drops trailing zeros of the fraction, and the point when nothing is left after it.
std::string without_trailing_zeros(std::string text) {
  // Without a point the zeros belong to the whole part, so "100" must not be trimmed to "1". With
  // one, "2.500" gives "2.5" and "3.000" gives "3".
  if (text.find('.') == std::string::npos) return text;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

// Letters go as well as separators, so "PL 123-456-78-90" gives 1234567890. The result may have
// any length, zero included; callers test it.
std::string _clean_nip(const nlohmann::json& value) {
  std::string digits;
  for (char c : text_of(value))
    if (is_digit(c)) digits += c;
  return digits;
}

bool _is_valid_nip(const nlohmann::json& value) { return _clean_nip(value).size() == 10; }

bool has_nip_checksum(std::string_view digits) {
  // The schema's own NIP pattern first: no leading zero, and not "00" in the second and third place.
  if (!core::is_valid_nip(digits)) return false;
  // The zero test needs both places to be 0: a number starting with 100 is refused, one starting
  // with 101 is not.
  return digits[0] != '0' && !(digits[1] == '0' && digits[2] == '0');
}

std::string _truncate(const nlohmann::json& value, size_t max_length) {
  if (!is_given(value)) return "";
  return utf8_prefix(text_of(value), max_length);
}

std::string _format_date(const nlohmann::json& value, const std::string& today) {
  const std::string text = text_of(value);
  // Only truly empty text means today; text made of blanks is returned as it came.
  if (text.empty()) return today;
  if (auto date = date_part_of_date_time(trim(text))) return *date;
  return text;
}

bool is_number(const nlohmann::json& value) { return value.is_number(); }

std::optional<core::Decimal> decimal_of(const nlohmann::json& value) {
  // Must come before the general number test, which is true for floating point values as well.
  // Integers go through their text and so never pass through a double.
  if (value.is_number_float()) return core::Decimal::from_double(value.get<double>());
  if (value.is_number()) return core::Decimal::parse(text_of(value));
  if (!value.is_string()) return std::nullopt;
  std::string text = trim(value.get_ref<const std::string&>());
  // A comma is read as the decimal separator only when it is the only one and there is no point:
  // "12,5" becomes 12.5, while "1,234.5" and "1,2,3" reach the parser unchanged.
  if (const size_t comma = text.find(','); comma != std::string::npos && text.find('.') == std::string::npos &&
                                           text.find(',', comma + 1) == std::string::npos) {
    text[comma] = '.';
  }
  return core::Decimal::parse(text);
}

core::Decimal to_grosze(const core::Decimal& value) { return value.rounded(2, AMOUNT_ROUNDING); }

std::string format_amount(const core::Decimal& value) { return value.to_fixed(2, AMOUNT_ROUNDING); }

namespace {

// Null counts as 0.
core::Decimal amount_or_fail(const nlohmann::json& value, std::string_view field) {
  if (value.is_null()) return core::Decimal();
  const auto decimal = decimal_of(value);
  if (!decimal) throw Fa3Error("Nieprawidłowa kwota (" + std::string(field) + "): " + text_of(value));
  return *decimal;
}

}  // namespace

std::string _format_amount(const nlohmann::json& value, std::string_view field) {
  return format_amount(amount_or_fail(value, field));
}

std::string format_unit_price(const nlohmann::json& value, std::string_view field) {
  // Of the zeros after the second decimal only trailing ones go: 6.45900000 becomes 6.459 and
  // 12.50000000 becomes 12.50. The loop measures from the point, so the text needs one.
  std::string text = amount_or_fail(value, field).rounded(8, AMOUNT_ROUNDING).to_string();
  while (text.size() - text.find('.') > 3 && text.back() == '0') text.pop_back();
  return text;
}

std::string _format_quantity(const nlohmann::json& value) {
  if (value.is_null()) return "1";
  const auto decimal = decimal_of(value);
  if (!decimal) throw Fa3Error("Nieprawidłowa ilość: " + text_of(value));
  // Quantities round half to even, unlike amounts: 2.50005 gives "2.5" and 2.50015 gives "2.5002".
  return without_trailing_zeros(decimal->rounded(4, core::Rounding::half_even).to_string());
}

std::optional<std::string> format_exchange_rate(const nlohmann::json& value) {
  const auto rate = decimal_of(value);
  if (!rate || !(core::Decimal() < *rate)) return std::nullopt;
  const std::string text = without_trailing_zeros(rate->rounded(6, AMOUNT_ROUNDING).to_string());
  // A tiny positive rate can round away: 0.0000004 passes the test above but becomes "0" at six
  // places, so zero is refused again here.
  if (text == "0") return std::nullopt;
  return text;
}

std::optional<std::string> _normalize_pl_iban(const nlohmann::json& value) {
  const std::string text = text_of(value);
  std::string compact;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '-' || c == '.') continue;
    // U+2013 and U+2014 are E2 80 93 and E2 80 94 in UTF-8.
    if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0x93 || static_cast<unsigned char>(text[i + 2]) == 0x94)) {
      // Skips the last two bytes of the dash; the loop's own increment skips the first.
      i += 2;
      continue;
    }
    compact += c;
  }
  compact = upper_ascii(compact);
  // Empty text is a result of its own, so a caller can tell "nothing entered" from a wrong number,
  // which gives nullopt.
  if (compact.empty()) return std::string();
  if (compact.size() == 26 && all_digits(compact)) return "PL" + compact;
  if (compact.size() == 28 && compact.rfind("PL", 0) == 0 && all_digits(std::string_view(compact).substr(2))) return compact;
  return std::nullopt;
}

std::string _normalize_invoice_type(const nlohmann::json& value) {
  const std::string kind = upper_ascii(trim(text_of(value)));
  if (kind.empty() || kind == "FA" || kind == "FV" || kind == "VAT") return "VAT";
  if (kind == "KOR" || kind == "KOREKTA" || kind == "KOR.") return "KOR";
  if (kind == "ZAL" || kind == "ZALICZKOWA" || kind == "ZALICZKA" || kind == "ZAL.") return "ZAL";
  // Unknown kinds are passed on rather than refused, which lets check_kind compare them with its
  // list and report them.
  return kind;
}

// Compares exactly, so the kind must be normalised first: "KOREKTA" or "kor" would not count as a
// correction.
bool is_correction_kind(std::string_view kind) { return kind == "KOR" || kind == "KOR_ZAL" || kind == "KOR_ROZ"; }

bool _is_nonempty(const nlohmann::json& value) { return is_given(value); }

bool _is_stan_przed(const nlohmann::json& item) {
  // The object test and the key test both have to come before the read below, which needs an
  // existing key in an object.
  if (!item.is_object() || !item.contains("stan_przed")) return false;
  const std::string flag = lower_ascii(trim(text_of(item["stan_przed"])));
  return flag == "1" || flag == "true" || flag == "yes" || flag == "on" || flag == "t";
}

}  // namespace fa3
