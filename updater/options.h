// The updater's command line: --package, --install-dir, --app-exe-name (required), --pid and
// --launcher, each followed by its value as a separate argument; -h/--help prints the help.
#pragma once
#include <string>
#include <variant>
#include <vector>

namespace updater {

struct UpdaterOptions {
  std::string package;       // UTF-8, as every text of the updater
  std::string install_dir;
  std::string app_exe_name;
  long long pid = 0;         // 0: no process id to watch
  std::string launcher;      // accepted for the main program's sake; has no effect
};

// What the program prints and the code it ends with when it does not run an update.
struct CommandLineExit {
  int exit_code = 0;         // 0 after the help, 2 after a usage error
  std::string text;          // the help (standard output) or usage and error (error stream)
};

inline constexpr int EXIT_USAGE = 2;

// The arguments without the program name.
std::variant<UpdaterOptions, CommandLineExit> parse_options(const std::vector<std::string>& args);

std::string usage_text();
std::string help_text();

}  // namespace updater
