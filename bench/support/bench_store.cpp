/*
 * Gives a benchmark a storage folder named after its process id, so parallel runs stay apart, and
 * reads the process's time and memory from Linux. prepare_store has to come before any use of the
 * database, since it sets the folder, configuration and database path before the tables are made.
 */
#include "bench_store.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "core/config_manager.h"
#include "db/db_path.h"
#include "db/schema.h"

namespace benchsupport {

namespace fs = std::filesystem;

fs::path scratch_dir(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("tavir-bench-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

fs::path prepare_store(const std::string& name) {
  const fs::path dir = scratch_dir(name);
  ::setenv("HOME", dir.c_str(), 1);
  ::unsetenv("KSEF_DB_PATH");
  core::init_config_manager({dir, false, {}, dir});
  db::set_db_path(dir / "faktury.db");
  db::init_app_data();
  return dir;
}

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double memory_mb(const char* field) {
  std::ifstream status("/proc/self/status");
  // The kernel gives these fields in kB: "VmRSS:   20480 kB" becomes 20480 / 1024 = 20.
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024.0;
  return 0;
}

void count_peak_memory_from_here() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace benchsupport
