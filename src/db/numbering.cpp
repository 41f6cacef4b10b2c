/*
 * Proposes the next invoice number and keeps the configured counters in step with saved drafts. A
 * prefix is built from format, type and local date; the highest counter under it is then sought in
 * both the draft table and the configuration, and one is added. A proposal reserves nothing: until
 * a draft is saved or a counter raised, repeated calls give the same number.
 */
#include "db/numbering.h"

#include <SQLiteCpp/Statement.h>

#include <charconv>
#include <ctime>
#include <limits>

#include "core/config_manager.h"
#include "core/invoice_number_formats.h"
#include "core/log.h"
#include "db/connection.h"

namespace db {
namespace {

std::string type_prefix(std::string_view invoice_type) {
  const auto it = _INVOICE_TYPE_PREFIX.find(invoice_type);
  return it == _INVOICE_TYPE_PREFIX.end() ? "FV" : it->second;
}

// Uses the local time zone, so around midnight at a month's or year's end the prefix can differ
// from the UTC date. localtime_r fills the caller's own buffer, which keeps concurrent calls
// apart.
std::tm local_date(TimePoint now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

std::string two_digits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// Compares parsed counters, because as text "9999" would rank above "10000". LIKE ignores ASCII
// letter case and only narrows the rows; _number_from checks the exact prefix again and gives 0
// for the others.
long long highest_draft_number(SQLite::Database& db, const std::string& prefix) {
  SQLite::Statement query(db, "SELECT invoice_number FROM invoices_draft WHERE invoice_number LIKE ?");
  query.bind(1, prefix + "%");
  long long highest = 0;
  while (query.executeStep()) {
    if (query.getColumn(0).isNull()) continue;
    highest = std::max(highest, _number_from(query.getColumn(0).getString(), prefix));
  }
  return highest;
}

long long stored_counter(const std::string& prefix) {
  const auto counters = core::config_manager().get_invoice_counters();
  const auto it = counters.find(prefix);
  return it != counters.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

}  // namespace

const std::map<std::string, std::string, std::less<>> _INVOICE_TYPE_PREFIX = {
    {"FA", "FV"}, {"Kor", "KO"}, {"Zal", "ZL"}, {"Roz", "RZ"}};

std::string invoice_number_prefix(const std::optional<std::string>& format_key, std::string_view invoice_type,
                                  std::optional<TimePoint> now) {
  const std::string format = format_key ? *format_key : core::config_manager().get_invoice_number_format();
  const std::tm date = local_date(now.value_or(std::chrono::system_clock::now()));
  const std::string type = type_prefix(invoice_type);
  const std::string year = std::to_string(date.tm_year + 1900), month = two_digits(date.tm_mon + 1);
  // For FA in April 2026 the three results are "FV-2026.04/", "FV/2026/04/" and, for any other
  // key, "FV/2026/".
  if (format == "YYYY_MM_NR") return type + "-" + year + "." + month + "/";
  if (format == "FV_YYYY_MM_NR") return type + "/" + year + "/" + month + "/";
  return type + "/" + year + "/";
}

// With prefix "FV/2026/", "FV/2026/0043" gives 43, and "FV/2026/04/0012" gives 12 because the text
// after the last slash counts. Trailing text is ignored: "0043A" still gives 43.
long long _number_from(std::string_view invoice_number, std::string_view prefix) {
  if (invoice_number.empty() || !invoice_number.starts_with(prefix)) return 0;
  std::string_view rest = invoice_number.substr(prefix.size());
  if (const auto slash = rest.rfind('/'); slash != std::string_view::npos) rest = rest.substr(slash + 1);
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  long long value = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + digits, value);
  return digits == 0 || ec != std::errc() ? 0 : value;
}

std::string format_invoice_number(std::string_view prefix, long long number) {
  std::string digits = std::to_string(number);
  if (number >= 0 && digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return std::string(prefix) + digits;
}

std::string _next_invoice_number(SQLite::Database& db, const std::optional<std::string>& format_key,
                                 std::string_view invoice_type, std::optional<TimePoint> now) {
  const std::string prefix = invoice_number_prefix(format_key, invoice_type, now);
  // The larger source wins: drafts up to 42 and a stored counter of 45 propose 0046. The stored
  // counter thus keeps its effect when the drafts behind it are gone.
  const long long highest = std::max(highest_draft_number(db, prefix), stored_counter(prefix));
  // Adding one to the largest long long would overflow, which is undefined for signed integers.
  if (highest == std::numeric_limits<long long>::max())
    throw DbError("Brak kolejnego numeru faktury dla prefiksu " + prefix + ": ustaw następny numer ręcznie.");
  return format_invoice_number(prefix, highest + 1);
}

std::string generate_invoice_number(const std::optional<std::string>& format_key, std::string_view invoice_type,
                                    std::optional<TimePoint> now) {
  return with_db([&](SQLite::Database& db) { return _next_invoice_number(db, format_key, invoice_type, now); });
}

void raise_invoice_counter_after_save(std::string_view invoice_type, std::string_view invoice_number,
                                      std::optional<TimePoint> now) {
  try {
    const std::string prefix = invoice_number_prefix(std::nullopt, invoice_type, now);
    // A number outside the current prefix parses to 0 and raises nothing: with "FV/2026/" current,
    // saving "FV/2025/0099" leaves the counters alone.
    if (const long long used = _number_from(invoice_number, prefix); used > 0)
      core::config_manager().bump_invoice_counter(prefix, used);
  } catch (const std::exception& e) {
    core::log_warning("Cannot raise the invoice number counter after saving " + std::string(invoice_number) + ": " +
                      e.what());
  }
}

}  // namespace db
