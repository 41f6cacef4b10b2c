// Windows child processes through CreateProcessW: one quoted command line per call, no console
// window, and only the handles the child needs are inherited.
#ifdef _WIN32
#include <windows.h>

#include <memory>

#include "updater/process_runner.h"
#include "updater/utf8_path.h"
#include "updater/windows_command_line.h"

namespace updater {

namespace {

struct HandleCloser {
  void operator()(HANDLE h) const {
    // Windows has two marks for no handle: CreateFileW fails with INVALID_HANDLE_VALUE, other
    // calls give null. Neither may be closed.
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct AttributeListDeleter {
  void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const { DeleteProcThreadAttributeList(list); }
};

// Holds the attribute list that limits what the child inherits to the given handles.
class InheritList {
 public:
  InheritList(HANDLE a, HANDLE b) : handles_{a, b} {
    SIZE_T size = 0;
    // This first call is expected to fail; it only reports how many bytes a list with one
    // attribute needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    auto* raw = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    // On failure list_ stays empty, so get() returns null and run_process gives up before starting
    // anything.
    if (!InitializeProcThreadAttributeList(raw, 1, 0, &size)) return;
    list_.reset(raw);
    if (!UpdateProcThreadAttribute(raw, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_, sizeof handles_, nullptr, nullptr)) {
      list_.reset();
    }
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_.get(); }

 private:
  // The attribute list keeps a pointer to this array and not a copy, so the handles live in the
  // object for as long as the list does.
  HANDLE handles_[2];
  std::vector<char> buffer_;
  // Declared after buffer_ so that it is destroyed first: the list lies inside that buffer and has
  // to be deleted while the memory still exists.
  std::unique_ptr<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>, AttributeListDeleter> list_;
};

std::wstring wide(const std::string& utf8) { return path_from_utf8(utf8).wstring(); }

// Failure shows as INVALID_HANDLE_VALUE inside the returned object, not as null, which is what
// run_process compares with.
UniqueHandle open_nul(DWORD access, SECURITY_ATTRIBUTES* inherit) {
  return UniqueHandle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, inherit, OPEN_EXISTING, 0, nullptr));
}

// Ends when ReadFile fails because the last write end of the pipe was closed, so the caller must
// have closed its own copy first.
std::string read_all(HANDLE pipe) {
  std::string output;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) output.append(buffer, n);
  return output;
}

}  // namespace

std::optional<RunResult> run_process(const std::vector<std::string>& argv, const RunOptions& how) {
  if (argv.empty()) return std::nullopt;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueHandle input = open_nul(GENERIC_READ, &inherit);
  UniqueHandle read_end;
  UniqueHandle write_end;
  if (how.capture_output) {
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    if (!CreatePipe(&r, &w, &inherit, 0)) return std::nullopt;
    read_end.reset(r);
    write_end.reset(w);
    // CreatePipe made both ends inheritable, but the read end belongs to the parent alone.
    SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
  } else {
    write_end = open_nul(GENERIC_WRITE, &inherit);
  }
  if (input.get() == INVALID_HANDLE_VALUE || write_end.get() == INVALID_HANDLE_VALUE) return std::nullopt;
  // Limits inheritance to these two handles. They must be inheritable themselves, and
  // CreateProcessW still needs TRUE for its inherit argument.
  InheritList inherit_only(input.get(), write_end.get());
  if (!inherit_only.get()) return std::nullopt;

  STARTUPINFOEXW startup{};
  // The size is that of the extended structure, which goes together with
  // EXTENDED_STARTUPINFO_PRESENT below; without the pair the attribute list would not be used.
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = write_end.get();
  startup.StartupInfo.hStdError = write_end.get();
  startup.lpAttributeList = inherit_only.get();

  std::vector<std::wstring> args;
  for (const std::string& arg : argv) args.push_back(wide(arg));
  // Kept in a writable string because CreateProcessW may change the buffer. The program is also
  // passed separately as args[0], so it is not worked out from this line.
  std::wstring command_line = windows_command_line(args);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(args[0].c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                      &startup.StartupInfo, &info)) {
    return std::nullopt;
  }
  UniqueHandle process(info.hProcess);
  UniqueHandle thread(info.hThread);
  // Has to happen before read_all, which would otherwise wait forever on the parent's own write
  // end.
  write_end.reset();

  RunResult result;
  if (how.capture_output) result.output = read_all(read_end.get());
  const DWORD wait_ms = how.timeout ? static_cast<DWORD>(how.timeout->count()) : INFINITE;
  if (WaitForSingleObject(process.get(), wait_ms) != WAIT_OBJECT_0) {
    TerminateProcess(process.get(), 1);
    // TerminateProcess only requests the end, so this wait makes sure that the process is gone
    // before the caller goes on.
    WaitForSingleObject(process.get(), INFINITE);
    return std::nullopt;
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) return std::nullopt;
  result.exit_code = static_cast<int>(code);
  return result;
}

bool start_detached_process(const std::filesystem::path& exe, const std::filesystem::path& workdir) {
  std::wstring command_line = windows_command_line({exe.wstring()});
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // FALSE means that no handle is inherited, so no attribute list is needed here.
  if (!CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                      DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, workdir.c_str(),
                      &startup, &info)) {
    return false;
  }
  // Closing the handles only gives up access to the process; the program keeps running.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

}  // namespace updater
#endif
