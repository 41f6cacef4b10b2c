// The secret that signs the browsers' session cookies.
#pragma once
#include <filesystem>
#include <string>

namespace app {

// The environment's secret when given; else the one kept protected in
// <storage>/.session_secret_key (made and stored on first use); else, when that file cannot
// be read or written, 32 random bytes for this run only (with a warning line).
std::string _get_or_create_persistent_session_secret(const std::string& env_secret,
                                                     const std::filesystem::path& storage_dir);

}  // namespace app
