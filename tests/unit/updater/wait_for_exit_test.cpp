/*
 * Checks the wait for the main program to end and the tasklist checks it rests on. The wait looks
 * for the process by id and by image name, starts forcing it with taskkill at 6 s, repeats that
 * every 3 s and makes a last try after 180 s. The fake clock moves only through the code under
 * test, so exact times can be compared. The fake tools record each call with its time, and share
 * that clock to decide when the program ends.
 */
#include "updater/wait_for_exit.h"

#include <gtest/gtest.h>

#include "fake_system.h"
#include "support/temp_dir.h"
#include "updater/process_checks.h"

namespace {

using namespace std::chrono_literals;
using updater::Tool;
using updatertest::FakeClock;
using updatertest::FakeTools;
using updatertest::log_messages;

// Both flags are True because the id and the name are found; a wait that watches only one of them
// logs the other as False.
constexpr const char* FORCING_BOTH = "Proces aplikacji nadal dziala (pid_running=True, image_running=True). Wymuszam zamkniecie...";
constexpr const char* LAST_TRY = "Minął limit czasu oczekiwania. Ostatnia próba wymuszenia zamknięcia procesu...";

class WaitForExit : public ::testing::Test {
 protected:
  bool wait(long long pid = 4321, const std::string& image = "TAVIR-KSEF.exe") {
    return updater::wait_for_app_exit(tools, clock, log, pid, image);
  }
  std::vector<std::string> messages() const { return log_messages(dir / "log"); }

  testsupport::TempDir dir;
  FakeClock clock;
  FakeTools tools{clock};
  updater::UpdateLog log{dir / "log", clock};
};

TEST_F(WaitForExit, ProgramThatEndsWithinSixSecondsIsNeverForced) {
  tools.app_exits_at = 5s;
  EXPECT_TRUE(wait());
  EXPECT_TRUE(tools.calls_of(Tool::taskkill).empty());
  // An exact match: the end is noticed in the same second, not at some later check.
  EXPECT_EQ(clock.elapsed(), 5s);
  EXPECT_TRUE(messages().empty());
}

TEST_F(WaitForExit, EndedProgramIsSeenAtOnceWithoutSleeping) {
  EXPECT_TRUE(wait());
  EXPECT_EQ(clock.elapsed(), 0s);
  // One look by id and one by name are enough when neither finds the program.
  ASSERT_EQ(tools.calls.size(), 2u);
  EXPECT_EQ(tools.calls[0].args, (std::vector<std::string>{"/FI", "PID eq 4321"}));
  EXPECT_EQ(tools.calls[1].args, (std::vector<std::string>{"/FI", "IMAGENAME eq TAVIR-KSEF.exe"}));
}

TEST_F(WaitForExit, LingeringProgramIsForcedAtTheSixthSecondByIdThenByName) {
  tools.app_exits_at = std::nullopt;
  tools.app_ends_when_forced = true;
  EXPECT_TRUE(wait());
  const auto kills = tools.calls_of(Tool::taskkill);
  // Both commands belong to one round: the kill by name follows even when the kill by id has
  // already worked. The round writes a single log line.
  ASSERT_EQ(kills.size(), 2u);
  EXPECT_EQ(kills[0].at, 6s);
  EXPECT_EQ(kills[0].args, (std::vector<std::string>{"/F", "/PID", "4321"}));
  EXPECT_EQ(kills[1].args, (std::vector<std::string>{"/F", "/IM", "TAVIR-KSEF.exe"}));
  EXPECT_EQ(messages(), std::vector<std::string>{FORCING_BOTH});
}

TEST_F(WaitForExit, ProgramThatNeverEndsIsForcedEveryThreeSecondsThenTheWaitFails) {
  tools.app_exits_at = std::nullopt;
  EXPECT_FALSE(wait());
  std::vector<std::chrono::milliseconds> rounds;
  for (const auto& call : tools.calls_of(Tool::taskkill)) {
    // Each round also kills by name, so counting only the /PID calls gives one entry per round.
    if (call.args.at(1) == "/PID") rounds.push_back(call.at);
  }
  ASSERT_GE(rounds.size(), 3u);
  EXPECT_EQ(rounds.front(), 6s);
  // Leaves out the last gap, because the final try follows the time limit and not the 3 s rhythm:
  // 6, 9, 12 and so on, then one at 180 s or later.
  for (size_t i = 1; i + 1 < rounds.size(); ++i) EXPECT_EQ(rounds[i] - rounds[i - 1], 3s);
  EXPECT_GE(rounds.back(), 180s);  // the last try after the time limit
  // The final look comes at 182 s, after the last try, which gives the program a moment to go.
  EXPECT_EQ(clock.elapsed(), 182s);
  const auto lines = messages();
  EXPECT_EQ(lines.size(), rounds.size());
  EXPECT_EQ(lines.front(), FORCING_BOTH);
  EXPECT_EQ(lines.back(), LAST_TRY);
}

TEST_F(WaitForExit, ProgramGoneAfterTheLastForcedTerminationCountsAsEnded) {
  // Past the 180 s limit but before the final look, so the wait must still succeed.
  tools.app_exits_at = 181s;
  EXPECT_TRUE(wait());
  EXPECT_EQ(messages().back(), LAST_TRY);
}

TEST_F(WaitForExit, ZeroPidWatchesOnlyTheImageAndEmptyNameOnlyTheId) {
  tools.app_exits_at = std::nullopt;
  tools.app_ends_when_forced = true;
  EXPECT_TRUE(wait(0, "TAVIR-KSEF.exe"));
  // Matches both the "PID eq" filter of tasklist and the /PID switch of taskkill.
  for (const auto& call : tools.calls) EXPECT_EQ(call.args.at(1).find("PID"), std::string::npos) << call.args.at(1);
  EXPECT_EQ(messages(), std::vector<std::string>{
                            "Proces aplikacji nadal dziala (pid_running=False, image_running=True). Wymuszam zamkniecie..."});

  // Fresh tools keep this call list apart from the first wait, while the clock runs on and the log
  // still holds the earlier line. That is why only the last message is compared below.
  FakeTools by_id{clock};
  by_id.app_exits_at = std::nullopt;
  by_id.app_ends_when_forced = true;
  EXPECT_TRUE(updater::wait_for_app_exit(by_id, clock, log, 4321, ""));
  for (const auto& call : by_id.calls) {
    EXPECT_EQ(call.args.at(1).find("IMAGENAME"), std::string::npos);
    EXPECT_NE(call.args.at(1), "/IM");
  }
  EXPECT_EQ(messages().back(), "Proces aplikacji nadal dziala (pid_running=True, image_running=False). Wymuszam zamkniecie...");
}

TEST(ProcessChecks, ReadTheTasklistAnswerInAnyLanguage) {
  FakeClock clock;
  FakeTools tools{clock};
  tools.app_exits_at = std::nullopt;
  // A translated "no tasks" text cannot be recognised by its wording, so the answer has to be
  // judged by whether it contains the id or the name.
  tools.no_tasks_answer = "INFORMACJA: Brak uruchomionych zadań spełniających określone kryteria.\r\n";
  EXPECT_TRUE(updater::is_pid_running(tools, 4321));
  EXPECT_TRUE(updater::is_image_running(tools, "tavir-ksef.EXE"));  // letter case ignored
  EXPECT_FALSE(updater::is_pid_running(tools, 999));
  EXPECT_FALSE(updater::is_image_running(tools, "other.exe"));

  tools.app_exits_at = 0s;
  EXPECT_FALSE(updater::is_pid_running(tools, 4321));
  EXPECT_FALSE(updater::is_image_running(tools, "TAVIR-KSEF.exe"));
}

TEST(ProcessChecks, NothingRunsWithoutAnIdANameOrATasklist) {
  FakeClock clock;
  FakeTools tools{clock};
  tools.app_exits_at = std::nullopt;
  EXPECT_FALSE(updater::is_pid_running(tools, 0));
  EXPECT_FALSE(updater::is_pid_running(tools, -4321));
  EXPECT_FALSE(updater::is_image_running(tools, ""));
  // A zero or negative id and an empty name are answered without calling tasklist.
  EXPECT_TRUE(tools.calls.empty());
  // With no tasklist to ask, the program counts as not running, so a wait would end at once.
  tools.tasklist_available = false;
  EXPECT_FALSE(updater::is_pid_running(tools, 4321));
  EXPECT_FALSE(updater::is_image_running(tools, "TAVIR-KSEF.exe"));
}

TEST(ProcessChecks, EnglishNoTasksAnswerMeansNotRunningEvenWhenItNamesTheImage) {
  FakeClock clock;
  FakeTools tools{clock};
  // The id and the name both occur in this answer, so searching for them alone would report a
  // running program; the English text has to win.
  tools.no_tasks_answer = std::string(updatertest::NO_TASKS_EN) + "TAVIR-KSEF.exe 4321\r\n";
  EXPECT_FALSE(updater::is_pid_running(tools, 4321));
  EXPECT_FALSE(updater::is_image_running(tools, "TAVIR-KSEF.exe"));
}

}  // namespace
