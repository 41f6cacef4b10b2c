/*
 * Asks the system for the running program's own path; a failed query becomes an empty path.
 */
#include "platform/executable.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <system_error>
#include <vector>

namespace platform {

std::filesystem::path executable_path() {
#ifdef _WIN32
  std::vector<wchar_t> buf(32768);
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  // n equal to the buffer size means the path was cut short, so it is refused.
  if (n == 0 || n >= buf.size()) return {};
  return std::filesystem::path(std::wstring(buf.data(), n));
#else
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
#endif
}

}  // namespace platform
