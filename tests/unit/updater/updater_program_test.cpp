// The built TAVIR-Updater run as the main program runs it, on this (non-Windows) system: no
// tasklist, no registry, so it goes straight from the package check to the installation.
#include <gtest/gtest.h>

#include <thread>

#include "fake_system.h"
#include "support/temp_dir.h"
#include "updater/process_runner.h"

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

class UpdaterProgram : public ::testing::Test {
 protected:
  UpdaterProgram() {
    // The "old version": records that it was started, and from where.
    const auto exe = install_dir / "TAVIR-KSEF.exe";
    testsupport::write_file(exe, "#!/bin/sh\npwd > \"$PWD/started\"\n");
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
  }

  // Puts the program's path in front as argv[0] and gives it 20 s. A run without a result is
  // recorded as a failure and returns -1, a code no test expects, so the test can go on without an
  // empty value.
  updater::RunResult run(std::vector<std::string> args) {
    args.insert(args.begin(), TAVIR_UPDATER_EXE);
    const auto result = updater::run_process(args, {true, 20s});
    EXPECT_TRUE(result);
    return result.value_or(updater::RunResult{-1, ""});
  }

  std::vector<std::string> update_args(const std::filesystem::path& package) {
    return {"--package", package.string(), "--install-dir", install_dir.string(), "--app-exe-name", "TAVIR-KSEF.exe",
            "--pid", "999999", "--launcher", "launcher.ps1"};
  }

  // The folder the old version was started in, once it has written it whole (the file exists
  // as soon as its shell opens it, before the line is in); empty when it was not started.
  std::string old_version_start_folder() {
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < limit) {
      if (std::filesystem::exists(install_dir / "started")) {
        const std::string line = testsupport::read_file(install_dir / "started");
        if (line.ends_with('\n')) return line;
      }
      std::this_thread::sleep_for(5ms);
    }
    return "";
  }

  Lines messages() const { return updatertest::log_messages(dir / "TAVIR-updater.log"); }

  testsupport::TempDir dir;
  // Set before a child starts, so the updater inherits it and writes its log into the test folder.
  // It needs dir, which is therefore declared first.
  testsupport::ScopedEnv tmpdir{"TMPDIR", dir.path().c_str()};
  std::filesystem::path install_dir = dir / "Program Files" / "TAVIR";
};

TEST_F(UpdaterProgram, UsageErrorsEndWithTwoAndTheUsageMessage) {
  const auto none = run({});
  EXPECT_EQ(none.exit_code, 2);
  EXPECT_NE(none.output.find("usage: TAVIR-Updater"), std::string::npos);
  EXPECT_NE(none.output.find("the following arguments are required: --package"), std::string::npos);
  EXPECT_EQ(run({"--package", "p.msi", "--install-dir", "x", "--app-exe-name", "a.exe", "--pid", "abc"}).exit_code, 2);
  // Usage errors end before the log is touched.
  EXPECT_FALSE(std::filesystem::exists(dir / "TAVIR-updater.log"));
  const auto help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("TAVIR-KSEF Mini Updater"), std::string::npos);
}

TEST_F(UpdaterProgram, MissingPackageEndsWithTwoAndSaysSoInTheLog) {
  const auto package = dir / "brak paczki.msi";
  // Code 2 also stands for a usage error; here the log tells the two apart.
  EXPECT_EQ(run(update_args(package)).exit_code, 2);
  EXPECT_EQ(messages(), (Lines{"Start mini-updatera.", "Brak paczki aktualizacji: " + package.string()}));
}

TEST_F(UpdaterProgram, PackageThatCannotBeInstalledEndsWithFourAfterStartingTheOldVersion) {
  const std::pair<const char*, const char*> cases[] = {
      {"R&D \"nowa\" wersja.zip", "Blad aktualizacji: Nieobslugiwany format paczki aktualizacji. Oczekiwano pliku MSI."},
      {"TAVIR-KSEF.msi", "Blad aktualizacji: Nie udalo sie uruchomic instalatora MSI."},  // no msiexec here
  };
  for (const auto& [name, error] : cases) {
    const auto package = dir / name;
    testsupport::write_file(package, "package");
    std::filesystem::remove(dir / "TAVIR-updater.log");
    std::filesystem::remove(install_dir / "started");
    EXPECT_EQ(run(update_args(package)).exit_code, 4) << name;
    EXPECT_EQ(messages().front(), "Start mini-updatera.");
    EXPECT_EQ(messages().back(), error);
    EXPECT_EQ(old_version_start_folder(), install_dir.string() + "\n") << name;
  }
}

}  // namespace
