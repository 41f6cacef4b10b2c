// A clock for tests: sleeping advances time at once and is recorded, so waits, countdowns and
// polls run instantly while the code under test still sees time pass.
#pragma once
#include <chrono>
#include <mutex>
#include <vector>

#include "core/clock.h"

namespace testsupport {

class FakeClock : public core::Clock {
 public:
  explicit FakeClock(std::chrono::system_clock::time_point start = std::chrono::system_clock::time_point(
                         std::chrono::seconds(1767225600)));  // 2026-01-01T00:00:00Z

  std::chrono::system_clock::time_point now() override;
  std::chrono::steady_clock::time_point steady_now() override;
  void sleep_for(std::chrono::milliseconds d) override;

  void advance(std::chrono::milliseconds d);
  std::vector<std::chrono::milliseconds> sleeps() const;  // every sleep, in order
  std::chrono::milliseconds total_slept() const;

 private:
  mutable std::mutex lock_;
  std::chrono::system_clock::time_point wall_;
  std::chrono::steady_clock::time_point steady_{};
  std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace testsupport
