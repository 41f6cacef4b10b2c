/*
 * Reads the synchronisation settings from the environment and turns tab numbers into titles and
 * KSeF subjects. The rate-limit wait is loaded into an atomic by an explicit call, while the other
 * environment settings are read afresh each time they are asked for.
 */
#include "sync/sync_settings.h"

#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "core/text.h"

namespace invoice_sync {

std::atomic<int> RATE_LIMIT_WAIT_SECONDS{15};

namespace {

std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value ? core::trim(value) : std::string();
}

// The whole number of `text` (sign allowed, surrounding spaces already trimmed), as Python's int().
int whole_number(const char* name, const std::string& text) {
  auto value = core::parse_whole_number(text);
  // The range is checked before the cast, so 3000000000 is refused instead of being cut down to a
  // wrong int.
  if (!value || *value < INT_MIN || *value > INT_MAX) {
    throw std::invalid_argument(std::string(name) + " musi byc liczba calkowita (podano: " + text + ").");
  }
  return static_cast<int>(*value);
}

}  // namespace

void load_rate_limit_wait_seconds() {
  // Only an unset variable keeps the current value; one that is set but blank still goes through
  // the parser.
  if (std::getenv("KSEF_RATE_LIMIT_WAIT_SECONDS") == nullptr) return;
  RATE_LIMIT_WAIT_SECONDS = whole_number("KSEF_RATE_LIMIT_WAIT_SECONDS", env_text("KSEF_RATE_LIMIT_WAIT_SECONDS"));
}

std::optional<std::string> initial_meta_from() {
  std::string text = env_text("KSEF_INITIAL_META_FROM");
  if (text.empty()) return std::nullopt;
  return text;
}

int resume_max_attempts() {
  if (std::getenv("KSEF_RATE_LIMIT_RESUME_MAX_ATTEMPTS") == nullptr) return DEFAULT_RESUME_MAX_ATTEMPTS;
  int value = whole_number("KSEF_RATE_LIMIT_RESUME_MAX_ATTEMPTS", env_text("KSEF_RATE_LIMIT_RESUME_MAX_ATTEMPTS"));
  // Zero and negative values become 1, so at least one resume is allowed.
  return value < 1 ? 1 : value;
}

const char* tab_title(const std::string& tab) {
  if (tab == "1") return "Sprzedażowe";
  if (tab == "2") return "Zakupowe";
  if (tab == "3") return "Inne";
  // Any text other than "1" to "3" gets this title, whereas subject_for_tab returns nothing for an
  // unknown tab.
  return "Upoważnione";
}

std::optional<std::string> subject_for_tab(const std::string& tab) {
  if (tab == "1" || tab == "2" || tab == "3" || tab == "4") return "Subject" + tab;
  return std::nullopt;
}

std::string oversized_xml_message(const std::string& ksef_number) {
  return "Faktura " + ksef_number + ": dokument XML jest większy niż " +
         std::to_string(MAX_INVOICE_XML_BYTES / 1'000'000) +
         " MB (limit programu), więc nie został pobrany ani zapisany. Faktura zostaje na liście bez XML.";
}

}  // namespace invoice_sync
