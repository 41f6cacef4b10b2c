// Child processes started from an argument vector, never through a shell, so that a path with
// spaces, quotes or "&" reaches the child as one argument. POSIX and Windows implementations.
#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace updater {

struct RunOptions {
  bool capture_output = false;  // standard output and error together, as text; else discarded
  // The child is ended when it runs longer. On Windows a captured run reads the output to its
  // end first, so there the time-out counts from then (the tools timed out discard their output).
  std::optional<std::chrono::milliseconds> timeout;
};

struct RunResult {
  int exit_code = 0;
  std::string output;  // empty unless captured
};

// Runs argv[0] (a full path, UTF-8) with the rest as its arguments, without a console window,
// and waits for it. nullopt when it could not be started or ran past its time-out.
std::optional<RunResult> run_process(const std::vector<std::string>& argv, const RunOptions& how);

// Starts exe without arguments in workdir as a detached process in a new process group (session
// on POSIX), without a console window and inheriting no handles; does not wait for it.
bool start_detached_process(const std::filesystem::path& exe, const std::filesystem::path& workdir);

}  // namespace updater
