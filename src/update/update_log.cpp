#include "update/update_log.h"

#include <fstream>
#include <mutex>

#include "platform/local_time.h"
#include "platform/paths.h"

namespace update {
namespace {

std::mutex UPDATE_LOG_LOCK;

}  // namespace

std::filesystem::path update_log_path() { return platform::temp_dir() / UPDATE_LOG_NAME; }

std::string format_update_log_line(std::chrono::system_clock::time_point when, std::string_view message) {
  const std::tm parts = platform::local_time(std::chrono::system_clock::to_time_t(when));
  char stamp[32];
  const size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &parts);
  std::string line(stamp, n);
  line += " | version | ";
  line += message;
  line += '\n';
  return line;
}

void append_update_log(std::string_view message) {
  try {
    const std::string line = format_update_log_line(std::chrono::system_clock::now(), message);
    std::lock_guard lock(UPDATE_LOG_LOCK);
    std::ofstream out(update_log_path(), std::ios::binary | std::ios::app);
    out << line;
  } catch (...) {
  }
}

}  // namespace update
