/*
 * Converts between ISO-8601 text and UTC milliseconds since 1970, so that ranges and expiry times
 * can be compared as plain integers.
 */
#include "fake_dates.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace fake_ksef {

std::optional<int64_t> parse_iso_ms(const std::string& text) {
  int y, mo, d, h, mi, s, consumed = 0;
  // %n stores how many characters were read but does not count as a field, so six is a full match.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &consumed) != 6) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  int64_t ms = static_cast<int64_t>(timegm(&tm)) * 1000;
  size_t pos = static_cast<size_t>(consumed);
  if (pos < text.size() && text[pos] == '.') {
    int64_t scale = 100;
    for (++pos; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
      // ".25" adds 2*100 + 5*10 = 250 ms. After three digits scale is 0, so finer digits add
      // nothing.
      ms += (text[pos] - '0') * scale;
      scale /= 10;
    }
  }
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int oh = 0, om = 0;
    if (std::sscanf(text.c_str() + pos + 1, "%2d:%2d", &oh, &om) != 2) return std::nullopt;
    int64_t offset = (oh * 60 + om) * 60000LL;
    // Local time east of UTC is ahead, so 12:00+02:00 becomes 10:00 UTC.
    ms += text[pos] == '+' ? -offset : offset;
  } else if (pos < text.size() && text[pos] != 'Z') {
    return std::nullopt;
  }
  return ms;
}

std::string format_iso_ms(int64_t ms) {
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d+00:00", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return buffer;
}

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int64_t plus_three_months(int64_t ms) {
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  // timegm normalises the overflow: November (10) becomes 13, February of the next year, and 30
  // November lands in early March.
  tm.tm_mon += 3;
  return static_cast<int64_t>(timegm(&tm)) * 1000 + ms % 1000;
}

}  // namespace fake_ksef
