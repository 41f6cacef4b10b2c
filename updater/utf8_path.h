// Paths and UTF-8 text: the updater keeps every option as UTF-8, and these two functions keep
// non-ASCII folder names (user names in temporary paths) intact on Windows, where a narrow
// std::string would otherwise be read in the ANSI code page.
#pragma once
#include <filesystem>
#include <string>

namespace updater {

std::filesystem::path path_from_utf8(const std::string& text);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace updater
