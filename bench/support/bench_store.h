// What several benchmark programs share: a fresh storage folder with the configuration store
// and every table of the database, and the CPU time of the calling thread.
#pragma once
#include <filesystem>
#include <string>

namespace benchsupport {

// <temp>/tavir-<name>-<pid>, emptied, as HOME and storage folder, the database in it.
std::filesystem::path fresh_store(const std::string& name);

double thread_cpu_seconds();

}  // namespace benchsupport
