// Windows has no argument vector: a child gets one command line that its C runtime splits
// again. These functions quote each argument so that it comes back whole (spaces, quotes,
// backslashes before quotes), following the rules of CommandLineToArgvW.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace updater {

std::wstring quote_windows_argument(std::wstring_view arg);
// The arguments quoted and joined with single spaces.
std::wstring windows_command_line(const std::vector<std::wstring>& args);

}  // namespace updater
