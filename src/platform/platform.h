// Facts about the operating system the program runs on.
#pragma once

namespace platform {

// True when the program runs on Windows; fixed for the life of the process.
constexpr bool is_windows() {
#ifdef _WIN32
  return true;
#else
  return false;
#endif
}

}  // namespace platform
