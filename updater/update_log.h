// The update log TAVIR-updater.log in the system's temporary folder, shared with the main
// program's update client: one line per event, "YYYY-MM-DD HH:MM:SS | message", appended in UTF-8.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "updater/clock.h"

namespace updater {

inline constexpr const char* UPDATE_LOG_NAME = "TAVIR-updater.log";

// The log in the system's temporary folder; empty when that folder cannot be found.
std::filesystem::path default_log_path();

// One line of the log (with its line break), the time written in local time.
std::string format_log_line(std::chrono::system_clock::time_point when, std::string_view message);

class UpdateLog {
 public:
  UpdateLog(std::filesystem::path path, Clock& clock) : path_(std::move(path)), clock_(clock) {}

  // Appends one line; a failure to write is ignored, as the log must never stop an update.
  void write(std::string_view message) const;

 private:
  std::filesystem::path path_;
  Clock& clock_;
};

}  // namespace updater
