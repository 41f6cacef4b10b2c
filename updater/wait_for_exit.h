// Waiting for the main program to end before anything is installed: about three minutes, with
// forced terminations from the sixth second on, at least three seconds apart.
#pragma once
#include <chrono>
#include <string>

#include "updater/clock.h"
#include "updater/system_tools.h"
#include "updater/update_log.h"

namespace updater {

struct WaitTimes {
  std::chrono::seconds limit{180};       // from the start of the wait
  std::chrono::seconds first_force{6};   // the first forced termination is due then
  std::chrono::seconds force_every{3};   // and each next one that much later
  std::chrono::seconds pass_pause{1};    // between two checks
  std::chrono::seconds final_pause{2};   // after the last forced termination
};

// True when neither the process with that id nor any process of that image name runs any more;
// false when one still runs after the time limit and a last forced termination.
bool wait_for_app_exit(SystemTools& tools, Clock& clock, const UpdateLog& log, long long pid,
                       const std::string& image_name, const WaitTimes& times = {});

}  // namespace updater
