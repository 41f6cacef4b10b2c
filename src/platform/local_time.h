// The calendar fields of a moment in the computer's own time zone.
#pragma once
#include <ctime>

namespace platform {

std::tm local_time(std::time_t moment);

}  // namespace platform
