#include "update/update_log.h"

#include <fstream>
#include <mutex>

#include "platform/paths.h"
// The line's layout is the updater's own, shared as plain source, so both programs write the
// same log alike.
#include "updater/update_log.h"

namespace update {
namespace {

std::mutex UPDATE_LOG_LOCK;

}  // namespace

std::filesystem::path update_log_path() { return platform::temp_dir() / UPDATE_LOG_NAME; }

std::string format_update_log_line(std::chrono::system_clock::time_point when, std::string_view message) {
  return updater::format_log_line(when, "version | " + std::string(message));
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
