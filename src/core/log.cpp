/*
 * Sends each line, under one mutex, to the installed sink or else to standard error.
 */
#include "core/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace core {
namespace {

std::mutex LOG_MUTEX;
LogSink LOG_SINK;

void write(std::string_view level, std::string_view message) {
  std::lock_guard lock(LOG_MUTEX);
  if (LOG_SINK) {
    // The lock is still held here, so a sink must not log or call set_log_sink itself.
    LOG_SINK(level, message);
    return;
  }
  // A view need not end in a null byte, so the precision bounds each print.
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(level.size()), level.data(), static_cast<int>(message.size()),
               message.data());
}

}  // namespace

void log_info(std::string_view message) { write("INFO", message); }
void log_warning(std::string_view message) { write("WARNING", message); }

void set_log_sink(LogSink sink) {
  std::lock_guard lock(LOG_MUTEX);
  LOG_SINK = std::move(sink);
}

}  // namespace core
