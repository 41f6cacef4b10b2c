/*
 * Keeps one end time and one message per kind of call in a single registry behind a mutex. Marking
 * a limit writes there; the readers work out the seconds left from the clock on each call, so no
 * timer runs and a limit simply ends when its time has passed. Public functions that take a kind
 * normalise it before touching the map, which therefore keeps to its three keys.
 */
#include "sync/rate_limit_state.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <regex>

#include "core/text.h"
#include "sync/sync_settings.h"

namespace invoice_sync {
namespace {

using Millis = std::chrono::milliseconds;

struct RateLimitEntry {
  Millis until{0};  // since the epoch; whole milliseconds so that rounding up is exact
  std::string message;
};

struct RateLimitRegistry {
  std::mutex lock;
  std::map<std::string, RateLimitEntry> entries{{"meta", {}}, {"xml", {}}, {"export", {}}};
};

// Never destroyed: background jobs may still read it while the process exits.
RateLimitRegistry& RATE_LIMIT_STATE() {
  static auto* state = new RateLimitRegistry();
  return *state;
}

Millis epoch_millis(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<Millis>(at.time_since_epoch());
}

std::string default_message(const std::string& kind, int seconds) {
  return "Limit zapytań KSeF (" + kind + ") aktywny. Spróbuj za " + std::to_string(seconds) + "s.";
}

// The message with the number of its first "po N sekund…", else "za N sekund…", else "za Ns"
// replaced by `seconds`; the remaining-seconds suffix when none of them is there.
std::string refresh_seconds(const std::string& message, int seconds) {
  // Tried in this order, and only the first match of the first fitting pattern changes: "Spróbuj
  // za 30s." with 12 seconds left becomes "Spróbuj za 12s.". The text of default_message fits the
  // third pattern, so it counts down as well.
  static const std::regex patterns[] = {
      std::regex(R"((\bpo\s+)(\d+)(\s+sekund))", std::regex::icase),
      std::regex(R"((\bza\s+)(\d+)(\s+sekund))", std::regex::icase),
      std::regex(R"((\bza\s+)(\d+)(\s*s\b))", std::regex::icase),
  };
  for (const auto& pattern : patterns) {
    std::smatch match;
    if (std::regex_search(message, match, pattern)) {
      return match.prefix().str() + match[1].str() + std::to_string(seconds) + match[3].str() + match.suffix().str();
    }
  }
  return message + " (pozostało " + std::to_string(seconds) + "s)";
}

// Needs either the registry's lock held or an entry copied out of it.
int seconds_left_locked(const RateLimitEntry& entry, Millis now) {
  long long left = (entry.until - now).count();
  // Rounds up in whole milliseconds: 200 gives 1, 1000 gives 1 and 1001 gives 2.
  return left > 0 ? static_cast<int>((left + 999) / 1000) : 0;
}

}  // namespace

std::string _normalize_rate_limit_kind(const std::string& kind) {
  std::string k = core::trim(kind);
  // The unsigned char matters: std::tolower is undefined for negative values, which bytes of
  // non-ASCII text can have.
  std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Unknown kinds share the "meta" limit: " XML " gives "xml", but "pdf" gives "meta".
  return k == "xml" || k == "export" ? k : "meta";
}

void _mark_rate_limit_active(int wait_seconds, const std::string& message, const std::string& kind, core::Clock& clock,
                             std::optional<std::chrono::system_clock::time_point> since) {
  std::string k = _normalize_rate_limit_kind(kind);
  int wait = std::max(0, wait_seconds);
  Millis start = epoch_millis(since ? *since : clock.now());
  auto& state = RATE_LIMIT_STATE();
  std::lock_guard guard(state.lock);
  RateLimitEntry& entry = state.entries[k];
  // A later mark can't shorten a running limit: with 60 s left, a new wait of 20 s changes
  // nothing. Its message is still taken over below.
  entry.until = std::max(entry.until, start + std::chrono::seconds(wait));
  if (!core::trim(message).empty()) {
    entry.message = message;
  } else if (entry.message.empty()) {
    entry.message = default_message(k, wait);
  }
}

void mark_rate_limit_of_answer(const ksef::KsefInvoiceManager& manager, const std::string& kind, core::Clock& clock) {
  int wait = manager.last_rate_limit_seconds > 0 ? manager.last_rate_limit_seconds : RATE_LIMIT_WAIT_SECONDS.load();
  // Counting from the answer's arrival leaves out time already spent: a wait of 30 s marked 3 s
  // after the answer has 27 s left.
  _mark_rate_limit_active(wait, manager.last_rate_limit_message, kind, clock, manager.last_answer_at);
}

int _get_rate_limit_seconds_left(const std::string& kind, core::Clock& clock) {
  std::string k = _normalize_rate_limit_kind(kind);
  Millis now = epoch_millis(clock.now());
  auto& state = RATE_LIMIT_STATE();
  std::lock_guard guard(state.lock);
  return seconds_left_locked(state.entries[k], now);
}

std::string _get_rate_limit_message(const std::string& kind, core::Clock& clock) {
  std::string k = _normalize_rate_limit_kind(kind);
  Millis now = epoch_millis(clock.now());
  RateLimitEntry entry;
  {
    auto& state = RATE_LIMIT_STATE();
    std::lock_guard guard(state.lock);
    // Copied so that the regex work below runs without the lock and doesn't hold up other threads.
    entry = state.entries[k];
  }
  int left = seconds_left_locked(entry, now);
  if (left <= 0) return "";
  if (entry.message.empty()) return default_message(k, left);
  return refresh_seconds(entry.message, left);
}

void _reset_rate_limit_state() {
  auto& state = RATE_LIMIT_STATE();
  std::lock_guard guard(state.lock);
  // Entries are overwritten in place, so the three keys stay in the map.
  for (auto& [kind, entry] : state.entries) entry = RateLimitEntry{};
}

}  // namespace invoice_sync
