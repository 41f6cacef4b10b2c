// The updater's main sequence: check the package, wait for the main program to end, install,
// start the new version; every outcome is a log line and an exit code, never a message.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "updater/clock.h"
#include "updater/options.h"
#include "updater/system_tools.h"
#include "updater/update_log.h"

namespace updater {

inline constexpr int EXIT_UPDATED = 0;
inline constexpr int EXIT_NO_PACKAGE = 2;
inline constexpr int EXIT_APP_STILL_RUNNING = 3;
inline constexpr int EXIT_UPDATE_FAILED = 4;  // after an attempt to start the old version again

int run_update(const UpdaterOptions& options, SystemTools& tools, Clock& clock, const UpdateLog& log);

// The whole program: the arguments (UTF-8, without the program name), the real tools, the
// system clock and the log in the temporary folder. out/err receive the help and usage texts.
int updater_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace updater
