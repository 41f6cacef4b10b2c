// The program's view of time: "now" and waiting go through this interface so that tests can
// run countdowns, status polls and pauses instantly with a fake clock.
#pragma once
#include <chrono>
#include <string>

namespace core {

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time (used for time stamps and date windows).
  virtual std::chrono::system_clock::time_point now() = 0;
  // Monotonic time (used for measuring waits and deadlines).
  virtual std::chrono::steady_clock::time_point steady_now() = 0;
  virtual void sleep_for(std::chrono::milliseconds d) = 0;

  void sleep_seconds(double s) {
    sleep_for(std::chrono::milliseconds(static_cast<long long>(s * 1000.0)));
  }
};

// The real clock of the process.
Clock& system_clock();

// The present moment in local time, written with a strftime format ("%Y-%m-%d").
std::string local_time_text(const char* strftime_format);
// The same for a given moment.
std::string local_time_text(std::chrono::system_clock::time_point when, const char* strftime_format);

// The moment in UTC, ISO-8601 with microseconds and the offset written out:
// "2025-03-01T10:15:30.123456+00:00".
std::string utc_time_text_micro(std::chrono::system_clock::time_point when);

}  // namespace core
