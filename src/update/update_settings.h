// Settings of the update client: the release server's base address (KSEF_UPDATE_URL, read at
// start; empty means no release checks and no network traffic) and the clock of the waits
// between download attempts.
#pragma once
#include <string>

#include "core/clock.h"

namespace update {

struct UpdateSettings {
  std::string base_url;
  core::Clock* clock = nullptr;  // nullptr: the system clock
};

// Reads KSEF_UPDATE_URL (trimmed) into the settings.
void load_update_settings();

UpdateSettings update_settings();
core::Clock& update_clock();
void set_update_settings(UpdateSettings settings);

}  // namespace update
