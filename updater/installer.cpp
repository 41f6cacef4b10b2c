/*
 * Installs the package and starts the program afterwards. The folder search sits between the two
 * steps, because the installer may have put the program somewhere new. Failures of the
 * installation or the start are thrown as UpdaterError, while a useless registry value only leads
 * back to the old folder.
 */
#include "updater/installer.h"

#include <system_error>

#include "updater/text.h"
#include "updater/updater_error.h"
#include "updater/utf8_path.h"

namespace updater {

namespace {

// The Windows Installer codes 3010 and 1641 mean success with a restart needed or already begun.
bool is_success_code(int code) { return code == 0 || code == 3010 || code == 1641; }

bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  // With the error code overload, a path that cannot be examined counts as no file and does not
  // throw.
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

void install_msi(SystemTools& tools, const UpdateLog& log, const std::filesystem::path& package) {
  // Compared in lower case, so "P.MSI" passes; a refused package never reaches the log line or
  // msiexec.
  if (lower_ascii(path_to_utf8(package.extension())) != ".msi") {
    throw UpdaterError("Nieobslugiwany format paczki aktualizacji. Oczekiwano pliku MSI.");
  }
  const std::string path = path_to_utf8(package);
  log.write("Uruchamianie instalatora MSI: " + path);
  const std::optional<RunResult> result = tools.run(Tool::msiexec, {"/i", path, "/passive", "/norestart"}, RunOptions{});
  // No result means msiexec did not run, so there is no exit code to report.
  if (!result) throw UpdaterError("Nie udalo sie uruchomic instalatora MSI.");
  if (!is_success_code(result->exit_code)) {
    throw UpdaterError("Instalacja MSI nie powiodla sie (kod=" + std::to_string(result->exit_code) + ").");
  }
}

std::filesystem::path installed_app_folder(SystemTools& tools, const std::string& exe_name,
                                           const std::filesystem::path& install_dir) {
  const std::optional<std::string> value = tools.app_path_value(exe_name);
  if (!value) return install_dir;
  const std::string path = trimmed(*value);
  if (path.empty() || !is_file(path_from_utf8(path))) return install_dir;
  return path_from_utf8(path).parent_path();
}

void start_app(SystemTools& tools, const std::filesystem::path& folder, const std::string& exe_name) {
  const std::filesystem::path exe = folder / path_from_utf8(exe_name);
  if (!is_file(exe)) throw UpdaterError("Nie znaleziono pliku aplikacji po aktualizacji: " + path_to_utf8(exe));
  if (!tools.start_detached(exe, folder)) {
    throw UpdaterError("Nie udalo sie uruchomic aplikacji: " + path_to_utf8(exe));
  }
}

}  // namespace updater
