// Installing the verified MSI package with msiexec and finding where the installer put the
// program (the App Paths registry value, else the old install folder).
#pragma once
#include <filesystem>
#include <string>

#include "updater/system_tools.h"
#include "updater/update_log.h"

namespace updater {

// Runs msiexec /i {package} /passive /norestart and waits for it; exit codes 0, 3010 and 1641
// are success. Throws UpdaterError for a package that is not .msi or a failed installation.
void install_msi(SystemTools& tools, const UpdateLog& log, const std::filesystem::path& package);

// The folder of the file named by the App Paths value of exe_name when that value is a path of
// an existing file; install_dir in every other case.
std::filesystem::path installed_app_folder(SystemTools& tools, const std::string& exe_name,
                                           const std::filesystem::path& install_dir);

// Starts {folder}/{exe_name} detached with the folder as working directory, without waiting.
// Throws UpdaterError when there is no such file or it cannot be started.
void start_app(SystemTools& tools, const std::filesystem::path& folder, const std::string& exe_name);

}  // namespace updater
