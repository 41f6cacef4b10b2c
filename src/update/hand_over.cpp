/*
 * Prepares and starts the updater that takes over from the running program.
 * _spawn_detached_updater copies the updater into the runs folder, builds its arguments with the
 * current process id, and passes both to the supplied start function.
 */
#include "update/hand_over.h"

#include "core/uuid.h"
#include "platform/detached_process.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace update {

InstallLocation _resolve_install_dir_for_update(bool packaged, const fs::path& executable, const fs::path& program_root) {
  // A packaged run with an empty executable path falls back to the development values.
  if (packaged && !executable.empty()) return {executable.parent_path(), executable.filename().string()};
  return {program_root, DEV_APP_IMAGE_NAME};
}

fs::path updater_runs_folder() { return platform::temp_dir() / "TAVIR-KSEF-updater-runs"; }

fs::path launcher_path(const fs::path& install_dir) {
  std::error_code ec;
  const fs::path launcher = install_dir / LAUNCHER_NAME;
  // With the error_code overload, a path that cannot be examined counts as no launcher instead of
  // throwing.
  return fs::is_regular_file(launcher, ec) ? launcher : fs::path();
}

std::vector<fs::path> updater_arguments(const fs::path& package, const fs::path& install_dir, const std::string& image_name,
                                        long pid, const fs::path& launcher) {
  std::vector<fs::path> args{"--package", package, "--install-dir", install_dir, "--app-exe-name", image_name,
                             "--pid", std::to_string(pid)};
  if (!launcher.empty()) {
    args.emplace_back("--launcher");
    args.push_back(launcher);
  }
  return args;
}

void _spawn_detached_updater(const StartDetached& start, const fs::path& updater, const fs::path& package,
                             const fs::path& install_dir, const std::string& image_name, const fs::path& launcher) {
  const fs::path runs = updater_runs_folder();
  fs::create_directories(runs);
  // A fresh name for each run avoids colliding with an earlier copy, which may still be running;
  // copy_file refuses to overwrite an existing file.
  const fs::path copy = runs / ("TAVIR-Updater-" + core::uuid4_hex() + ".exe");
  fs::copy_file(updater, copy);
  fs::last_write_time(copy, fs::last_write_time(updater));
  start(copy, updater_arguments(package, install_dir, image_name, platform::current_process_id(), launcher), install_dir);
}

}  // namespace update
