// What several benchmark programs share: a storage folder of a benchmark's own, with the
// configuration store built on it and every table of the database made, the CPU time of the
// calling thread, and the process's memory.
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

// A field of /proc/self/status in MB ("VmHWM:" the peak, "VmRSS:" now); 0 where there is none.
double memory_mb(const char* field);
// From here on VmHWM is the peak of what follows, not of the process so far.
void count_peak_memory_from_here();

}  // namespace benchsupport
