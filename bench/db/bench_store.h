// A storage folder of a benchmark's own: the configuration store built on it and every table
// of the database made.
#pragma once
#include <filesystem>
#include <string>

namespace dbbench {

// An empty folder in the temporary folder, named after the process and `name`.
std::filesystem::path scratch_dir(const std::string& name);

// scratch_dir(name) with the configuration store, the database path and every table.
std::filesystem::path prepare_store(const std::string& name);

}  // namespace dbbench
