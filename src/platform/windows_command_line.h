// A Windows child gets one command line that its C runtime splits again into arguments: each
// argument is quoted so that it comes back whole (spaces, quotes, backslashes before quotes),
// following the rules of CommandLineToArgvW. Plain text work, built on every system.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::wstring quote_windows_argument(std::wstring_view arg);
// The arguments quoted and joined with single spaces.
std::wstring windows_command_line(const std::vector<std::wstring>& args);

}  // namespace platform
