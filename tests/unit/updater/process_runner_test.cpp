// The POSIX runner with real child processes (tiny shell commands, a few milliseconds each).
#include "updater/process_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Waits (briefly) for a file that a detached child writes.
std::string wait_for_file(const std::filesystem::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    // The child creates the .done file after it has finished the report, so the report is never
    // read half written.
    if (std::filesystem::exists(path.string() + ".done")) return testsupport::read_file(path);
    std::this_thread::sleep_for(5ms);
  }
  // A text no child writes, so a timeout shows up as a failed comparison.
  return "(no file)";
}

TEST(ProcessRunner, EachArgumentReachesTheChildWholeAndNoShellReadsIt) {
  // printf repeats its format for each remaining argument, so every argument comes out on its own
  // bracketed line. The empty one must give "[]", and "$(echo no)" must stay unexpanded.
  const std::vector<std::string> argv = {"/usr/bin/printf", "[%s]\\n", "C:\\Program Files\\a b.msi", "x\"y'z",
                                         "R&D; rm -rf x", "$(echo no)", "", "Łódź"};
  const auto result = updater::run_process(argv, {true, std::nullopt});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->exit_code, 0);
  EXPECT_EQ(result->output, "[C:\\Program Files\\a b.msi]\n[x\"y'z]\n[R&D; rm -rf x]\n[$(echo no)]\n[]\n[Łódź]\n");
}

TEST(ProcessRunner, GivesTheExitCodeAndCapturesBothStreamsOnlyWhenAsked) {
  // Both streams land in one output in the order they were written: "out", then "err".
  const std::vector<std::string> argv = {"/bin/sh", "-c", "echo out; echo err >&2; exit 7"};
  const auto captured = updater::run_process(argv, {true, std::nullopt});
  ASSERT_TRUE(captured);
  EXPECT_EQ(captured->exit_code, 7);
  EXPECT_EQ(captured->output, "out\nerr\n");
  const auto discarded = updater::run_process(argv, {false, 5s});
  ASSERT_TRUE(discarded);
  EXPECT_EQ(discarded->exit_code, 7);
  EXPECT_EQ(discarded->output, "");
}

TEST(ProcessRunner, MissingProgramOrOverrunTimeOutGiveNothing) {
  EXPECT_FALSE(updater::run_process({"/nonexistent/tasklist.exe", "/FI", "PID eq 1"}, {true, std::nullopt}));
  // An empty argument list gives no result, just like a program that does not exist.
  EXPECT_FALSE(updater::run_process({}, {}));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(updater::run_process({"/bin/sleep", "5"}, {false, 30ms}));
  // exec turns the shell itself into the sleep, so no grandchild is left holding the output open.
  // The "started" already printed is dropped with the result.
  EXPECT_FALSE(updater::run_process({"/bin/sh", "-c", "echo started; exec sleep 5"}, {true, 30ms}));
  // Two full sleeps would take 10 s, so staying under 2 s shows that the 30 ms limits cut them
  // short.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(ProcessRunner, DetachedStartRunsInItsFolderInANewSessionWithoutOurHandles) {
  testsupport::TempDir dir;
  const auto folder = dir / "folder with space";
  std::filesystem::create_directories(folder);
  // A descriptor of ours that a child would inherit unless the start closes it.
  const int ours = open("/dev/null", O_RDONLY);
  // Rejects a failed open (-1) and the numbers 0 to 2, which the child may have as its own
  // standard streams.
  ASSERT_GE(ours, 3);
  const auto exe = folder / "app.exe";
  // Field 6 of /proc/PID/stat is the session id; it equals the process id only in a session
  // leader. The report holds the working folder, the argument count, "leader" and the state of our
  // descriptor.
  testsupport::write_file(exe, "#!/bin/sh\n"
                               "sid=$(awk '{print $6}' /proc/$$/stat)\n"
                               "if [ -e /proc/$$/fd/" + std::to_string(ours) + " ]; then fd=inherited; else fd=closed; fi\n"
                               "echo \"$PWD|$#|$([ \"$sid\" = \"$$\" ] && echo leader)|$fd\" > report\n"
                               "touch report.done\n");
  std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
  EXPECT_TRUE(updater::start_detached_process(exe, folder));
  EXPECT_EQ(wait_for_file(folder / "report"), folder.string() + "|0|leader|closed\n");
  close(ours);

  // A program that cannot be started must be reported to the caller, even though the start does
  // not wait for the child.
  EXPECT_FALSE(updater::start_detached_process(folder / "missing.exe", folder));
}

}  // namespace
