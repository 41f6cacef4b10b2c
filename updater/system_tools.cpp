/*
 * Connects the SystemTools interface to the real machine and keeps no state between calls. A tool
 * run first resolves the tool to a full path, puts that path in front of the arguments and hands
 * the whole vector to run_process. Outside Windows the path and registry lookups give nullopt, so
 * a tool run ends before any process is started, while the detached start works on both platforms.
 */
#include "updater/system_tools.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include "updater/utf8_path.h"

namespace updater {

namespace {

#ifdef _WIN32
// The tools are taken from the system directory by full path: the updater runs from a
// user-writable temporary folder, where a search of the path could find a planted tasklist.exe.
std::optional<std::filesystem::path> tool_path(Tool tool) {
  wchar_t folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  // 0 is a failure, and a value of MAX_PATH or more is the size that would have been needed, in
  // which case the buffer holds no usable path.
  if (n == 0 || n >= MAX_PATH) return std::nullopt;
  // Whatever is not tasklist or taskkill becomes msiexec, so a new Tool value needs its own branch
  // here.
  const wchar_t* name = tool == Tool::tasklist ? L"tasklist.exe" : tool == Tool::taskkill ? L"taskkill.exe" : L"msiexec.exe";
  return std::filesystem::path(std::wstring(folder, n)) / name;
}

std::optional<std::string> read_app_path(const std::string& exe_name) {
  const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + path_from_utf8(exe_name).wstring();
  DWORD size = 0;
  // Asks only for the size in bytes. A missing key, or a value that is not a plain string, already
  // ends here.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Converts bytes to characters with one spare: 40 bytes give room for 20 + 1 = 21.
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Cuts at the first null character, since the buffer also holds the terminator and the spare
  // room.
  value.resize(wcsnlen(value.c_str(), value.size()));
  return path_to_utf8(std::filesystem::path(value));
}
#else
// Other systems have neither the Windows tools nor the registry.
std::optional<std::filesystem::path> tool_path(Tool) { return std::nullopt; }
std::optional<std::string> read_app_path(const std::string&) { return std::nullopt; }
#endif

class RealSystemTools final : public SystemTools {
 public:
  std::optional<RunResult> run(Tool tool, const std::vector<std::string>& args, const RunOptions& how) override {
    const std::optional<std::filesystem::path> exe = tool_path(tool);
    if (!exe) return std::nullopt;
    std::vector<std::string> argv{path_to_utf8(*exe)};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, how);
  }

  std::optional<std::string> app_path_value(const std::string& exe_name) override { return read_app_path(exe_name); }

  bool start_detached(const std::filesystem::path& exe, const std::filesystem::path& workdir) override {
    return start_detached_process(exe, workdir);
  }
};

}  // namespace

std::unique_ptr<SystemTools> make_system_tools() { return std::make_unique<RealSystemTools>(); }

}  // namespace updater
