/*
 * Looks up the user's folders, mostly from environment variables, treating an empty variable like
 * an unset one. The home folder has a fallback, HOMEDRIVE with HOMEPATH on Windows and the
 * password database elsewhere; the local data folder has none and may be absent.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

#ifdef _WIN32
std::optional<std::filesystem::path> env_path(const wchar_t* name) {
  const wchar_t* v = _wgetenv(name);
  if (!v || !*v) return std::nullopt;
  return std::filesystem::path(v);
}
#else
std::optional<std::filesystem::path> env_path(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::filesystem::path(v);
}

std::optional<std::filesystem::path> passwd_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit; 16384 bytes are used then.
  std::string buf(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  passwd pw{};
  passwd* found = nullptr;
  // A user without an entry gives a result of 0 with `found` null, so both are checked.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_dir || !*pw.pw_dir)
    return std::nullopt;
  // pw_dir points into buf, so the path is copied out before buf is destroyed.
  return std::filesystem::path(pw.pw_dir);
}
#endif

}  // namespace

std::filesystem::path home_dir() {
#ifdef _WIN32
  auto home = env_path(L"USERPROFILE");
  if (!home) {
    auto drive = env_path(L"HOMEDRIVE"), rest = env_path(L"HOMEPATH");
    // "C:" and "\Users\x" join to "C:\Users\x".
    if (drive && rest) home = drive->native() + rest->native();
  }
#else
  auto home = env_path("HOME");
  if (!home) home = passwd_home();
#endif
  if (!home) throw std::runtime_error("Nie można ustalić katalogu domowego użytkownika");
  return *home;
}

std::optional<std::filesystem::path> local_app_data() {
#ifdef _WIN32
  return env_path(L"LOCALAPPDATA");
#else
  return env_path("LOCALAPPDATA");
#endif
}

std::filesystem::path temp_dir() { return std::filesystem::temp_directory_path(); }

}  // namespace platform
