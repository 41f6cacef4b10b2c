// The update log TAVIR-updater.log in the system's temporary folder, shared with the updater
// program: one line per event, "YYYY-MM-DD HH:MM:SS | version | message", local time, UTF-8.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace update {

inline constexpr const char* UPDATE_LOG_NAME = "TAVIR-updater.log";

std::filesystem::path update_log_path();

// The line as it is written, line break included.
std::string format_update_log_line(std::chrono::system_clock::time_point when, std::string_view message);

// Appends one line; a failure to write is ignored. Never pass secrets.
void append_update_log(std::string_view message);

}  // namespace update
