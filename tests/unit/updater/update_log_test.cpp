/*
 * Checks the log's line format, its place in the temporary folder and its behaviour when it cannot
 * be written. Lines are added to a file shared with the main program, and a write that fails must
 * not disturb the update.
 */
#include "updater/update_log.h"

#include <gtest/gtest.h>

#include <ctime>

#include "fake_system.h"
#include "support/temp_dir.h"

namespace {

TEST(UpdateLog, LineIsLocalTimeBarAndMessage) {
  testsupport::ScopedEnv tz("TZ", "Europe/Warsaw");
  // The C library must read TZ again, or the old zone could stay in use.
  tzset();
  // 2026-01-31 23:59:58 UTC is already February in Warsaw.
  const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1769903998));
  EXPECT_EQ(updater::format_log_line(when, "Start mini-updatera."), "2026-02-01 00:59:58 | Start mini-updatera.\n");
}

TEST(UpdateLog, AppendsUtf8LinesAfterWhatTheMainProgramWrote) {
  testsupport::TempDir dir;
  // This earlier line must survive as the first message, which shows that opening the log does not
  // truncate it.
  testsupport::write_file(dir / "TAVIR-updater.log", "2026-02-01 00:00:00 | Pobrano paczke.\n");
  updatertest::FakeClock clock;
  const updater::UpdateLog log(dir / "TAVIR-updater.log", clock);
  log.write("Start mini-updatera.");
  log.write("Minął limit czasu oczekiwania.");
  EXPECT_EQ(updatertest::log_messages(dir / "TAVIR-updater.log"),
            (std::vector<std::string>{"Pobrano paczke.", "Start mini-updatera.", "Minął limit czasu oczekiwania."}));
}

TEST(UpdateLog, LivesInTheTemporaryFolderAndNeverFailsTheCaller) {
  testsupport::TempDir dir;
  {
    testsupport::ScopedEnv tmp("TMPDIR", dir.path().c_str());
    EXPECT_EQ(updater::default_log_path(), dir / "TAVIR-updater.log");
  }
  updatertest::FakeClock clock;
  // The three bad targets are a missing parent folder, a folder and an empty path.
  EXPECT_NO_THROW(updater::UpdateLog(dir / "brak" / "folderu" / "log", clock).write("x"));
  EXPECT_NO_THROW(updater::UpdateLog(dir.path(), clock).write("x"));  // a folder, not a file
  EXPECT_NO_THROW(updater::UpdateLog("", clock).write("x"));
}

}  // namespace
