// RATE_LIMIT_STATE: until when KSeF asked the program to wait, per kind of call ("meta" for
// metadata queries, "xml" for downloads), shared by every request and job of the process.
#pragma once
#include <string>

#include "core/clock.h"

namespace invoice_sync {

// Trimmed, lower-cased; "meta" unless it is "meta" or "xml".
std::string _normalize_rate_limit_kind(const std::string& kind);

// Starts or extends the limit: until = the later of its current end and now + wait (a negative
// wait counts as 0). A non-empty message replaces the stored one.
void _mark_rate_limit_active(int wait_seconds, const std::string& message, const std::string& kind,
                             core::Clock& clock = core::system_clock());

// Whole seconds until the limit ends, 0 when it is over.
int _get_rate_limit_seconds_left(const std::string& kind, core::Clock& clock = core::system_clock());

// Empty while no limit is active; otherwise the stored message with its seconds brought up to date.
std::string _get_rate_limit_message(const std::string& kind, core::Clock& clock = core::system_clock());

// Both kinds back to "no limit, no message" (tests).
void _reset_rate_limit_state();

}  // namespace invoice_sync
