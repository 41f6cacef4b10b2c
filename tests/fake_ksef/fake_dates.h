// ISO-8601 date-times as KSeF writes them, for the fake's range filters.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace fake_ksef {

// Milliseconds since 1970 of "YYYY-MM-DDTHH:MM:SS[.fff][Z|±HH:MM]" (no offset: UTC).
std::optional<int64_t> parse_iso_ms(const std::string& text);
// "YYYY-MM-DDTHH:MM:SS.mmm+00:00"
std::string format_iso_ms(int64_t ms);
int64_t now_ms();
// The same instant three calendar months later.
int64_t plus_three_months(int64_t ms);

}  // namespace fake_ksef
