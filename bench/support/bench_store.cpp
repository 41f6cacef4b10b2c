#include "bench_store.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "core/config_manager.h"
#include "db/db_path.h"
#include "db/schema.h"

namespace benchsupport {

std::filesystem::path fresh_store(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("tavir-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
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

}  // namespace benchsupport
