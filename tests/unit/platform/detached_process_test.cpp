// A program started detached: its own session, its arguments whole, its working folder, the
// null device for its standard streams, no inherited files and no blocked signals; a program
// that cannot be started is reported.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/detached_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

bool wait_for_file(const std::filesystem::path& p) {
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
    if (std::filesystem::exists(p)) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(DetachedProcess, RunsOnItsOwnWithItsArgumentsWholeAndNothingInherited) {
  testsupport::TempDir dir;
  const auto script = dir / "probe.sh";
  // Writes what it sees, its open files first (listed by a single command: while the shell
  // runs a pipeline it holds the pipe's own descriptors), then renames the record into place so
  // the test reads it whole.
  testsupport::write_file(script,
                          "#!/bin/sh\n"
                          "out=\"$PWD/record\"\n"
                          "ls /proc/$$/fd > \"$out.fds\"\n"
                          "{ for a in \"$@\"; do echo \"arg:$a\"; done\n"
                          "  echo \"cwd:$PWD\"\n"
                          "  echo \"sid:$(cut -d' ' -f6 /proc/$$/stat)\"\n"
                          "  echo \"stdin:$(readlink /proc/$$/fd/0)\"\n"
                          "  echo \"fds:$(sort -n \"$out.fds\" | tr '\\n' ' ')\"\n"
                          "  grep SigBlk /proc/self/status\n"  // a command the shell starts has the shell's own mask
                          "} > \"$out.tmp\"\n"
                          "mv \"$out.tmp\" \"$out\"\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const auto work = dir / "install dir";
  std::filesystem::create_directories(work);
  // A descriptor without close-on-exec that the child must not get.
  const int leaked = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);
  sigset_t blocked, old;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, &old);

  platform::start_detached_process(script, {"--package", dir / "a b \"c\".msi", ""}, work);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  close(leaked);

  ASSERT_TRUE(wait_for_file(work / "record"));
  const std::string record = testsupport::read_file(work / "record");
  EXPECT_NE(record.find("arg:--package\narg:" + (dir / "a b \"c\".msi").string() + "\narg:\ncwd:" + work.string() + "\n"),
            std::string::npos)
      << record;
  EXPECT_EQ(record.find("sid:" + std::to_string(getsid(0)) + "\n"), std::string::npos) << record;
  EXPECT_NE(record.find("stdin:/dev/null"), std::string::npos) << record;
  // Standard streams and the shell's own descriptor of its script, nothing of this process.
  EXPECT_NE(record.find("fds:0 1 2 "), std::string::npos) << record;
  const std::string fds = record.substr(record.find("fds:"), record.find('\n', record.find("fds:")) - record.find("fds:"));
  EXPECT_EQ((fds + " ").find(" " + std::to_string(leaked) + " "), std::string::npos) << record;
  EXPECT_NE(record.find("SigBlk:\t0000000000000000"), std::string::npos) << record;
}

TEST(DetachedProcess, AProgramThatCannotBeStartedIsReported) {
  testsupport::TempDir dir;
  try {
    platform::start_detached_process(dir / "missing.exe", {}, dir.path());
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "exec: No such file or directory");
  }
  testsupport::write_file(dir / "prog", "#!/bin/sh\n");
  std::filesystem::permissions(dir / "prog", std::filesystem::perms::owner_all);
  EXPECT_THROW(platform::start_detached_process(dir / "prog", {}, dir / "no-such-folder"), std::runtime_error);
}

TEST(DetachedProcess, ReportsThisProcesssId) { EXPECT_EQ(platform::current_process_id(), static_cast<long>(getpid())); }

}  // namespace
