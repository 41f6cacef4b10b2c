// Invoice numbers: the prefix of a format, an invoice type and a period (FV/2026/,
// KO-2026.04/ ...), the counter a number carries, and the proposal of the next number from the
// drafts in the database and the counters in the configuration.
#pragma once
#include <SQLiteCpp/Database.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace db {

// Invoice type as the issue form posts it (case matters) -> its prefix: FA -> FV, Kor -> KO,
// Zal -> ZL, Roz -> RZ; any other type gives FV.
extern const std::map<std::string, std::string, std::less<>> _INVOICE_TYPE_PREFIX;

using TimePoint = std::chrono::system_clock::time_point;

// The prefix for the format (the configured one when not given; a key not in the table builds
// the yearly prefix), the type and the local date of `now` (the current time when not given).
std::string invoice_number_prefix(const std::optional<std::string>& format_key = std::nullopt,
                                  std::string_view invoice_type = "",
                                  std::optional<TimePoint> now = std::nullopt);

// The counter in a number of the prefix: the leading digits after the prefix (after its last
// "/" when the rest holds one); 0 when the number does not begin with the prefix, has no
// digits there or they are out of range.
long long _number_from(std::string_view invoice_number, std::string_view prefix);

// Prefix and the number with at least four digits: FV/2026/0043, FV/2026/10000.
std::string format_invoice_number(std::string_view prefix, long long number);

// The proposed next number: one above the larger of the highest draft number of the prefix and
// its stored counter. Throws DbError or core::ConfigError (an unreadable configuration).
std::string generate_invoice_number(const std::optional<std::string>& format_key = std::nullopt,
                                    std::string_view invoice_type = "",
                                    std::optional<TimePoint> now = std::nullopt);
// The same on the caller's connection, inside its transaction.
std::string _next_invoice_number(SQLite::Database& db, const std::optional<std::string>& format_key,
                                 std::string_view invoice_type, std::optional<TimePoint> now);

// After a new draft was saved: raises the counter of the type's prefix (configured format,
// current date, not the issue date) to the number's counter. A failure is logged and dropped,
// the draft stays saved.
void raise_invoice_counter_after_save(std::string_view invoice_type, std::string_view invoice_number,
                                      std::optional<TimePoint> now = std::nullopt);

}  // namespace db
