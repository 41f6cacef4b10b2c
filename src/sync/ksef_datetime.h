// Date-times as the synchronisation exchanges them with KSeF: reading ISO-8601 texts (with or
// without a UTC offset) and writing the whole-second UTC form sent in metadata queries.
#pragma once
#include <chrono>
#include <optional>
#include <string>

namespace invoice_sync {

using TimePoint = std::chrono::system_clock::time_point;

struct IsoDateTime {
  TimePoint instant;        // UTC; a text without offset is read as if it were UTC
  bool has_offset = false;  // false: the text named no zone and can't be compared with "now"
};

// "YYYY-MM-DD", optionally followed by "T" or a space, "HH:MM[:SS[.fraction]]" and "Z" or
// "±HH[:MM]"; every "Z" is read as "+00:00". Empty or unreadable text gives nothing.
std::optional<IsoDateTime> _parse_iso_datetime(const std::string& text);

// The instant in UTC as "YYYY-MM-DDTHH:MM:SS+00:00" (fraction dropped).
std::string _format_ksef_datetime(TimePoint instant);

// Orders two KSeF date-time texts by the instants they name; texts that can't be read (or lack
// an offset) are compared as text.
int compare_ksef_datetimes(const std::string& a, const std::string& b);
// The earlier of the two texts by that order (the first when they name the same instant).
std::string earlier_ksef_datetime(const std::string& a, const std::string& b);

}  // namespace invoice_sync
