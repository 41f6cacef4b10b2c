// Reading and writing KSeF date-times, and laying out the date windows of a metadata run.
#include <gtest/gtest.h>

#include "sync/ksef_datetime.h"
#include "sync/meta_windows.h"

using namespace invoice_sync;
using std::chrono::seconds;

namespace {

TimePoint at(const std::string& text) { return _parse_iso_datetime(text)->instant; }

constexpr auto DAYS_89 = std::chrono::hours(24 * 89);

}  // namespace

TEST(KsefDatetime, ReadsOffsetsFractionsAndRefusesNonsense) {
  struct Case {
    std::string text;
    std::optional<std::string> utc;  // formatted result, nothing when unreadable
    bool has_offset;
  };
  const std::vector<Case> cases = {
      {"2025-03-01T10:20:30Z", "2025-03-01T10:20:30+00:00", true},
      {"2025-03-01T10:20:30.123456+02:00", "2025-03-01T08:20:30+00:00", true},
      {"2025-03-01T00:30:00-01:30", "2025-03-01T02:00:00+00:00", true},
      {"2025-03-01T10:20:30", "2025-03-01T10:20:30+00:00", false},
      {"2025-03-01", "2025-03-01T00:00:00+00:00", false},
      {"2024-02-29T23:59:59+00:00", "2024-02-29T23:59:59+00:00", true},
      {"", std::nullopt, false},
      {"2025-02-29T00:00:00Z", std::nullopt, false},
      {"2025-13-01T00:00:00Z", std::nullopt, false},
      {"2025-03-01T10:20:30Zjunk", std::nullopt, false},
      {"yesterday", std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto parsed = _parse_iso_datetime(c.text);
    ASSERT_EQ(parsed.has_value(), c.utc.has_value()) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(_format_ksef_datetime(parsed->instant), *c.utc) << c.text;
    EXPECT_EQ(parsed->has_offset, c.has_offset) << c.text;
  }
  EXPECT_EQ(at("2025-03-01T10:20:30.5Z") - at("2025-03-01T10:20:30Z"), std::chrono::milliseconds(500));
}

TEST(MetaWindows, FirstRunWithoutAnyStartIsOneWindowOf89Days) {
  TimePoint now = at("2026-01-10T12:00:00Z");
  auto windows = _meta_windows(std::nullopt, "", std::nullopt, now);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].from, _format_ksef_datetime(now - DAYS_89));
  EXPECT_EQ(windows[0].to, "2026-01-10T12:00:00+00:00");
}

TEST(MetaWindows, FormDate200DaysBackGivesThreeAdjacentWindows) {
  TimePoint now = at("2026-01-10T12:00:00.750Z");
  TimePoint start = at("2025-06-24T00:00:00Z");  // 200 days and 12 hours back
  auto windows = _meta_windows(std::nullopt, "2025-06-24", std::nullopt, now);
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(windows[0].from, "2025-06-24T00:00:00+00:00");
  EXPECT_EQ(windows[0].to, _format_ksef_datetime(start + DAYS_89));
  // Each window starts exactly where the last one ended: nothing stored between them is skipped.
  EXPECT_EQ(windows[1].from, windows[0].to);
  EXPECT_EQ(windows[1].to, _format_ksef_datetime(start + DAYS_89 * 2));
  EXPECT_EQ(windows[2].from, windows[1].to);
  EXPECT_EQ(windows[2].to, "2026-01-10T12:00:00+00:00");
}

TEST(MetaWindows, StartChoiceWithoutCheckpoint) {
  TimePoint now = at("2026-01-10T12:00:00Z");
  // The form date wins over the setting; an unreadable start falls back to 89 days back.
  EXPECT_EQ(_meta_windows(std::nullopt, "2026-01-01", "2025-01-01T00:00:00Z", now)[0].from, "2026-01-01T00:00:00+00:00");
  EXPECT_EQ(_meta_windows(std::nullopt, "", "2026-01-05T00:00:00+01:00", now)[0].from, "2026-01-04T23:00:00+00:00");
  EXPECT_EQ(_meta_windows(std::nullopt, "01.01.2026", std::nullopt, now)[0].from, _format_ksef_datetime(now - DAYS_89));
  EXPECT_TRUE(_meta_windows(std::nullopt, "2026-02-01", std::nullopt, now).empty());
  // A setting without a zone can't be compared with now: the run fails.
  EXPECT_THROW(_meta_windows(std::nullopt, "", "2025-12-01T00:00:00", now), std::invalid_argument);
}

TEST(MetaWindows, CheckpointIsOneWindowUnlessOlderThan89Days) {
  TimePoint now = at("2026-01-10T12:00:00Z");
  auto recent = _meta_windows("2025-12-01T08:00:00.1234567+00:00", "2020-01-01", std::nullopt, now);
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].from, "2025-12-01T08:00:00.1234567+00:00");  // the checkpoint text, unchanged
  EXPECT_EQ(recent[0].to, "2026-01-10T12:00:00+00:00");

  // KSeF refuses a range over three months, so an old checkpoint is laid out in 89-day windows.
  auto old = _meta_windows("2025-03-16T12:00:00Z", "", std::nullopt, now);
  ASSERT_EQ(old.size(), 4u);
  EXPECT_EQ(old[0].from, "2025-03-16T12:00:00Z");
  EXPECT_EQ(old[0].to, _format_ksef_datetime(at("2025-03-16T12:00:00Z") + DAYS_89));
  for (size_t i = 1; i < old.size(); ++i) EXPECT_EQ(old[i].from, old[i - 1].to);
  EXPECT_EQ(old[3].to, "2026-01-10T12:00:00+00:00");

  // A checkpoint with a fraction: the next window starts at the first one's end as sent.
  auto fraction = _meta_windows("2025-09-01T00:00:00.600Z", "", std::nullopt, now);
  ASSERT_EQ(fraction.size(), 2u);
  EXPECT_EQ(fraction[0].to, "2025-11-29T00:00:00+00:00");
  EXPECT_EQ(fraction[1].from, "2025-11-29T00:00:00+00:00");

  // A checkpoint at or after now has nothing to ask for.
  EXPECT_TRUE(_meta_windows("2026-01-10T12:00:05+00:00", "", std::nullopt, now).empty());
}
