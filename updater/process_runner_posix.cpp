// POSIX child processes through posix_spawn: the updater's tests and its runs on Linux.
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "updater/process_runner.h"

// Both functions below pass this on, so a child gets the updater's own environment.
extern char** environ;

namespace updater {

namespace {

// A posix_spawn object that is initialised on construction and destroyed with its owner.
template <typename T, int (*Init)(T*), int (*Destroy)(T*)>
struct SpawnObject {
  T value;
  SpawnObject() { Init(&value); }
  ~SpawnObject() { Destroy(&value); }
  // A copy would lead to the same spawn object being destroyed twice.
  SpawnObject(const SpawnObject&) = delete;
  SpawnObject& operator=(const SpawnObject&) = delete;
};
using FileActions = SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init, posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// One end of a pipe, closed when it goes out of scope or on reset().
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) close(fd_);
    // The -1 marks the descriptor as closed, so the destructor does nothing after an early reset()
    // and cannot close a number that has since been reused.
    fd_ = -1;
  }

 private:
  int fd_;
};

// The result points into the strings of argv, which must therefore outlive it and stay unchanged.
// The closing null pointer is how posix_spawn finds the end of the list.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const std::string& arg : argv) out.push_back(const_cast<char*>(arg.c_str()));
  out.push_back(nullptr);
  return out;
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Follows the shell convention for a child ended by a signal: SIGKILL, number 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void kill_and_reap(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  // Waiting after the kill collects the child, which would otherwise remain as a zombie; a wait
  // interrupted by a signal is repeated.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

using SteadyTime = std::chrono::steady_clock::time_point;

int poll_timeout_ms(const std::optional<SteadyTime>& deadline) {
  // For poll, -1 means waiting without limit, while the 0 below for a passed deadline makes it
  // return at once.
  if (!deadline) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads the child's output until it closes it; false when the deadline passed first.
bool drain_output(int fd, const std::optional<SteadyTime>& deadline, bool keep, std::string& output) {
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, poll_timeout_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return false;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 bytes means that the last write end of the pipe is closed. A read error other
    // than an interruption ends the reading in the same way.
    if (n <= 0) return true;
    // Unwanted output is still read and dropped, because a child writing to a full pipe would
    // block.
    if (keep) output.append(buffer, static_cast<size_t>(n));
  }
}

// Waits for the child's end; false when the deadline passed first.
bool wait_exit(pid_t pid, const std::optional<SteadyTime>& deadline, int& status) {
  for (;;) {
    // With a deadline the call returns at once, so that the loop can look at the clock; without
    // one it blocks until the child ends.
    const pid_t done = waitpid(pid, &status, deadline ? WNOHANG : 0);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return true;
    // Only WNOHANG can give 0, so the deadline is certain to be set where it is dereferenced
    // below.
    if (done == 0) {
      if (std::chrono::steady_clock::now() >= *deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
}

}  // namespace

std::optional<RunResult> run_process(const std::vector<std::string>& argv, const RunOptions& how) {
  if (argv.empty()) return std::nullopt;
  int pipe_fds[2];
  // O_CLOEXEC keeps the two original descriptors out of the child; the copies that dup2 makes on 1
  // and 2 do not carry the flag and stay open there.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);

  FileActions fa;
  posix_spawn_file_actions_addopen(&fa.value, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa.value, write_end.get(), 1);
  posix_spawn_file_actions_adddup2(&fa.value, write_end.get(), 2);
  std::vector<char*> args = c_argv(argv);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], &fa.value, nullptr, args.data(), environ) != 0) return std::nullopt;
  // The parent must give up its own write end, or the read below would never see the end of the
  // output.
  write_end.reset();

  std::optional<SteadyTime> deadline;
  // One deadline covers both steps: with a limit of 6 s, output that takes 4 s leaves 2 s for the
  // exit.
  if (how.timeout) deadline = std::chrono::steady_clock::now() + *how.timeout;
  RunResult result;
  int status = 0;
  // Reading comes before waiting, since a child stuck on a full pipe could never exit. Running out
  // of time in either step kills it.
  if (!drain_output(read_end.get(), deadline, how.capture_output, result.output) || !wait_exit(pid, deadline, status)) {
    kill_and_reap(pid);
    return std::nullopt;
  }
  result.exit_code = exit_code_of(status);
  return result;
}

bool start_detached_process(const std::filesystem::path& exe, const std::filesystem::path& workdir) {
  FileActions fa;
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&fa.value, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawn_file_actions_addchdir_np(&fa.value, workdir.c_str());
  // Closes every descriptor from 3 up in the child, so that files open in the updater are not held
  // by the new program.
  posix_spawn_file_actions_addclosefrom_np(&fa.value, 3);
  SpawnAttributes attributes;
  // A session of its own separates the child from the updater's terminal and process group.
  posix_spawnattr_setflags(&attributes.value, POSIX_SPAWN_SETSID);
  const std::string path = exe.string();
  std::vector<std::string> argv{path};
  std::vector<char*> args = c_argv(argv);
  pid_t pid = 0;
  // True means that the process was started, not that it goes on running; its id is dropped and
  // nobody waits for it.
  return posix_spawn(&pid, args[0], &fa.value, &attributes.value, args.data(), environ) == 0;
}

}  // namespace updater
#endif
