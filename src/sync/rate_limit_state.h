// RATE_LIMIT_STATE: until when KSeF asked the program to wait, per kind of call ("meta" for
// metadata queries, "xml" for downloads, "export" for the export of packages and its status),
// shared by every request and job of the process.
#pragma once
#include <optional>
#include <string>

#include "core/clock.h"
#include "ksef/ksef_invoice_manager.h"

namespace invoice_sync {

// Trimmed, lower-cased; "meta" unless it is "meta", "xml" or "export".
std::string _normalize_rate_limit_kind(const std::string& kind);

// Starts or extends the limit: until = the later of its current end and `since` (now when not
// given) + wait (a negative wait counts as 0). A non-empty message replaces the stored one.
void _mark_rate_limit_active(int wait_seconds, const std::string& message, const std::string& kind,
                             core::Clock& clock = core::system_clock(),
                             std::optional<std::chrono::system_clock::time_point> since = std::nullopt);

// Marks the limit that KSeF's last answer to `manager` (a 429) asked for: its wait, or
// RATE_LIMIT_WAIT_SECONDS when it named none, counted from the moment the answer came.
void mark_rate_limit_of_answer(const ksef::KsefInvoiceManager& manager, const std::string& kind, core::Clock& clock);

// Seconds until the limit ends, rounded up (a limit with 0.2 s left still counts as 1 s, so that
// waiting them out never resumes early); 0 when it is over.
int _get_rate_limit_seconds_left(const std::string& kind, core::Clock& clock = core::system_clock());

// Empty while no limit is active; otherwise the stored message with its seconds brought up to date.
std::string _get_rate_limit_message(const std::string& kind, core::Clock& clock = core::system_clock());

// Every kind back to "no limit, no message" (tests).
void _reset_rate_limit_state();

}  // namespace invoice_sync
