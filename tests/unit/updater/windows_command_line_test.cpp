/*
 * Checks the quoting of arguments for a Windows command line, first against fixed results and then
 * by a round trip. The round trip joins the arguments, splits them again by the Windows rules
 * written out here and expects the same list.
 */
#include "updater/windows_command_line.h"

#include <gtest/gtest.h>

namespace {

// How a Windows C runtime (CommandLineToArgvW) splits a command line back into arguments.
std::vector<std::wstring> split_like_windows(const std::wstring& line) {
  std::vector<std::wstring> args;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
    if (i == line.size()) break;
    std::wstring arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) {
      size_t backslashes = 0;
      while (i < line.size() && line[i] == L'\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == L'"') {
        // Before a quote, backslashes count in pairs: three and a quote give one backslash and a
        // literal quote, while two and a quote give one backslash and open or close the quoted
        // part.
        arg.append(backslashes / 2, L'\\');
        if (backslashes % 2) {
          arg += L'"';
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(backslashes, L'\\');
        // The backslashes may have run up to the end or to a separator, which must not be added to
        // the argument.
        if (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
  // A trailing backslash is doubled inside quotes, or it would escape the closing one.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"/passive", L"/passive"},
      {L"C:\\Temp\\p.msi", L"C:\\Temp\\p.msi"},
      {L"", L"\"\""},
      {L"C:\\Program Files\\TAVIR\\", L"\"C:\\Program Files\\TAVIR\\\\\""},
      {L"a\"b", L"\"a\\\"b\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
      {L"C:\\a b\\c.msi", L"\"C:\\a b\\c.msi\""},
  };
  for (const auto& [arg, quoted] : cases) EXPECT_EQ(updater::quote_windows_argument(arg), quoted);
}

TEST(WindowsCommandLine, EveryArgumentComesBackWhole) {
  const std::vector<std::wstring> args = {
      L"C:\\Windows\\System32\\msiexec.exe", L"/i", L"C:\\Users\\Łukasz Żółw\\AppData\\Local\\Temp\\R&D \"beta\"\\p.msi",
      L"", L"trailing\\", L"two\\\\", L"\\\\server\\share\\x y", L"tab\there", L"a&b|c^d", L"\"", L"\\\"", L"/norestart"};
  EXPECT_EQ(split_like_windows(updater::windows_command_line(args)), args);
}

}  // namespace
