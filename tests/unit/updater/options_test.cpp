/*
 * Checks how the updater's command line is parsed. A parse yields one of two results: the
 * filled-in options, or an exit made of a code and the text to print. Good input is read through
 * the first, and usage errors (code 2) and help (code 0) through the second.
 */
#include "updater/options.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

// The package path mixes a non-ASCII name, a space and an ampersand, so a value altered by the
// parser shows up in the comparison.
const Args REQUIRED = {"--package", "C:\\Users\\Łukasz\\Temp\\a b&c.msi", "--install-dir", "C:\\Program Files\\TAVIR",
                       "--app-exe-name", "TAVIR-KSEF.exe"};

// Extras go after a complete set of required options, so an error in the result can only come from
// the extras.
Args with(Args extra) {
  Args args = REQUIRED;
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

TEST(Options, ReadsEveryOptionWithItsValueAsGiven) {
  const auto parsed = updater::parse_options(with({"--pid", "4321", "--launcher", "C:\\x\\launcher.ps1"}));
  const auto& options = std::get<updater::UpdaterOptions>(parsed);
  EXPECT_EQ(options.package, "C:\\Users\\Łukasz\\Temp\\a b&c.msi");
  EXPECT_EQ(options.install_dir, "C:\\Program Files\\TAVIR");
  EXPECT_EQ(options.app_exe_name, "TAVIR-KSEF.exe");
  EXPECT_EQ(options.pid, 4321);
  EXPECT_EQ(options.launcher, "C:\\x\\launcher.ps1");
}

TEST(Options, PidDefaultsToZeroAndValuesMayBeEmptyOrLookLikeOptions) {
  // The word after an option is its value whatever it looks like: the first "--package" becomes
  // the install folder, the second is the option that takes "-x.msi".
  const auto parsed = updater::parse_options({"--app-exe-name", "", "--install-dir", "--package", "--package", "-x.msi"});
  const auto& options = std::get<updater::UpdaterOptions>(parsed);
  EXPECT_EQ(options.pid, 0);
  EXPECT_EQ(options.app_exe_name, "");
  EXPECT_EQ(options.install_dir, "--package");
  EXPECT_EQ(options.package, "-x.msi");
  EXPECT_EQ(std::get<updater::UpdaterOptions>(updater::parse_options(with({"--pid", "-7"}))).pid, -7);
}

TEST(Options, UsageErrorsEndWithCodeTwoAndTheUsageMessage) {
  // Missing options are listed together in usage order, and only those really absent: with package
  // and exe name given, just --install-dir is named.
  const std::pair<Args, std::string> cases[] = {
      {{}, "the following arguments are required: --package, --install-dir, --app-exe-name"},
      {{"--package", "p.msi", "--app-exe-name", "a.exe"}, "the following arguments are required: --install-dir"},
      {with({"--pid", "12a"}), "argument --pid: invalid int value: '12a'"},
      {with({"--pid", ""}), "argument --pid: invalid int value: ''"},
      {with({"--pid", "1.5"}), "argument --pid: invalid int value: '1.5'"},
      {with({"--pid", " 5"}), "argument --pid: invalid int value: ' 5'"},
      {with({"--pid", "99999999999999999999"}), "argument --pid: invalid int value: '99999999999999999999'"},
      {with({"--pid"}), "argument --pid: expected one argument"},
      {with({"--force"}), "unrecognized arguments: --force"},
      {with({"extra"}), "unrecognized arguments: extra"},
  };
  for (const auto& [args, error] : cases) {
    const auto parsed = updater::parse_options(args);
    const auto* exit = std::get_if<updater::CommandLineExit>(&parsed);
    // Stops here on a wrong result, because the next lines dereference the pointer.
    ASSERT_NE(exit, nullptr) << error;
    EXPECT_EQ(exit->exit_code, 2);
    EXPECT_EQ(exit->text, updater::usage_text() + "TAVIR-Updater: error: " + error + "\n");
  }
}

TEST(Options, HelpDescribesTheProgramAndEachOptionAndEndsWithZero) {
  for (const char* flag : {"-h", "--help"}) {
    const auto parsed = updater::parse_options(with({flag}));
    const auto& exit = std::get<updater::CommandLineExit>(parsed);
    EXPECT_EQ(exit.exit_code, 0);
    for (const char* text : {"TAVIR-KSEF Mini Updater", "Sciezka do zweryfikowanej paczki aktualizacji MSI",
                             "Katalog instalacyjny aplikacji", "Nazwa glownego pliku EXE aplikacji",
                             "PID procesu aplikacji do zamkniecia", "Opcjonalna sciezka do launcher.ps1"}) {
      EXPECT_NE(exit.text.find(text), std::string::npos) << text;
    }
  }
  // Pinned word for word, since the error cases build their expected text from usage_text() and
  // would not notice a change in it.
  EXPECT_EQ(updater::usage_text(),
            "usage: TAVIR-Updater [-h] --package PACKAGE --install-dir INSTALL_DIR --app-exe-name APP_EXE_NAME "
            "[--pid PID] [--launcher LAUNCHER]\n");
}

}  // namespace
