#include "core/clock.h"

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
  const size_t written = std::strftime(text, sizeof text, strftime_format, &local);
  return std::string(text, written);
}

}  // namespace core
