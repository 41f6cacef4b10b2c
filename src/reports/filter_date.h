// Dates typed into the filter forms, in the several forms users write them.
#pragma once
#include <optional>
#include <string_view>

namespace reports {

// A real calendar date as the number YYYYMMDD, so that dates compare as numbers.
using DayNumber = int;

// Trimmed; cut before "T" (and before a space when the rest still looks like Y-M-D with a
// time); then YYYY-MM-DD, DD-MM-YYYY, YYYY.MM.DD, DD.MM.YYYY, YYYY/MM/DD, DD/MM/YYYY or
// YYYYMMDD, the first form that fits. nullopt for empty text or no fitting form.
std::optional<DayNumber> parse_filter_date(std::string_view text);

// Year, month and day forming a real date, as a DayNumber.
std::optional<DayNumber> make_day(int year, int month, int day);

}  // namespace reports
