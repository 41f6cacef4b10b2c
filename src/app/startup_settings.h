// Settings the program reads from the environment once at start, and the production check.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace app {

constexpr const char* SECRET_KEY_VAR = "KSEF_SECRET_KEY";
// Second session-secret variable, read only when the first is empty.
constexpr const char* SECRET_KEY_FALLBACK_VAR = "SECRET_KEY";

struct StartupSettings {
  std::string host = "127.0.0.1";
  int port = 5050;
  bool debug = false;
  bool production = false;
  std::string secret_key;  // from the environment; empty when not set
  bool open_browser = true;
};

// Thrown for a setting that cannot be used (for example a KSEF_PORT that is not a number).
struct SettingsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Boolean setting: trimmed, lower-cased; empty or absent gives the default, otherwise true
// exactly for "1", "true", "yes", "on".
bool _env_bool(const char* name, bool fallback);
bool _is_production_mode();
StartupSettings read_startup_settings();

// The problems that forbid starting in production mode, in the order they are checked;
// empty outside production mode.
std::vector<std::string> production_problems(const StartupSettings& s);

}  // namespace app
