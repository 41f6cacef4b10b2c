// The updater's own view of time: the waiting loop and the log take "now" and sleeping from
// this interface so that tests run the three-minute wait instantly with a fake clock.
#pragma once
#include <chrono>

namespace updater {

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time, for the time stamps of the log.
  virtual std::chrono::system_clock::time_point now() = 0;
  // Monotonic time, for the deadlines of the wait.
  virtual std::chrono::steady_clock::time_point steady_now() = 0;
  virtual void sleep_for(std::chrono::milliseconds d) = 0;
};

// The real clock of the process.
Clock& system_clock();

}  // namespace updater
