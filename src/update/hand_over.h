// The hand-over to the updater: where the program is installed, which copy of TAVIR-Updater is
// started, and with which command line.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace update {

inline constexpr const char* UPDATER_EXE_NAME = "TAVIR-Updater.exe";
inline constexpr const char* DEV_APP_IMAGE_NAME = "TAVIR-KSEF.exe";
inline constexpr const char* LAUNCHER_NAME = "launcher.ps1";

// Starts a program that outlives this one (platform::start_detached_process in the program).
using StartDetached = std::function<void(const std::filesystem::path& program, const std::vector<std::filesystem::path>& args,
                                         const std::filesystem::path& working_dir)>;

struct InstallLocation {
  std::filesystem::path install_dir;
  std::string app_image_name;
};

// Installed: the executable's folder and file name; a development run: the program's root
// folder and TAVIR-KSEF.exe.
InstallLocation _resolve_install_dir_for_update(bool packaged, const std::filesystem::path& executable,
                                                const std::filesystem::path& program_root);

// TAVIR-KSEF-updater-runs in the system's temporary folder.
std::filesystem::path updater_runs_folder();

// launcher.ps1 in the install folder when it exists, else empty.
std::filesystem::path launcher_path(const std::filesystem::path& install_dir);

// The updater's arguments after the program: --package, --install-dir, --app-exe-name, --pid,
// and --launcher when a launcher is given.
std::vector<std::filesystem::path> updater_arguments(const std::filesystem::path& package,
                                                     const std::filesystem::path& install_dir,
                                                     const std::string& image_name, long pid,
                                                     const std::filesystem::path& launcher);

// Copies the updater (with its file times) into the runs folder as TAVIR-Updater-<32 hex>.exe,
// so that the installer may replace the installed one, and starts the copy in the install
// folder with this process's id. Throws with the reason when the copy or the start fails; the
// copy is never removed.
void _spawn_detached_updater(const StartDetached& start, const std::filesystem::path& updater,
                             const std::filesystem::path& package, const std::filesystem::path& install_dir,
                             const std::string& image_name, const std::filesystem::path& launcher);

}  // namespace update
