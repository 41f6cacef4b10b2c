/*
 * Keeps one process-wide LookupSettings behind a mutex: the first use of either public function
 * reads the environment, and readers get a copy that later replacements do not touch.
 */
#include "lookup/lookup_settings.h"

#include <cstdlib>
#include <mutex>

#include "core/text.h"

namespace lookup {
namespace {

std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  std::string text = value ? core::trim(value) : std::string();
  return text.empty() ? fallback : text;
}

LookupSettings from_environment() {
  LookupSettings s;
  s.gus_url = env_or("KSEF_GUS_URL", DEFAULT_GUS_URL);
  s.gus_test_url = env_or("KSEF_GUS_TEST_URL", DEFAULT_GUS_TEST_URL);
  // The whitelist client appends a path that starts with "/", so "host//" is cut to "host" here.
  s.whitelist_url = env_or("KSEF_WHITELIST_URL", DEFAULT_WHITELIST_URL);
  while (s.whitelist_url.ends_with('/')) s.whitelist_url.pop_back();
  s.gus_test_key = env_or("KSEF_GUS_TEST_KEY", DEFAULT_GUS_TEST_KEY);
  return s;
}

struct SettingsSlot {
  std::mutex lock;
  LookupSettings settings = from_environment();
};

SettingsSlot& slot() {
  // Initialised once even when threads race, and never deleted, so it stays usable while the
  // program exits.
  static auto* s = new SettingsSlot();
  return *s;
}

}  // namespace

LookupSettings lookup_settings() {
  std::lock_guard guard(slot().lock);
  return slot().settings;
}

void set_lookup_settings(LookupSettings settings) {
  std::lock_guard guard(slot().lock);
  slot().settings = std::move(settings);
}

}  // namespace lookup
