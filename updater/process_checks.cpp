#include "updater/process_checks.h"

#include "updater/text.h"

namespace updater {

namespace {

constexpr const char* NO_TASKS = "No tasks are running";
constexpr std::chrono::seconds TASKKILL_TIMEOUT{6};

std::optional<std::string> tasklist_output(SystemTools& tools, const std::string& filter) {
  const std::optional<RunResult> result = tools.run(Tool::tasklist, {"/FI", filter}, RunOptions{true, std::nullopt});
  if (!result) return std::nullopt;
  return result->output;
}

// The answer "INFO: No tasks are running which match the specified criteria." of an English
// Windows; other languages answer otherwise, which is why the caller also looks for its needle.
bool lists_tasks(const std::optional<std::string>& output) {
  return output && output->find(NO_TASKS) == std::string::npos;
}

void taskkill(SystemTools& tools, const std::vector<std::string>& args) {
  tools.run(Tool::taskkill, args, RunOptions{false, TASKKILL_TIMEOUT});
}

}  // namespace

bool is_pid_running(SystemTools& tools, long long pid) {
  if (pid <= 0) return false;
  const std::string id = std::to_string(pid);
  const std::optional<std::string> output = tasklist_output(tools, "PID eq " + id);
  return lists_tasks(output) && output->find(id) != std::string::npos;
}

bool is_image_running(SystemTools& tools, const std::string& image_name) {
  if (image_name.empty()) return false;
  const std::optional<std::string> output = tasklist_output(tools, "IMAGENAME eq " + image_name);
  return lists_tasks(output) && lower_ascii(*output).find(lower_ascii(image_name)) != std::string::npos;
}

void force_terminate(SystemTools& tools, long long pid, const std::string& image_name) {
  if (pid > 0) taskkill(tools, {"/F", "/PID", std::to_string(pid)});
  if (!image_name.empty()) taskkill(tools, {"/F", "/IM", image_name});
}

}  // namespace updater
