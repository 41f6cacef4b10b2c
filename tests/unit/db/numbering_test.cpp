// Invoice numbering across formats, types, periods, the drafts and the counters.
#include "db/numbering.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

#include "core/config_manager.h"
#include "core/log.h"
#include "db/drafts.h"
#include "draft_fixture.h"

namespace {

using dbtest::draft_fields;

// Noon of a local date, so that the month does not depend on the time zone.
db::TimePoint local_noon(int year, int month, int day) {
  std::tm date{};
  // The tm structure counts years from 1900 and months from 0, so April 2026 is stored as 126 and
  // 3.
  date.tm_year = year - 1900;
  date.tm_mon = month - 1;
  date.tm_mday = day;
  date.tm_hour = 12;
  // A value of -1 makes mktime find out itself whether summer time applies on that date.
  date.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&date));
}

// Passing a fixed time keeps the expected prefixes independent of the day on which the tests run.
const db::TimePoint APRIL = local_noon(2026, 4, 15);

class Numbering : public dbtest::DraftTest {
 protected:
  // The draft only has to occupy its number, so the returned id is dropped.
  void draft(const std::string& number) { db::create_draft_invoice(draft_fields(number)); }
  // The numbering functions read this same object, so a setting changed through it affects the
  // calls that follow.
  core::ConfigManager& config() { return core::config_manager(); }
};

TEST_F(Numbering, CounterInANumber) {
  struct Case {
    const char* number;
    const char* prefix;
    long long counter;
  };
  // Only a number that starts with the exact prefix counts, letter case included. FV/2026/12/0003
  // gives 3, from its last part and not the 12, and the letter after 0012 is ignored. No digits,
  // or twenty digits that overflow a long long, give 0, the same as no match.
  for (const Case& c : std::vector<Case>{{"FV/2026/0012", "FV/2026/", 12},
                                         {"FV/2026/0012a", "FV/2026/", 12},
                                         {"FV/2026/12/0003", "FV/2026/", 3},
                                         {"FV/2025/0100", "FV/2026/", 0},
                                         {"fv/2026/0100", "FV/2026/", 0},
                                         {"FV/2026/abc", "FV/2026/", 0},
                                         {"", "FV/2026/", 0},
                                         {"FV/2026/99999999999999999999", "FV/2026/", 0},
                                         {"KO-2026.04/0009", "KO-2026.04/", 9}})
    EXPECT_EQ(db::_number_from(c.number, c.prefix), c.counter) << c.number;
  // The counter is padded to four digits, so 43 becomes 0043, while 10000 is longer and is kept
  // whole.
  EXPECT_EQ(db::format_invoice_number("FV/2026/", 43), "FV/2026/0043");
  EXPECT_EQ(db::format_invoice_number("FV/2026/", 10000), "FV/2026/10000");
}

TEST_F(Numbering, PrefixOfEveryFormatTypeAndPeriod) {
  struct Case {
    const char* format;
    const char* type;
    db::TimePoint when;
    const char* prefix;
  };
  // Kor, Zal and Roz have prefixes of their own, and the match is case-sensitive, so kor gets FV
  // just like FA and the empty type. An unknown format acts as FV_YYYY_NR. The date in January
  // 2027 checks that the month is padded to 01.
  for (const Case& c : std::vector<Case>{{"FV_YYYY_NR", "FA", APRIL, "FV/2026/"},
                                         {"FV_YYYY_NR", "Kor", APRIL, "KO/2026/"},
                                         {"YYYY_MM_NR", "Zal", APRIL, "ZL-2026.04/"},
                                         {"FV_YYYY_MM_NR", "Roz", APRIL, "RZ/2026/04/"},
                                         {"FV_YYYY_MM_NR", "kor", APRIL, "FV/2026/04/"},
                                         {"YYYY_MM_NR", "", local_noon(2027, 1, 2), "FV-2027.01/"},
                                         {"UNKNOWN", "FA", APRIL, "FV/2026/"}})
    EXPECT_EQ(db::invoice_number_prefix(std::string(c.format), c.type, c.when), c.prefix) << c.format << " " << c.type;
  config().save_invoice_number_format("YYYY_MM_NR");
  EXPECT_EQ(db::invoice_number_prefix(std::nullopt, "FA", APRIL), "FV-2026.04/") << "the configured format";
}

TEST_F(Numbering, NextNumberIsAboveTheDraftsAndTheCounter) {
  // With no drafts and no counter, numbering starts at 1.
  EXPECT_EQ(db::generate_invoice_number(std::nullopt, "FA", APRIL), "FV/2026/0001");

  config().save_invoice_number_format("YYYY_MM_NR");
  // The counter is below the number of the draft that follows, so the draft decides: the higher of
  // 7 and 9, plus one, is 10.
  config().set_invoice_counter("KO-2026.04/", 7);
  draft("KO-2026.04/0009");
  EXPECT_EQ(db::generate_invoice_number(std::nullopt, "Kor", APRIL), "KO-2026.04/0010");
  // Now the counter is above the draft's 9, so the next number is 21.
  config().set_invoice_counter("KO-2026.04/", 20);
  EXPECT_EQ(db::generate_invoice_number(std::nullopt, "Kor", APRIL), "KO-2026.04/0021");
  EXPECT_EQ(db::generate_invoice_number(std::nullopt, "Kor", local_noon(2026, 5, 1)), "KO-2026.05/0001")
      << "a monthly format starts again in a new month";

  // The result must be 9999 plus one, which also takes the number past four digits. If the
  // lower-case draft counted, it would be 20001.
  config().set_invoice_counter("FV/2026/", 9999);
  draft("fv/2026/20000");
  EXPECT_EQ(db::generate_invoice_number(std::string("FV_YYYY_NR"), "FA", APRIL), "FV/2026/10000")
      << "a number of other letter case does not count";
  EXPECT_EQ(db::generate_invoice_number(std::string("FV_YYYY_NR"), "FA", local_noon(2026, 11, 30)), "FV/2026/10000")
      << "a yearly format goes on through the months";

  // Adding one to the largest long long would overflow, so the proposal has to fail with an error.
  config().set_invoice_counter("ZL/2026/", std::numeric_limits<long long>::max());
  EXPECT_THROW(db::generate_invoice_number(std::string("FV_YYYY_NR"), "Zal", APRIL), db::DbError);
}

TEST_F(Numbering, UnreadableConfigurationFailsTheProposal) {
  // The error must reach the caller. Going on with a default format and empty counters could
  // propose a number that is already taken.
  testsupport::write_file(root / "config.json", "{broken");
  EXPECT_THROW(db::generate_invoice_number(), core::ConfigError);
}

TEST_F(Numbering, CounterIsRaisedAfterASaveAndAFailureIsLogged) {
  // The function under test takes no date, so the prefix is built for the current time too, not
  // for the fixed April date.
  const std::string prefix = db::invoice_number_prefix(std::nullopt, "Kor");
  db::raise_invoice_counter_after_save("Kor", prefix + "0005");
  // The counter only goes up, so 3 does not replace 5. The next two calls change nothing either: a
  // KO number does not match the prefix of type FA, and the last number has no prefix at all.
  db::raise_invoice_counter_after_save("Kor", prefix + "0003");
  db::raise_invoice_counter_after_save("FA", prefix + "0009");
  db::raise_invoice_counter_after_save("Kor", "reczny-numer");
  EXPECT_EQ(config().get_invoice_counters(), (nlohmann::json{{prefix, 5}}));

  std::vector<std::string> log;
  core::set_log_sink([&](std::string_view level, std::string_view line) {
    log.push_back(std::string(level) + ": " + std::string(line));
  });
  testsupport::write_file(root / "config.json", "{broken");
  // Must return normally in spite of the broken file: the failure ends up as one warning in the
  // log and not as an exception.
  db::raise_invoice_counter_after_save("Kor", prefix + "0006");
  // The sink holds a reference to the local vector, so it has to be removed before the test
  // returns.
  core::set_log_sink(nullptr);
  // An ASSERT ends the test here if nothing was logged, before log[0] is read.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("WARNING: Cannot raise the invoice number counter after saving " + prefix + "0006"))
      << log[0];
}

}  // namespace
