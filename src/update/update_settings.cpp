/*
 * Holds the process-wide update settings behind one mutex; update_settings hands out a copy, while
 * update_clock returns a reference, so a clock set here must outlive its users.
 */
#include "update/update_settings.h"

#include <cstdlib>
#include <mutex>

#include "core/text.h"

namespace update {
namespace {

std::mutex SETTINGS_LOCK;
UpdateSettings SETTINGS;

}  // namespace

void load_update_settings() {
  const char* value = std::getenv("KSEF_UPDATE_URL");
  std::lock_guard lock(SETTINGS_LOCK);
  // An unset variable gives an empty address; the clock is left as it was.
  SETTINGS.base_url = value ? core::trim(value) : std::string();
}

UpdateSettings update_settings() {
  std::lock_guard lock(SETTINGS_LOCK);
  return SETTINGS;
}

core::Clock& update_clock() {
  std::lock_guard lock(SETTINGS_LOCK);
  return SETTINGS.clock ? *SETTINGS.clock : core::system_clock();
}

void set_update_settings(UpdateSettings settings) {
  std::lock_guard lock(SETTINGS_LOCK);
  SETTINGS = std::move(settings);
}

}  // namespace update
