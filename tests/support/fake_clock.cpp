/*
 * Holds a wall time and a steady time that move only through sleep_for and advance. Both add the
 * same amount to the two times under one mutex, so they stay in step across threads, but advance
 * leaves no entry in the recorded sleeps.
 */
#include "support/fake_clock.h"

#include <numeric>

namespace testsupport {

FakeClock::FakeClock(std::chrono::system_clock::time_point start) : wall_(start) {}

std::chrono::system_clock::time_point FakeClock::now() {
  std::lock_guard guard(lock_);
  return wall_;
}

std::chrono::steady_clock::time_point FakeClock::steady_now() {
  std::lock_guard guard(lock_);
  return steady_;
}

void FakeClock::sleep_for(std::chrono::milliseconds d) {
  std::lock_guard guard(lock_);
  sleeps_.push_back(d);
  wall_ += d;
  steady_ += d;
}

void FakeClock::advance(std::chrono::milliseconds d) {
  std::lock_guard guard(lock_);
  wall_ += d;
  steady_ += d;
}

// Returns a copy, so the caller can read it while other threads go on sleeping.
std::vector<std::chrono::milliseconds> FakeClock::sleeps() const {
  std::lock_guard guard(lock_);
  return sleeps_;
}

std::chrono::milliseconds FakeClock::total_slept() const {
  std::lock_guard guard(lock_);
  return std::accumulate(sleeps_.begin(), sleeps_.end(), std::chrono::milliseconds(0));
}

}  // namespace testsupport
