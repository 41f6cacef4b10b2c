// The program's log: informational lines and warnings of the stores, written to standard
// error. Never pass secrets (tokens, keys) to it.
#pragma once
#include <functional>
#include <string_view>

namespace core {

void log_info(std::string_view message);
void log_warning(std::string_view message);

// Where log lines go; an empty sink restores standard error. Tests use it to read the lines.
using LogSink = std::function<void(std::string_view level, std::string_view message)>;
void set_log_sink(LogSink sink);

}  // namespace core
