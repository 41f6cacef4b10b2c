/*
 * Parses a date or date-time strictly from left to right, with a shared position that the small
 * readers advance on success. Ranges are checked after the digits are read, and text left over at
 * the end makes the result nullopt. Fractions and zones are checked for form but not stored.
 */
#include "fa3/iso_date.h"

namespace fa3 {

namespace {

// Reads exactly `count` digits at `pos`.
bool read_number(std::string_view text, size_t& pos, size_t count, int& out) {
  if (pos + count > text.size()) return false;
  out = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += count;
  return true;
}

bool expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

int days_in_month(int year, int month) {
  static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 is a leap year through the 400 rule, while 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : DAYS[month - 1];
}

bool read_zone(std::string_view text, size_t& pos) {
  if (pos == text.size()) return true;
  // Z must be the last character.
  if (text[pos] == 'Z') return ++pos == text.size();
  if (text[pos] != '+' && text[pos] != '-') return false;
  ++pos;
  int hours = 0;
  int minutes = 0;
  if (!read_number(text, pos, 2, hours)) return false;
  // The colon is optional, so +02:00 and +0200 both pass.
  if (pos < text.size() && text[pos] == ':') ++pos;
  if (!read_number(text, pos, 2, minutes)) return false;
  return pos == text.size() && hours < 24 && minutes < 60;
}

}  // namespace

std::optional<IsoDateTime> parse_iso_date_time(std::string_view text) {
  IsoDateTime out;
  size_t pos = 0;
  if (!read_number(text, pos, 4, out.year) || !expect(text, pos, '-') || !read_number(text, pos, 2, out.month) ||
      !expect(text, pos, '-') || !read_number(text, pos, 2, out.day)) {
    return std::nullopt;
  }
  // The month range is tested before days_in_month, which uses the month as an array index.
  // 2023-02-29 fails here, as 29 exceeds 28.
  if (out.year < 1 || out.month < 1 || out.month > 12 || out.day < 1 || out.day > days_in_month(out.year, out.month))
    return std::nullopt;
  if (pos == text.size()) return out;
  // A zone directly after a bare date is refused, since only T or a space may follow the day.
  if (text[pos] != 'T' && text[pos] != ' ') return std::nullopt;
  ++pos;
  if (!read_number(text, pos, 2, out.hour) || !expect(text, pos, ':') || !read_number(text, pos, 2, out.minute))
    return std::nullopt;
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    if (!read_number(text, pos, 2, out.second)) return std::nullopt;
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
      const size_t start = ++pos;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
      // A separator needs at least one digit after it: "12:30:15." is refused.
      if (pos == start) return std::nullopt;
    }
  }
  // A leap second written as 60 is refused too.
  if (out.hour > 23 || out.minute > 59 || out.second > 59) return std::nullopt;
  if (!read_zone(text, pos)) return std::nullopt;
  return out;
}

}  // namespace fa3
