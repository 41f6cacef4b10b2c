/*
 * Runs the whole update against fake tools and a fake clock, and checks the exit code, the log and
 * what was started. The steps follow one order: package check, wait for the program to end,
 * installation, start of the new version. A missing package or a program that keeps running stops
 * the run before the installer; a later failure starts the old version again if its file is still
 * there.
 */
#include "updater/updater_main.h"

#include <gtest/gtest.h>

#include "fake_system.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using updater::Tool;
using updatertest::FakeClock;
using updatertest::FakeTools;
using Lines = std::vector<std::string>;

// A machine with the old version in install/, a package in downloads/ and the fake tools.
class RunUpdate : public ::testing::Test {
 protected:
  RunUpdate() {
    testsupport::write_file(install_dir / "TAVIR-KSEF.exe", "old");
    testsupport::write_file(dir / "downloads" / "TAVIR-KSEF 2.0.msi", "msi");
    options.package = (dir / "downloads" / "TAVIR-KSEF 2.0.msi").string();
    options.install_dir = install_dir.string();
    options.app_exe_name = "TAVIR-KSEF.exe";
    options.pid = 4321;
  }

  int run() { return updater::run_update(options, tools, clock, log); }
  Lines messages() const { return updatertest::log_messages(dir / "log"); }

  // Members are built in this order: the folder must exist before the paths and the log that use
  // it, and the clock before the tools and the log that refer to it.
  testsupport::TempDir dir;
  std::filesystem::path install_dir = dir / "install";
  updater::UpdaterOptions options;
  FakeClock clock;
  FakeTools tools{clock};
  updater::UpdateLog log{dir / "log", clock};
};

TEST_F(RunUpdate, InstallsAndStartsTheNewVersionFromWhereTheInstallerPutIt) {
  const auto new_dir = dir / "Program Files" / "TAVIR-KSEF";
  testsupport::write_file(new_dir / "TAVIR-KSEF.exe", "new");
  tools.app_path = (new_dir / "TAVIR-KSEF.exe").string();
  // 3010 is not zero but still counts as success, so the run must go on to the start.
  tools.msiexec_code = 3010;
  EXPECT_EQ(run(), updater::EXIT_UPDATED);
  ASSERT_EQ(tools.started.size(), 1u);
  // The old program still lies in install_dir, so this shows that the registered path wins over
  // the old folder.
  EXPECT_EQ(tools.started[0].second, new_dir);
  EXPECT_EQ(messages(), (Lines{"Start mini-updatera.", "Uruchamianie instalatora MSI: " + options.package,
                               "Aktualizacja zakonczona pomyslnie."}));
}

TEST_F(RunUpdate, MissingPackageEndsAtOnceWithoutWaitingOrForcing) {
  // A missing file, an empty path and a folder all count as no package.
  for (const std::string package : {(dir / "brak.msi").string(), std::string(), (dir / "downloads").string()}) {
    options.package = package;
    // The program would never end by itself, so a wait begun by mistake would move the clock and
    // call tasklist.
    tools.app_exits_at = std::nullopt;
    EXPECT_EQ(run(), updater::EXIT_NO_PACKAGE) << package;
    EXPECT_EQ(messages(), (Lines{"Start mini-updatera.", "Brak paczki aktualizacji: " + package}));
    EXPECT_TRUE(tools.calls.empty());
    EXPECT_EQ(clock.elapsed(), 0s);
    // The log is appended to, so it is removed to let the next round see only its own lines.
    std::filesystem::remove(dir / "log");
  }
}

TEST_F(RunUpdate, ProgramThatCannotBeEndedLeavesEverythingUnchanged) {
  tools.app_exits_at = std::nullopt;
  EXPECT_EQ(run(), updater::EXIT_APP_STILL_RUNNING);
  EXPECT_EQ(messages().back(), "Timeout oczekiwania na zamkniecie aplikacji.");
  // Files of a running program must not be replaced, so the installer may not even be called.
  EXPECT_TRUE(tools.calls_of(Tool::msiexec).empty());
  EXPECT_TRUE(tools.started.empty());
}

TEST_F(RunUpdate, InstallerRunsOnlyAfterTheProgramHasEnded) {
  tools.app_exits_at = 4s;
  EXPECT_EQ(run(), updater::EXIT_UPDATED);
  const auto install = tools.calls_of(Tool::msiexec);
  ASSERT_EQ(install.size(), 1u);
  EXPECT_GE(install[0].at, 4s);
}

TEST_F(RunUpdate, FailedUpdateStartsTheOldVersionAgainAndEndsWithFour) {
  struct Case {
    const char* package;
    // Empty means that msiexec could not be started at all, unlike an exit code that reports a
    // failed installation.
    std::optional<int> msiexec_code;
    std::string error;
  };
  const Case cases[] = {
      {"TAVIR-KSEF 2.0.zip", 0, "Nieobslugiwany format paczki aktualizacji. Oczekiwano pliku MSI."},
      {"TAVIR-KSEF 2.0.msi", 1603, "Instalacja MSI nie powiodla sie (kod=1603)."},
      {"TAVIR-KSEF 2.0.msi", std::nullopt, "Nie udalo sie uruchomic instalatora MSI."},
  };
  for (const Case& c : cases) {
    testsupport::write_file(dir / "downloads" / c.package, "package");
    options.package = (dir / "downloads" / c.package).string();
    tools.msiexec_code = c.msiexec_code;
    // The tools are shared by all cases; without this the count below would include the starts of
    // earlier ones.
    tools.started.clear();
    EXPECT_EQ(run(), updater::EXIT_UPDATE_FAILED) << c.package;
    EXPECT_EQ(messages().back(), "Blad aktualizacji: " + c.error);
    ASSERT_EQ(tools.started.size(), 1u);
    EXPECT_EQ(tools.started[0].first, install_dir / "TAVIR-KSEF.exe");
    EXPECT_EQ(tools.started[0].second, install_dir);
    std::filesystem::remove(dir / "log");
  }
}

TEST_F(RunUpdate, NewVersionMissingAfterInstallationIsAFailure) {
  // With the registered path also pointing to no file, the search falls back to install_dir, which
  // is why the error names that folder. No old version is left to start either.
  std::filesystem::remove(install_dir / "TAVIR-KSEF.exe");
  tools.app_path = (dir / "gdzie indziej" / "TAVIR-KSEF.exe").string();
  EXPECT_EQ(run(), updater::EXIT_UPDATE_FAILED);
  EXPECT_EQ(messages().back(),
            "Blad aktualizacji: Nie znaleziono pliku aplikacji po aktualizacji: " + (install_dir / "TAVIR-KSEF.exe").string());
  EXPECT_TRUE(tools.started.empty());
}

}  // namespace
