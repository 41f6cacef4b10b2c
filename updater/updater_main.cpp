/*
 * Turns the command line into one update run and its exit code. The steps of the run depend on
 * their order: the package is checked before anything is touched, and the installation starts only
 * once the application has ended. An UpdaterError from installing or starting leads to an attempt
 * to start the application from the given folder.
 */
#include "updater/updater_main.h"

#include <ostream>
#include <system_error>

#include "updater/installer.h"
#include "updater/updater_error.h"
#include "updater/utf8_path.h"
#include "updater/wait_for_exit.h"

namespace updater {

namespace {

bool package_exists(const std::string& package) {
  std::error_code ec;
  // The error code overload reports a path that cannot be examined as false instead of throwing.
  return !package.empty() && std::filesystem::is_regular_file(path_from_utf8(package), ec);
}

}  // namespace

int run_update(const UpdaterOptions& options, SystemTools& tools, Clock& clock, const UpdateLog& log) {
  log.write("Start mini-updatera.");
  if (!package_exists(options.package)) {
    log.write("Brak paczki aktualizacji: " + options.package);
    return EXIT_NO_PACKAGE;
  }
  if (!wait_for_app_exit(tools, clock, log, options.pid, options.app_exe_name)) {
    log.write("Timeout oczekiwania na zamkniecie aplikacji.");
    return EXIT_APP_STILL_RUNNING;
  }
  const std::filesystem::path install_dir = path_from_utf8(options.install_dir);
  try {
    install_msi(tools, log, path_from_utf8(options.package));
    // The folder is looked up after the installation, with install_dir passed along; the fallback
    // below uses install_dir directly.
    start_app(tools, installed_app_folder(tools, options.app_exe_name, install_dir), options.app_exe_name);
  } catch (const UpdaterError& e) {
    log.write(std::string("Blad aktualizacji: ") + e.what());
    try {
      start_app(tools, install_dir, options.app_exe_name);
    } catch (const UpdaterError&) {
      // The old version could not be started either; the exit code already tells the failure.
    }
    // Returned even when the application could be started again, since the update itself failed.
    return EXIT_UPDATE_FAILED;
  }
  log.write("Aktualizacja zakonczona pomyslnie.");
  return EXIT_UPDATED;
}

int updater_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const auto parsed = parse_options(args);
  // Help goes to out with code 0 and a usage error to err; both return before any tool or log is
  // created.
  if (const auto* exit = std::get_if<CommandLineExit>(&parsed)) {
    (exit->exit_code == 0 ? out : err) << exit->text;
    return exit->exit_code;
  }
  const std::unique_ptr<SystemTools> tools = make_system_tools();
  const UpdateLog log(default_log_path(), system_clock());
  return run_update(std::get<UpdaterOptions>(parsed), *tools, system_clock(), log);
}

}  // namespace updater
