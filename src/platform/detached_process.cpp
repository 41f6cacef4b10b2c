/*
 * Starts a program that runs on independently of this process, and reports a failed start as an
 * exception. On Windows one CreateProcessW call does this. On POSIX the process forks twice: the
 * first child opens a new session and ends at once, and the grandchild becomes the program. A
 * close-on-exec pipe links the grandchild to the caller: a failing step sends a ChildFailure
 * through it, while a successful exec closes it without data, so the caller returns only once the
 * outcome is known.
 */
#include "platform/detached_process.h"

#include <stdexcept>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

// The quoting rules are the updater's own, shared as plain source.
#include "updater/windows_command_line.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace platform {

#ifdef _WIN32

void start_detached_process(const std::filesystem::path& program, const std::vector<std::filesystem::path>& args,
                            const std::filesystem::path& working_dir) {
  std::vector<std::wstring> words{program.wstring()};
  for (const auto& arg : args) words.push_back(arg.wstring());
  std::wstring command_line = updater::windows_command_line(words);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                      DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW, nullptr,
                      working_dir.c_str(), &startup, &info)) {
    throw std::runtime_error("CreateProcessW: kod bledu " + std::to_string(GetLastError()));
  }
  // Closing the handles only gives up this process's references; the started program keeps
  // running.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

long current_process_id() { return static_cast<long>(GetCurrentProcessId()); }

#else

namespace {

// What the child tells the parent through the pipe when a step fails.
struct ChildFailure {
  int step;
  int error;
};
// Indexed by ChildFailure::step, so the order must match the numbers passed to report: 0 for
// setsid, 1 for fork, 2 for chdir and 3 for exec.
constexpr const char* STEP_NAMES[] = {"setsid", "fork", "chdir", "exec"};

// In the child of a multi-threaded process: only calls that are safe after fork from here on.
[[noreturn]] void report(int pipe_fd, int step) {
  // errno is copied before write, which could change it.
  ChildFailure failure{step, errno};
  ssize_t ignored = write(pipe_fd, &failure, sizeof failure);
  (void)ignored;
  _exit(127);
}

void close_inherited_files_on_exec(int max_fd) {
#if defined(__linux__) && defined(SYS_close_range)
  constexpr unsigned close_range_cloexec = 1U << 2;
  // The descriptors are marked and not closed, since the pipe must stay usable to report a failed
  // exec. When the kernel refuses the call, the loop below marks them one by one.
  if (syscall(SYS_close_range, 3U, ~0U, close_range_cloexec) == 0) return;
#endif
  for (int fd = 3; fd < max_fd; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

[[noreturn]] void become_program(char* const* argv, const char* dir, int pipe_fd, int max_fd) {
  // The signal mask and ignored signals survive exec, so without this reset the program would
  // inherit those of the calling process. sigaction refuses some signals, such as SIGKILL, and its
  // result is not needed.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  if (chdir(dir) != 0) report(pipe_fd, 2);
  int null_fd = open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    // When a standard descriptor was closed before, open may return 0, 1 or 2; closing it then
    // would undo the redirection.
    if (null_fd > STDERR_FILENO) close(null_fd);
  }
  close_inherited_files_on_exec(max_fd);
  execv(argv[0], argv);
  report(pipe_fd, 3);
}

}  // namespace

void start_detached_process(const std::filesystem::path& program, const std::vector<std::filesystem::path>& args,
                            const std::filesystem::path& working_dir) {
  // Everything the children need is made before fork: after it only async-signal-safe calls run.
  std::vector<std::string> words{program.string()};
  for (const auto& arg : args) words.push_back(arg.string());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string dir = working_dir.string();
  long open_max = sysconf(_SC_OPEN_MAX);
  // Bounds the fallback loop that marks descriptors: a limit of 1024 is used as it is, while an
  // unknown or very large one becomes 65536.
  const int max_fd = open_max > 0 && open_max < 65536 ? static_cast<int>(open_max) : 65536;

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  const pid_t child = fork();
  if (child < 0) {
    const int error = errno;
    close(fds[0]);
    close(fds[1]);
    throw std::system_error(error, std::generic_category(), "fork");
  }
  if (child == 0) {
    close(fds[0]);
    // The new session has no controlling terminal. The grandchild is not its leader, so it cannot
    // acquire one by opening a terminal.
    if (setsid() < 0) report(fds[1], 0);
    // The grandchild is adopted by init when this child ends: nobody has to wait for it.
    const pid_t grandchild = fork();
    if (grandchild < 0) report(fds[1], 1);
    if (grandchild > 0) _exit(0);
    become_program(argv.data(), dir.c_str(), fds[1], max_fd);
  }
  // The parent's write end has to go before the read below; while it stayed open, the read would
  // never see the end of the pipe.
  close(fds[1]);
  int status = 0;
  // Waiting before reading cannot block the children, because a ChildFailure fits in the pipe's
  // buffer.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes without a word when exec succeeded (close-on-exec).
  ChildFailure failure{};
  ssize_t n = 0;
  while ((n = read(fds[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  close(fds[0]);
  // A full record means a failed step: step 2 with ENOENT gives "chdir: " and the system's message
  // for that error. Zero bytes mean that exec succeeded.
  if (n == static_cast<ssize_t>(sizeof failure)) {
    throw std::runtime_error(std::string(STEP_NAMES[failure.step]) + ": " +
                             std::generic_category().message(failure.error));
  }
}

long current_process_id() { return static_cast<long>(getpid()); }

#endif

}  // namespace platform
