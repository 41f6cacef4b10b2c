/*
 * Appends time-stamped lines to a log file that is opened anew for each write and closed again at
 * once, so no handle is held between events. The time comes from the injected clock, which lets a
 * caller fix it.
 */
#include "updater/update_log.h"

#include <ctime>
#include <fstream>
#include <system_error>

namespace updater {

namespace {

std::tm local_time(std::time_t t) {
  std::tm parts{};
#ifdef _WIN32
  // The Windows function takes its arguments in the opposite order to localtime_r.
  localtime_s(&parts, &t);
#else
  localtime_r(&t, &parts);
#endif
  return parts;
}

}  // namespace

std::filesystem::path default_log_path() {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  // An empty path turns logging off, because write() returns at once on it.
  if (ec) return {};
  return temp / UPDATE_LOG_NAME;
}

std::string format_log_line(std::chrono::system_clock::time_point when, std::string_view message) {
  const std::tm parts = local_time(std::chrono::system_clock::to_time_t(when));
  char stamp[32];
  const size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &parts);
  std::string line(stamp, n);
  line += " | ";
  line += message;
  line += '\n';
  return line;
}

void UpdateLog::write(std::string_view message) const {
  if (path_.empty()) return;
  std::ofstream out(path_, std::ios::binary | std::ios::app);
  if (!out) return;
  out << format_log_line(clock_.now(), message);
}

}  // namespace updater
