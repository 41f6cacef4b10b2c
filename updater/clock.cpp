/*
 * Provides the clock used outside tests, passing each call to the standard library.
 */
#include "updater/clock.h"

#include <thread>

namespace updater {

namespace {

class RealClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point steady_now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};

}  // namespace

Clock& system_clock() {
  // Created on first use and shared by all callers, who get a reference and must not delete it.
  static RealClock clock;
  return clock;
}

}  // namespace updater
