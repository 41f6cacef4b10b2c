// Fakes for the updater's tests: a clock whose sleeps only move its hands, and the Windows tools
// of a machine where the main program runs until a given second or until it is forced to end.
#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "updater/clock.h"
#include "updater/system_tools.h"

namespace updatertest {

class FakeClock final : public updater::Clock {
 public:
  std::chrono::system_clock::time_point now() override;
  std::chrono::steady_clock::time_point steady_now() override;
  void sleep_for(std::chrono::milliseconds d) override { elapsed_ += d; }

  std::chrono::milliseconds elapsed() const { return elapsed_; }

 private:
  std::chrono::milliseconds elapsed_{0};
};

struct ToolCall {
  updater::Tool tool;
  std::vector<std::string> args;
  std::chrono::milliseconds at;  // on the fake clock
};

inline constexpr const char* NO_TASKS_EN = "INFO: No tasks are running which match the specified criteria.\r\n";

class FakeTools final : public updater::SystemTools {
 public:
  explicit FakeTools(FakeClock& clock) : clock_(clock) {}

  // The main program as the fake tasklist sees it.
  long long app_pid = 4321;
  std::string app_image = "TAVIR-KSEF.exe";
  std::optional<std::chrono::seconds> app_exits_at = std::chrono::seconds(0);  // nullopt: never by itself
  bool app_ends_when_forced = false;
  std::string no_tasks_answer = NO_TASKS_EN;
  bool tasklist_available = true;

  std::optional<int> msiexec_code = 0;    // nullopt: msiexec cannot be run
  std::optional<std::string> app_path;    // the App Paths value; nullopt: no key
  bool start_succeeds = true;

  std::vector<ToolCall> calls;
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> started;  // exe, workdir

  std::optional<updater::RunResult> run(updater::Tool tool, const std::vector<std::string>& args,
                                        const updater::RunOptions& how) override;
  std::optional<std::string> app_path_value(const std::string& exe_name) override;
  bool start_detached(const std::filesystem::path& exe, const std::filesystem::path& workdir) override;

  std::vector<ToolCall> calls_of(updater::Tool tool) const;
  bool app_running() const;

 private:
  std::string tasklist_answer(const std::string& filter) const;

  FakeClock& clock_;
  bool forced_ = false;
};

// The messages of the log file, without their time stamps.
std::vector<std::string> log_messages(const std::filesystem::path& log);

}  // namespace updatertest
