// Whether a running job stops the program's stop, the order of the stop sequences, and the
// updater's command line and copy.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <thread>

#include <unistd.h>

#include "core/stop_gate.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "update/hand_over.h"
#include "update/program_stop.h"

namespace {

using namespace std::chrono_literals;
using Paths = std::vector<std::filesystem::path>;

class StopGate : public ::testing::Test {
 protected:
  // The gate is shared by the whole process, so it is opened before and after each test; one left
  // closed would refuse the next stop.
  void SetUp() override { core::cancel_stop(); }
  void TearDown() override { core::cancel_stop(); }

  // The checks read the flags at each call, so a test can end a job while admit_stop is polling.
  // The flags are atomic because one test does that from a second thread.
  std::vector<update::JobRegistryCheck> registries() {
    return {{"synchronizacja faktur z KSeF", [this] { return sync_running.load(); }},
            {"wysyłka faktury do KSeF", [this] { return send_running.load(); }}};
  }

  std::atomic<bool> sync_running{false}, send_running{false};
  testsupport::FakeClock clock;
};

TEST_F(StopGate, ARunningJobRefusesTheStopAndNamesItself) {
  sync_running = true;
  send_running = true;
  auto refused = update::admit_stop(registries(), false, clock, "zamknąć programu");
  EXPECT_FALSE(refused.admitted);
  EXPECT_EQ(refused.message,
            "Nie można teraz zamknąć programu: trwa synchronizacja faktur z KSeF, wysyłka faktury do KSeF. "
            "Spróbuj ponownie po zakończeniu albo poczekaj na zakończenie zadań.");
  EXPECT_EQ(refused.running, (std::vector<std::string>{"synchronizacja faktur z KSeF", "wysyłka faktury do KSeF"}));
  EXPECT_FALSE(core::stop_begun());  // jobs may still start

  sync_running = send_running = false;
  EXPECT_TRUE(update::admit_stop(registries(), false, clock, "zamknąć programu").admitted);
  EXPECT_TRUE(core::stop_begun());
  // Waiting does not help a second stop: with the first one admitted the gate is closed, and it is
  // refused although no job runs.
  auto second = update::admit_stop(registries(), true, clock, "uruchomić aktualizacji");
  EXPECT_FALSE(second.admitted);
  EXPECT_EQ(second.message, "Program jest już zamykany.");
}

TEST_F(StopGate, WaitingStopClosesTheGateAndGoesOnOnceTheJobsHaveEnded) {
  sync_running = true;
  // Ends its work only after the third recorded sleep, which proves that admit_stop was waiting
  // and had looked more than once.
  std::thread job([&] {
    while (clock.sleeps().size() < 3) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(core::stop_begun());  // no new job while the stop waits
    sync_running = false;
  });
  auto admitted = update::admit_stop(registries(), true, clock, "zamknąć programu");
  job.join();
  EXPECT_TRUE(admitted.admitted);
  EXPECT_GE(clock.sleeps().size(), 3u);
}

TEST_F(StopGate, AJobThatSlipsInBeforeTheGateClosedStillRefusesTheStop) {
  int asked = 0;
  // Idle at the first look, busy at the second: registered between the two.
  std::vector<update::JobRegistryCheck> racing{{"synchronizacja faktur z KSeF", [&] { return ++asked > 1; }}};
  EXPECT_FALSE(update::admit_stop(racing, false, clock, "zamknąć programu").admitted);
  // The first look finds asked at 1, the second finds it at 2 and sees a running job. The stop is
  // refused and the gate is left open for new jobs.
  EXPECT_FALSE(core::stop_begun());
}

// The steps of a stop sequence as they happen, on the fake clock.
struct Recorder {
  std::mutex lock;
  std::vector<std::string> steps;
  std::atomic<bool> ended{false};
  testsupport::FakeClock clock;

  void add(const std::string& step) {
    std::lock_guard g(lock);
    steps.push_back(step);
  }
  // The hooks only note their names, so no step touches the process. They hold this and the
  // clock's address, so the recorder must outlive the scheduled sequence.
  update::ProcessControl control() {
    update::ProcessControl c;
    c.exit_encryption = [this] { add("encrypt"); };
    c.close_database = [this] { add("close"); };
    c.stop_server = [this] { add("stop_server"); };
    c.end_now = [this](int code) {
      add("end " + std::to_string(code));
      // Set after the step is noted, so a test that sees it finds the list complete.
      ended = true;
    };
    c.clock = &clock;
    return c;
  }
  void wait_until_ended() {
    // Gives up after 5000 sleeps of 1 ms, about five seconds of real time; the comparison of the
    // steps then fails instead of the test hanging.
    for (int i = 0; i < 5000 && !ended; ++i) std::this_thread::sleep_for(1ms);
  }
};

TEST(StopSequence, ShutdownWaitsForTheAnswerThenEncryptsStopsTheServerAndEnds) {
  Recorder r;
  update::schedule_shutdown(r.control());
  r.wait_until_ended();
  EXPECT_EQ(r.steps, (std::vector<std::string>{"encrypt", "stop_server", "end 0"}));
  EXPECT_EQ(r.clock.sleeps(), (std::vector<std::chrono::milliseconds>{900ms, 800ms}));
}

TEST(StopSequence, UpdateShutdownWaitsAtLeastHalfASecond) {
  Recorder late, early;
  update::_schedule_shutdown_for_one_click_update(late.control());
  // 0.1 s is raised to the least wait of 500 ms; the default above gives 1500 ms. Each call has
  // its own recorder, so neither the steps nor the sleeps mix.
  update::_schedule_shutdown_for_one_click_update(early.control(), 0.1);
  late.wait_until_ended();
  early.wait_until_ended();
  EXPECT_EQ(late.steps, (std::vector<std::string>{"encrypt", "end 0"}));
  EXPECT_EQ(late.clock.sleeps(), std::vector<std::chrono::milliseconds>{1500ms});
  EXPECT_EQ(early.clock.sleeps(), std::vector<std::chrono::milliseconds>{500ms});
}

TEST(HandOver, InstallFolderAndImageNameOfAnInstalledAndADevelopmentRun) {
  auto installed = update::_resolve_install_dir_for_update(true, "/opt/TAVIR/TAVIR-KSEF.exe", "/src");
  EXPECT_EQ(installed.install_dir, "/opt/TAVIR");
  EXPECT_EQ(installed.app_image_name, "TAVIR-KSEF.exe");
  // A development run takes the source folder, not the build folder of the program, and the image
  // name gains its .exe ending.
  auto dev = update::_resolve_install_dir_for_update(false, "/src/build/TAVIR-KSEF", "/src");
  EXPECT_EQ(dev.install_dir, "/src");
  EXPECT_EQ(dev.app_image_name, "TAVIR-KSEF.exe");
}

TEST(HandOver, CopiesTheUpdaterUnderANewNameAndStartsTheCopyInTheInstallFolder) {
  testsupport::TempDir tmp;
  // The copies go under the system's temporary folder, which TMPDIR names, so they land in tmp.
  testsupport::ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
  const auto install = tmp / "install";
  testsupport::write_file(install / "TAVIR-Updater.exe", "updater");
  // Two days old, so that a copy with a fresh time would be told apart from one that keeps the
  // original's.
  const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
  std::filesystem::last_write_time(install / "TAVIR-Updater.exe", old_time);
  EXPECT_EQ(update::launcher_path(install), "");
  testsupport::write_file(install / "launcher.ps1", "");

  std::vector<std::pair<std::filesystem::path, Paths>> started;
  auto start = [&](const std::filesystem::path& program, const Paths& args, const std::filesystem::path& dir) {
    EXPECT_EQ(dir, install);
    started.emplace_back(program, args);
  };
  for (int i = 0; i < 2; ++i) {
    update::_spawn_detached_updater(start, install / "TAVIR-Updater.exe", tmp / "p.msi", install, "TAVIR-KSEF.exe",
                                    update::launcher_path(install));
  }
  ASSERT_EQ(started.size(), 2u);
  const auto& [copy, args] = started[0];
  EXPECT_EQ(copy.parent_path(), tmp / "TAVIR-KSEF-updater-runs");
  EXPECT_TRUE(std::regex_match(copy.filename().string(), std::regex("TAVIR-Updater-[0-9a-f]{32}\\.exe")));
  EXPECT_NE(copy, started[1].first);
  EXPECT_EQ(testsupport::read_file(copy), "updater");
  EXPECT_EQ(std::filesystem::last_write_time(copy), old_time);
  EXPECT_EQ(args, (Paths{"--package", tmp / "p.msi", "--install-dir", install, "--app-exe-name", "TAVIR-KSEF.exe",
                         "--pid", std::to_string(getpid()), "--launcher", install / "launcher.ps1"}));

  // Four options with a value each make 8; an empty launcher path leaves out the fifth pair, which
  // the list above has.
  EXPECT_EQ(update::updater_arguments("p.msi", "d", "a.exe", 7, "").size(), 8u);
  EXPECT_THROW(update::_spawn_detached_updater(start, install / "missing.exe", "p.msi", install, "a.exe", ""),
               std::filesystem::filesystem_error);
}

}  // namespace
