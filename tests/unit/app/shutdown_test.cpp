// The browser opener's bounded wait and the run-once exit step.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/browser_opener.h"
#include "core/exit_hook.h"
#include "support/fake_clock.h"

namespace {

// The callbacks are plain functions without captures, so they report through these globals. Each
// test that uses them resets both first.
int g_probes = 0;
std::string g_opened;
bool probe_never(const std::string&, int, int) { ++g_probes; return false; }
// Counts every call and answers true on the third alone.
bool probe_third(const std::string&, int, int) { return ++g_probes == 3; }
bool record_open(const std::string& url) { g_opened = url; return true; }

TEST(BrowserOpener, OpensTheBrowserEvenWhenTheServerNeverAnswers) {
  testsupport::FakeClock clock;
  g_probes = 0;
  g_opened.clear();
  app::open_browser("127.0.0.1", 5050, "http://127.0.0.1:5050/?launch=abc", clock, record_open, probe_never);
  // The wait is bounded at 25 probes and the browser opens afterwards all the same. The fake clock
  // keeps the waits between probes from taking real time.
  EXPECT_EQ(g_probes, 25);
  EXPECT_EQ(g_opened, "http://127.0.0.1:5050/?launch=abc");
}

TEST(BrowserOpener, StopsWaitingAtTheFirstAnswer) {
  testsupport::FakeClock clock;
  g_probes = 0;
  g_opened.clear();
  app::open_browser("localhost", 8123, "http://localhost:8123/?launch=abc", clock, record_open, probe_third);
  EXPECT_EQ(g_probes, 3);
  EXPECT_EQ(g_opened, "http://localhost:8123/?launch=abc");
}

// One test only: the exit step runs once per process.
TEST(ExitStep, RunsOnceAndASecondCallerWaitsForTheFirst) {
  std::atomic<int> runs{0};
  std::atomic<bool> finished{false};
  core::set_exit_step([&] {
    ++runs;
    // Keeps the step running long enough for the second caller to arrive during it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished = true;
  });
  EXPECT_FALSE(core::exit_step_started());
  // The loop below waits until this thread has entered the step, so the direct call after it is
  // certain to be the second.
  std::thread first([] { core::_shutdown_encrypt(); });
  while (!core::exit_step_started()) std::this_thread::yield();
  core::_shutdown_encrypt();  // arrives while the first still runs
  // finished is set after the pause, so it is true here only if the second call waited for the
  // step to end.
  EXPECT_TRUE(finished.load());
  first.join();
  // A call after the step has ended returns without running it again, so the count stays at 1.
  core::_shutdown_encrypt();
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
