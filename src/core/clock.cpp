/*
 * Reads the standard library's clocks behind the Clock interface and turns moments into text.
 * Local text goes through the caller's strftime format, while UTC text is put together field by
 * field because strftime has no field for microseconds. The single real clock is handed out by
 * reference and carries no data.
 */
#include "core/clock.h"

#include <cstdio>
#include <ctime>
#include <thread>

namespace core {
namespace {

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point steady_now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};

}  // namespace

Clock& system_clock() {
  // Built on the first call, which C++ makes safe when several threads arrive together.
  static SystemClock clock;
  return clock;
}

std::string local_time_text(const char* strftime_format) {
  return local_time_text(std::chrono::system_clock::now(), strftime_format);
}

std::string local_time_text(std::chrono::system_clock::time_point when, const char* strftime_format) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  // strftime gives 0 when the text and its terminator do not fit in 64 bytes, so an overlong
  // format yields an empty string.
  const size_t written = std::strftime(text, sizeof text, strftime_format, &local);
  return std::string(text, written);
}

std::string utc_time_text_micro(std::chrono::system_clock::time_point when) {
  // Rounding down keeps the fraction positive before 1970: -0.25 s becomes second -1 plus 750000
  // microseconds.
  const auto micros = std::chrono::floor<std::chrono::microseconds>(when);
  const auto seconds = std::chrono::floor<std::chrono::seconds>(micros);
  const std::time_t t = std::chrono::system_clock::to_time_t(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lld+00:00", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<long long>((micros - seconds).count()));
  return text;
}

}  // namespace core
