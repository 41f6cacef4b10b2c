/*
 * Plays the clock and the Windows tools for the updater's tests without starting a process or
 * really waiting. Time is one counter that sleep_for moves on. Whether the pretended program still
 * runs follows from that counter and from a taskkill, and run turns the answer into tasklist text.
 * Each call of run is kept with its arguments and time, and some arguments and options are checked
 * at the call itself.
 */
#include "fake_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "updater/text.h"

namespace updatertest {

std::chrono::system_clock::time_point FakeClock::now() {
  return std::chrono::system_clock::time_point(std::chrono::seconds(1'780'000'000)) + elapsed_;
}

std::chrono::steady_clock::time_point FakeClock::steady_now() {
  return std::chrono::steady_clock::time_point(std::chrono::hours(1)) + elapsed_;
}

bool FakeTools::app_running() const {
  if (forced_) return false;
  // With app_exits_at at 5 s the program runs at 4999 ms and is gone at 5000; without a value it
  // runs until forced.
  return !app_exits_at || clock_.elapsed() < *app_exits_at;
}

std::string FakeTools::tasklist_answer(const std::string& filter) const {
  // The PID filter must match exactly, the image name in any case of letters.
  const bool matches = filter == "PID eq " + std::to_string(app_pid) || updater::lower_ascii(filter) == updater::lower_ascii("IMAGENAME eq " + app_image);
  if (!matches || !app_running()) return no_tasks_answer;
  return "\r\nImage Name                     PID Session Name        Session#    Mem Usage\r\n"
         "========================= ======== ================ =========== ============\r\n" +
         app_image + "                 " + std::to_string(app_pid) + " Console                    1     48,212 K\r\n";
}

std::optional<updater::RunResult> FakeTools::run(updater::Tool tool, const std::vector<std::string>& args,
                                                 const updater::RunOptions& how) {
  calls.push_back({tool, args, clock_.elapsed()});
  switch (tool) {
    case updater::Tool::tasklist:
      EXPECT_TRUE(how.capture_output);
      if (!tasklist_available) return std::nullopt;
      EXPECT_EQ(args.size(), 2u);
      return updater::RunResult{0, tasklist_answer(args.at(1))};
    case updater::Tool::taskkill:
      EXPECT_EQ(how.timeout, std::chrono::milliseconds(6000));
      // taskkill reports 0 even when the program goes on, so only a new tasklist shows the result.
      if (app_ends_when_forced) forced_ = true;
      return updater::RunResult{0, ""};
    case updater::Tool::msiexec:
      EXPECT_FALSE(how.timeout.has_value());
      if (!msiexec_code) return std::nullopt;
      return updater::RunResult{*msiexec_code, ""};
  }
  return std::nullopt;
}

std::optional<std::string> FakeTools::app_path_value(const std::string& exe_name) {
  EXPECT_EQ(exe_name, app_image);
  return app_path;
}

bool FakeTools::start_detached(const std::filesystem::path& exe, const std::filesystem::path& workdir) {
  // A failed start leaves no entry in started.
  if (!start_succeeds) return false;
  started.emplace_back(exe, workdir);
  return true;
}

std::vector<ToolCall> FakeTools::calls_of(updater::Tool tool) const {
  std::vector<ToolCall> out;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(out), [&](const ToolCall& c) { return c.tool == tool; });
  return out;
}

std::vector<std::string> log_messages(const std::filesystem::path& log) {
  std::vector<std::string> out;
  std::ifstream in(log, std::ios::binary);
  const std::string stamp = "YYYY-MM-DD HH:MM:SS | ";
  for (std::string line; std::getline(in, line);) {
    // Drops the first 22 characters, the stamp and its bar, without checking them; a shorter line
    // is kept whole.
    out.push_back(line.size() >= stamp.size() ? line.substr(stamp.size()) : line);
  }
  return out;
}

}  // namespace updatertest
