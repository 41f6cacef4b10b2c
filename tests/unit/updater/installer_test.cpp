/*
 * Checks how a package is installed and the program started again, against fake tools, so no
 * installer runs. Tests set what the tools will answer, call the updater's functions and then read
 * the calls, starts and log lines that were recorded. The fixture turns the error thrown by
 * install_msi into text, so that one comparison covers both success and failure.
 */
#include "updater/installer.h"

#include <gtest/gtest.h>

#include "fake_system.h"
#include "support/temp_dir.h"
#include "updater/updater_error.h"

namespace {

using updater::Tool;
using updatertest::FakeClock;
using updatertest::FakeTools;

class Installer : public ::testing::Test {
 protected:
  // The error text of a failed install_msi, empty when it succeeded.
  std::string install(const std::filesystem::path& package) {
    try {
      updater::install_msi(tools, log, package);
      return "";
    } catch (const updater::UpdaterError& e) {
      return e.what();
    }
  }

  testsupport::TempDir dir;
  FakeClock clock;
  // tools and log are built from clock, and log also from dir, so both must be declared after
  // them.
  FakeTools tools{clock};
  updater::UpdateLog log{dir / "log", clock};
};

TEST_F(Installer, RunsMsiexecWithThePackageAsOneArgument) {
  // Spaces, an ampersand and quotes stay in one argument as they are, and the ending counts in
  // capitals too.
  const auto package = dir / "Nowa wersja & \"beta\" 2.0.MSI";
  EXPECT_EQ(install(package), "");
  const auto runs = tools.calls_of(Tool::msiexec);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].args, (std::vector<std::string>{"/i", package.string(), "/passive", "/norestart"}));
  EXPECT_EQ(updatertest::log_messages(dir / "log"),
            std::vector<std::string>{"Uruchamianie instalatora MSI: " + package.string()});
}

TEST_F(Installer, AcceptsOnlyTheSuccessCodesOfWindowsInstaller) {
  // 0, 3010 and 1641 are the codes for success, the last two with a restart asked for or begun.
  // The other codes end in an error that names them.
  const std::pair<int, std::string> cases[] = {
      {0, ""},
      {3010, ""},
      {1641, ""},
      {1603, "Instalacja MSI nie powiodla sie (kod=1603)."},
      {1, "Instalacja MSI nie powiodla sie (kod=1)."},
      {1602, "Instalacja MSI nie powiodla sie (kod=1602)."},
  };
  for (const auto& [code, error] : cases) {
    tools.msiexec_code = code;
    EXPECT_EQ(install(dir / "p.msi"), error) << code;
  }
  tools.msiexec_code = std::nullopt;
  EXPECT_EQ(install(dir / "p.msi"), "Nie udalo sie uruchomic instalatora MSI.");
}

TEST_F(Installer, RefusesAnythingButMsiWithoutRunningTheInstaller) {
  for (const char* name : {"p.zip", "p.exe", "p", "p.msi.zip", "msi"}) {
    EXPECT_EQ(install(dir / name), "Nieobslugiwany format paczki aktualizacji. Oczekiwano pliku MSI.") << name;
  }
  // The ending is looked at before any tool is called; msi without a dot is no ending.
  EXPECT_TRUE(tools.calls.empty());
}

TEST_F(Installer, NewVersionFolderComesFromAppPathsOnlyWhenItNamesAnExistingFile) {
  const auto install_dir = dir / "stary";
  const auto elsewhere = dir / "Program Files" / "TAVIR nowy";
  testsupport::write_file(elsewhere / "TAVIR-KSEF.exe", "exe");
  // Blanks and line ends around the value are trimmed. A value that is absent, blank, a folder or
  // a file that does not exist falls back to the old folder; otherwise the file's parent folder is
  // taken.
  const std::pair<std::optional<std::string>, std::filesystem::path> cases[] = {
      {std::nullopt, install_dir},
      {"", install_dir},
      {"   ", install_dir},
      {(elsewhere / "TAVIR-KSEF.exe").string(), elsewhere},
      {"  " + (elsewhere / "TAVIR-KSEF.exe").string() + " \r\n", elsewhere},
      {(elsewhere / "brak.exe").string(), install_dir},
      {elsewhere.string(), install_dir},  // a folder, not a file
  };
  for (const auto& [value, folder] : cases) {
    tools.app_path = value;
    EXPECT_EQ(updater::installed_app_folder(tools, "TAVIR-KSEF.exe", install_dir), folder) << value.value_or("(none)");
  }
}

TEST_F(Installer, StartsTheProgramFromItsFolderOrSaysWhichFileIsMissing) {
  const auto folder = dir / "inst";
  testsupport::write_file(folder / "TAVIR-KSEF.exe", "exe");
  updater::start_app(tools, folder, "TAVIR-KSEF.exe");
  ASSERT_EQ(tools.started.size(), 1u);
  EXPECT_EQ(tools.started[0].first, folder / "TAVIR-KSEF.exe");
  EXPECT_EQ(tools.started[0].second, folder);

  try {
    updater::start_app(tools, dir / "pusty", "TAVIR-KSEF.exe");
    FAIL() << "expected UpdaterError";
  } catch (const updater::UpdaterError& e) {
    EXPECT_EQ(std::string(e.what()), "Nie znaleziono pliku aplikacji po aktualizacji: " + (dir / "pusty" / "TAVIR-KSEF.exe").string());
  }
  tools.start_succeeds = false;
  EXPECT_THROW(updater::start_app(tools, folder, "TAVIR-KSEF.exe"), updater::UpdaterError);
  // Still the one start from above: neither the missing file nor the failed start added another.
  EXPECT_EQ(tools.started.size(), 1u);
}

}  // namespace
