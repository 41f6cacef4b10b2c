/*
 * Turns date text into a YYYYMMDD integer, or nullopt when it is no date. parse_filter_date trims
 * the text and cuts off a time, then offers it to separated for each separator and order, and last
 * to the eight-digit form. Each route ends in make_day, which alone decides whether the date
 * exists.
 */
#include "reports/filter_date.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/text.h"

namespace reports {

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks nothing itself: callers test for digits first and pass at most four, so the int cannot
// overflow.
int to_int(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t pos; (pos = s.find(sep, start)) != std::string_view::npos; start = pos + 1)
    parts.push_back(s.substr(start, pos - start));
  // The rest after the last separator is a part too, even when empty: "1-2-" gives three parts,
  // and the empty one later fails all_digits.
  parts.push_back(s.substr(start));
  return parts;
}

bool short_number(std::string_view s) { return all_digits(s) && s.size() <= 2; }

// Year first or day first, with the given separator.
std::optional<DayNumber> separated(std::string_view s, char sep, bool year_first) {
  const std::vector<std::string_view> p = split(s, sep);
  if (p.size() != 3) return std::nullopt;
  const std::string_view year = year_first ? p[0] : p[2];
  const std::string_view day = year_first ? p[2] : p[0];
  // The four-digit year keeps the two orders apart: "05-03-2024" fails as year first because "05"
  // is too short. Day and month may have one digit, so "2024-3-5" gives 20240305.
  if (!all_digits(year) || year.size() != 4 || !short_number(p[1]) || !short_number(day)) return std::nullopt;
  return make_day(to_int(year), to_int(p[1]), to_int(day));
}

}  // namespace

std::optional<DayNumber> make_day(int year, int month, int day) {
  static constexpr std::array<int, 12> DAYS = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month range is tested before DAYS is indexed with it. February counts 29 days here; the
  // leap test below then refuses 1900-02-29 and accepts 2000-02-29.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DAYS[month - 1]) return std::nullopt;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return std::nullopt;
  return year * 10000 + month * 100 + day;
}

std::optional<DayNumber> parse_filter_date(std::string_view text) {
  std::string value = core::trim(text);
  if (value.empty()) return std::nullopt;
  // Without a "T" find gives npos, and substr keeps the whole text.
  value = value.substr(0, value.find('T'));
  if (value.find(' ') != std::string::npos && std::count(value.begin(), value.end(), '-') >= 2)
    value = value.substr(0, value.find(' '));
  for (const char sep : {'-', '.', '/'}) {
    if (auto d = separated(value, sep, true)) return d;
    if (auto d = separated(value, sep, false)) return d;
  }
  if (value.size() == 8 && all_digits(value))
    return make_day(to_int(value.substr(0, 4)), to_int(value.substr(4, 2)), to_int(value.substr(6, 2)));
  return std::nullopt;
}

}  // namespace reports
