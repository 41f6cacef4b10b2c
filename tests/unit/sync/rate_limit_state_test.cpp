// RATE_LIMIT_STATE: marking, the seconds left and the message with its seconds kept up to date.
#include <gtest/gtest.h>

#include "support/fake_clock.h"
#include "sync/rate_limit_state.h"

using namespace invoice_sync;
using std::chrono::seconds;

// Marks a limit for one kind, moves the fake clock and reads back the seconds left and the
// message, so no test really waits. The state is shared by the whole process, which is why SetUp
// clears it before each test. The seconds are worked out from the clock at every read, and the
// message is rewritten to match them.
class RateLimitState : public ::testing::Test {
 protected:
  void SetUp() override { _reset_rate_limit_state(); }
  testsupport::FakeClock clock;
};

TEST_F(RateLimitState, KindsAreSeparateAndUnknownKindsReadAsMeta) {
  // Spaces around the kind and its letter case do not matter.
  EXPECT_EQ(_normalize_rate_limit_kind(" XML "), "xml");
  EXPECT_EQ(_normalize_rate_limit_kind("upo"), "meta");
  _mark_rate_limit_active(30, "", "xml", clock);
  EXPECT_EQ(_get_rate_limit_seconds_left("xml", clock), 30);
  EXPECT_EQ(_get_rate_limit_seconds_left("meta", clock), 0);
  EXPECT_EQ(_get_rate_limit_message("meta", clock), "");
  EXPECT_EQ(_get_rate_limit_message("xml", clock), "Limit zapytań KSeF (xml) aktywny. Spróbuj za 30s.");
  // An unknown kind is written to meta as well as read from it.
  _mark_rate_limit_active(10, "", "anything", clock);
  EXPECT_EQ(_get_rate_limit_seconds_left("meta", clock), 10);
}

TEST_F(RateLimitState, AShorterWaitNeverShortensARunningLimit) {
  _mark_rate_limit_active(60, "pierwszy", "meta", clock);
  clock.advance(seconds(10));
  // Ten seconds in, this wait would end at second 15, before the running limit's end at 60, so the
  // later end stays and 50 seconds are left.
  _mark_rate_limit_active(5, "", "meta", clock);
  EXPECT_EQ(_get_rate_limit_seconds_left("meta", clock), 50);
  // A negative wait changes nothing either.
  _mark_rate_limit_active(-3, "", "meta", clock);
  EXPECT_EQ(_get_rate_limit_seconds_left("meta", clock), 50);
  clock.advance(std::chrono::milliseconds(49500));
  EXPECT_EQ(_get_rate_limit_seconds_left("meta", clock), 1);  // 0.5 s left still counts: waiting it out never resumes early
  EXPECT_NE(_get_rate_limit_message("meta", clock), "");
  clock.advance(std::chrono::milliseconds(500));
  EXPECT_EQ(_get_rate_limit_seconds_left("meta", clock), 0);
  EXPECT_EQ(_get_rate_limit_message("meta", clock), "");
}

TEST_F(RateLimitState, WaitCountsFromTheMomentOfTheAnswer) {
  auto answered = clock.now();
  clock.advance(std::chrono::milliseconds(500));  // the pause after every call
  _mark_rate_limit_active(3, "", "meta", clock, answered);
  EXPECT_EQ(_get_rate_limit_seconds_left("meta", clock), 3);  // 2.5 s left, rounded up
  // 0.5 s and 2.499 s make 2.999 s since the answer; the last millisecond still reads as 1.
  clock.advance(std::chrono::milliseconds(2499));
  EXPECT_EQ(_get_rate_limit_seconds_left("meta", clock), 1);
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(_get_rate_limit_seconds_left("meta", clock), 0);
}

TEST_F(RateLimitState, MessageSecondsAreBroughtUpToDate) {
  struct Case {
    std::string stored;
    std::string after_20s;
  };
  // Only the first number that follows a waiting phrase changes, in any letter case: the limit of
  // 20 and the later 90 stay. A message with no such number gets the seconds added in brackets.
  const std::vector<Case> cases = {
      {"Przekroczono limit 20 żądań. Spróbuj ponownie po 60 sekundach.", "Przekroczono limit 20 żądań. Spróbuj ponownie po 40 sekundach."},
      {"Spróbuj PO 60 sekund, potem po 90 sekundach", "Spróbuj PO 40 sekund, potem po 90 sekundach"},
      {"Spróbuj za 60 sekund.", "Spróbuj za 40 sekund."},
      {"Limit aktywny. Spróbuj za 60s.", "Limit aktywny. Spróbuj za 40s."},
      {"Za dużo zapytań", "Za dużo zapytań (pozostało 40s)"},
  };
  for (const auto& c : cases) {
    _reset_rate_limit_state();
    _mark_rate_limit_active(60, c.stored, "meta", clock);
    clock.advance(seconds(20));
    EXPECT_EQ(_get_rate_limit_message("meta", clock), c.after_20s);
  }
}

TEST_F(RateLimitState, StoredMessageIsKeptPastTheEndOfTheLimit) {
  // This limit ends at second 5 and the next mark comes at second 6, so the text outlives its
  // limit and is shown again with the new 30 seconds.
  _mark_rate_limit_active(5, "KSeF: po 5 sekundach", "meta", clock);
  clock.advance(seconds(6));
  _mark_rate_limit_active(30, "", "meta", clock);  // an empty message keeps the stored one
  EXPECT_EQ(_get_rate_limit_message("meta", clock), "KSeF: po 30 sekundach");
}
