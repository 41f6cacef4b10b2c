/*
 * Takes an exclusive lock on a file without waiting and wraps the open handle in an object whose
 * lifetime is the lock's lifetime. Windows excludes others by opening the file without sharing;
 * elsewhere flock locks an opened descriptor. The lock file stays behind after release, and its
 * mere existence does not mean that it is locked.
 */
#include "platform/instance_lock.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace platform {

#ifdef _WIN32

InstanceLock::~InstanceLock() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

std::unique_ptr<InstanceLock> InstanceLock::try_take(const std::filesystem::path& lock_file) {
  // No sharing: a second open of the file fails while this handle lives.
  HANDLE h = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return nullptr;
    throw std::runtime_error("Nie można otworzyć pliku blokady " + lock_file.string() + ": kod " +
                             std::to_string(code));
  }
  return std::unique_ptr<InstanceLock>(new InstanceLock(reinterpret_cast<std::intptr_t>(h)));
}

#else

InstanceLock::~InstanceLock() { ::close(static_cast<int>(handle_)); }

std::unique_ptr<InstanceLock> InstanceLock::try_take(const std::filesystem::path& lock_file) {
  // O_CLOEXEC keeps a program started from this one from inheriting the descriptor, which would
  // hold the lock after this process ends.
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    throw std::runtime_error("Nie można otworzyć pliku blokady " + lock_file.string() + ": " + std::strerror(errno));
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    // close may change errno, so the reason is saved first.
    const int err = errno;
    ::close(fd);
    // EWOULDBLOCK means the lock is held through another open of the file.
    if (err == EWOULDBLOCK) return nullptr;
    throw std::runtime_error("Nie można zablokować pliku " + lock_file.string() + ": " + std::strerror(err));
  }
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

#endif

}  // namespace platform
