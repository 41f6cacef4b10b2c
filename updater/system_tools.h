// Everything the updater asks of the operating system: running the Windows tools tasklist,
// taskkill and msiexec (without a console window, each with an argument vector, never through a
// shell), reading the App Paths registry value and starting the new version detached. Tests
// replace it with a fake; make_system_tools() gives the real one.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updater/process_runner.h"

namespace updater {

enum class Tool { tasklist, taskkill, msiexec };

class SystemTools {
 public:
  virtual ~SystemTools() = default;
  // Runs the tool and waits for it; nullopt when it could not be run or ran past its time-out.
  virtual std::optional<RunResult> run(Tool tool, const std::vector<std::string>& args,
                                        const RunOptions& how) = 0;
  // The default value of HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\{exe_name};
  // nullopt when there is no registry, no such key or no value.
  virtual std::optional<std::string> app_path_value(const std::string& exe_name) = 0;
  // Starts exe without arguments in workdir, detached, in a new process group, without a
  // console window and inheriting no handles; does not wait. False when it could not start.
  virtual bool start_detached(const std::filesystem::path& exe,
                              const std::filesystem::path& workdir) = 0;
};

// The real tools: on Windows found by full path in the system directory; elsewhere the Windows
// tools and the registry do not exist, so every tool run gives nullopt.
std::unique_ptr<SystemTools> make_system_tools();

}  // namespace updater
