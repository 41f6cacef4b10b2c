/*
 * Converts through the reentrant calls, whose arguments come in opposite order.
 */
#include "platform/local_time.h"

namespace platform {

std::tm local_time(std::time_t moment) {
  std::tm parts{};
#ifdef _WIN32
  localtime_s(&parts, &moment);
#else
  localtime_r(&moment, &parts);
#endif
  return parts;
}

}  // namespace platform
