// What several benchmark programs share: a storage folder of a benchmark's own, with the
// configuration store built on it and every table of the database made, and the CPU time of
// the calling thread.
#pragma once
#include <filesystem>
#include <string>

namespace benchsupport {

// An empty folder in the temporary folder, named after the process and `name`.
std::filesystem::path scratch_dir(const std::string& name);

// scratch_dir(name) as HOME and storage folder, with the configuration store, the database
// path and every table.
std::filesystem::path prepare_store(const std::string& name);

double thread_cpu_seconds();

}  // namespace benchsupport
