/*
 * Turns ISO-8601 texts into UTC instants and back, and orders KSeF date texts by the instants they
 * name. The parser moves one position through the text with small readers that return false at the
 * first thing that doesn't fit, which ends in an empty result. Comparing goes through the parser,
 * and picking the earlier text goes through comparing, so both treat texts without an offset
 * alike.
 */
#include "sync/ksef_datetime.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace invoice_sync {
namespace {

// Reads exactly `count` digits and moves `at` past them. On failure `at` stays where it was,
// though `value` may hold part of the number.
bool read_digits(const std::string& s, size_t& at, size_t count, int& value) {
  if (at + count > s.size()) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = s[at + i];
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  at += count;
  return true;
}

bool expect(const std::string& s, size_t& at, char c) {
  if (at >= s.size() || s[at] != c) return false;
  ++at;
  return true;
}

// `month` must be 1 to 12, since it indexes the table; the parser checks that first.
int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// Reads "Z", "+HH", "+HHMM" or "+HH:MM" into seconds east of UTC.
bool read_offset(const std::string& s, size_t& at, int& seconds) {
  if (at < s.size() && s[at] == 'Z') {
    ++at;
    seconds = 0;
    return true;
  }
  if (at >= s.size() || (s[at] != '+' && s[at] != '-')) return false;
  int sign = s[at++] == '-' ? -1 : 1;
  int hours = 0, minutes = 0;
  if (!read_digits(s, at, 2, hours)) return false;
  // Minutes may be left out only at the end of the text: "+02" gives 7200, "+02:30" gives 9000.
  if (at < s.size()) {
    if (s[at] == ':') ++at;
    if (!read_digits(s, at, 2, minutes)) return false;
  }
  if (hours > 23 || minutes > 59) return false;
  seconds = sign * (hours * 3600 + minutes * 60);
  return true;
}

}  // namespace

std::optional<IsoDateTime> _parse_iso_datetime(const std::string& text) {
  const std::string& s = text;
  size_t at = 0;
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (!read_digits(s, at, 4, year) || !expect(s, at, '-') || !read_digits(s, at, 2, month) ||
      !expect(s, at, '-') || !read_digits(s, at, 2, day)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
  std::chrono::nanoseconds fraction{0};
  if (at < s.size() && (s[at] == 'T' || s[at] == ' ')) {
    ++at;
    if (!read_digits(s, at, 2, hour) || !expect(s, at, ':') || !read_digits(s, at, 2, minute)) return std::nullopt;
    if (at < s.size() && s[at] == ':') {
      ++at;
      if (!read_digits(s, at, 2, second)) return std::nullopt;
      if (at < s.size() && (s[at] == '.' || s[at] == ',')) {
        ++at;
        size_t digits = 0;
        long long scale = 100000000;
        long long ns = 0;
        while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) {
          // Each digit adds its place value: ".25" is 200000000 + 50000000 ns. After nine digits
          // `scale` is 0, and further digits are read but add nothing.
          if (scale > 0) ns += (s[at] - '0') * scale;
          scale /= 10;
          ++at;
          ++digits;
        }
        if (digits == 0) return std::nullopt;
        fraction = std::chrono::nanoseconds(ns);
      }
    }
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  }
  IsoDateTime result;
  int offset = 0;
  if (at < s.size()) {
    // Whatever is left must be an offset that reaches the end of the text; trailing characters
    // make the whole text unreadable.
    if (!read_offset(s, at, offset) || at != s.size()) return std::nullopt;
    result.has_offset = true;
  }
  std::chrono::sys_days date = std::chrono::year_month_day{std::chrono::year(year), std::chrono::month(month),
                                                           std::chrono::day(day)};
  auto local = date + std::chrono::hours(hour) + std::chrono::minutes(minute) + std::chrono::seconds(second);
  // The offset is taken away to reach UTC: 12:00 at +02:00 becomes 10:00.
  result.instant = std::chrono::time_point_cast<TimePoint::duration>(local - std::chrono::seconds(offset)) +
                   std::chrono::duration_cast<TimePoint::duration>(fraction);
  return result;
}

std::string _format_ksef_datetime(TimePoint instant) {
  // Floor and not a cast: before 1970 a cast would round a fraction up to the next second.
  auto seconds = std::chrono::floor<std::chrono::seconds>(instant);
  auto days = std::chrono::floor<std::chrono::days>(seconds);
  std::chrono::year_month_day date{days};
  std::chrono::hh_mm_ss time{seconds - days};
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02lld:%02lld:%02lld+00:00", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long long>(time.hours().count()), static_cast<long long>(time.minutes().count()),
                static_cast<long long>(time.seconds().count()));
  return buffer;
}

int compare_ksef_datetimes(const std::string& a, const std::string& b) {
  auto pa = _parse_iso_datetime(a);
  auto pb = _parse_iso_datetime(b);
  // Instants decide only when both texts name an offset. "2024-05-01T12:00:00+02:00" comes before
  // "2024-05-01T10:30:00Z", being 10:00 UTC, though as text it would come after.
  if (pa && pb && pa->has_offset && pb->has_offset) {
    return pa->instant < pb->instant ? -1 : pb->instant < pa->instant ? 1 : 0;
  }
  return a < b ? -1 : b < a ? 1 : 0;
}

std::string earlier_ksef_datetime(const std::string& a, const std::string& b) {
  return compare_ksef_datetimes(a, b) <= 0 ? a : b;
}

}  // namespace invoice_sync
