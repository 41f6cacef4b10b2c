// ISO 8601 dates and date-times as the checks read them: YYYY-MM-DD, optionally followed by "T"
// or a space and HH:MM[:SS[.fraction]] with an optional zone (Z, +HH:MM, +HHMM). A bare date
// stands for its midnight; the zone is not taken into account when comparing.
#pragma once
#include <optional>
#include <string_view>
#include <tuple>

namespace fa3 {

struct IsoDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

  friend bool operator<(const IsoDateTime& a, const IsoDateTime& b) {
    return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second) <
           std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
  }
};

// nullopt for text of another form or a day that the calendar does not have.
std::optional<IsoDateTime> parse_iso_date_time(std::string_view text);

}  // namespace fa3
