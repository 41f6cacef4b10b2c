// Where the running program's executable lives.
#pragma once
#include <filesystem>

namespace platform {

// Absolute path of the running executable; empty when the system cannot tell.
std::filesystem::path executable_path();

}  // namespace platform
