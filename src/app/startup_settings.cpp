/*
 * Turns environment variables into StartupSettings and lists what forbids a production start.
 * Flags are trimmed and lower-cased before is_true_word sees them, since it compares exact
 * lower-case words.
 */
#include "app/startup_settings.h"

#include "core/text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace app {
namespace {

// Unset and empty variables look the same here; code that must tell them apart asks getenv
// directly.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string trimmed(const std::string& s) { return core::trim(s); }

std::string lowered(std::string s) {
  // The unsigned char parameter matters: tolower is undefined for negative values other than EOF.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool is_true_word(const std::string& v) { return v == "1" || v == "true" || v == "yes" || v == "on"; }

int parse_port(const std::string& text) {
  std::string t = trimmed(text);
  auto value = core::parse_whole_number(t);
  if (!value) throw SettingsError("KSEF_PORT musi byc liczba calkowita (podano: " + t + ").");
  if (*value < 0 || *value > 65535) throw SettingsError("KSEF_PORT musi byc numerem portu 0-65535 (podano: " + t + ").");
  return static_cast<int>(*value);
}

}  // namespace

bool _env_bool(const char* name, bool fallback) {
  std::string v = lowered(trimmed(env(name)));
  if (v.empty()) return fallback;
  // An unknown word gives false even when the fallback is true: KSEF_OPEN_BROWSER=maybe keeps the
  // browser closed.
  return is_true_word(v);
}

bool _is_production_mode() {
  std::string kind = lowered(trimmed(env("KSEF_ENV")));
  // Either variable is enough, so KSEF_PRODUCTION_MODE=0 does not cancel KSEF_ENV=prod.
  return _env_bool("KSEF_PRODUCTION_MODE", false) || kind == "prod" || kind == "production";
}

StartupSettings read_startup_settings() {
  StartupSettings s;
  if (const char* host = std::getenv("KSEF_HOST")) s.host = host;
  // Only an unset variable takes 5050; a set one goes to parse_port, even when empty.
  s.port = parse_port(std::getenv("KSEF_PORT") ? env("KSEF_PORT") : "5050");
  s.debug = is_true_word(lowered(trimmed(env("KSEF_DEBUG").empty() ? "0" : env("KSEF_DEBUG"))));
  s.production = _is_production_mode();
  s.secret_key = trimmed(env(SECRET_KEY_VAR));
  // Trimming comes first, so a value of spaces alone also falls through to the second variable.
  if (s.secret_key.empty()) s.secret_key = trimmed(env(SECRET_KEY_FALLBACK_VAR));
  s.open_browser = _env_bool("KSEF_OPEN_BROWSER", true);
  return s;
}

std::vector<std::string> production_problems(const StartupSettings& s) {
  std::vector<std::string> problems;
  if (!s.production) return problems;
  if (s.secret_key.empty()) {
    problems.push_back(std::string("Brak ") + SECRET_KEY_VAR + "/" + SECRET_KEY_FALLBACK_VAR + " w trybie produkcyjnym.");
  }
  if (s.debug) problems.push_back("KSEF_DEBUG musi byc wylaczone (0) w produkcji.");
  return problems;
}

}  // namespace app
