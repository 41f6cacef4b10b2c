// Folders the operating system names for the current user: home, local application data and
// the temporary folder.
#pragma once
#include <filesystem>
#include <optional>

namespace platform {

// HOME (USERPROFILE on Windows) when set and not empty, else what the system reports for
// the current user. Throws when neither gives a folder.
std::filesystem::path home_dir();

// LOCALAPPDATA when set and not empty.
std::optional<std::filesystem::path> local_app_data();

// The system's temporary folder (TMPDIR, TEMP, ... as the platform defines it).
std::filesystem::path temp_dir();

}  // namespace platform
