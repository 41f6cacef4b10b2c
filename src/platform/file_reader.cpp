/*
 * Opens a file once, records its size at that moment and serves reads at explicit offsets, through
 * ReadFile on Windows and pread elsewhere. The constructor either leaves an open handle for the
 * destructor to close or throws with nothing left open. A read loops until the request is filled,
 * because the system may deliver less than was asked.
 */
#include "platform/file_reader.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace platform {
namespace {

[[noreturn]] void read_failed(const std::filesystem::path& path) {
  throw std::runtime_error("Nie można odczytać pliku " + path.string());
}

}  // namespace

#ifdef _WIN32

FileReader::FileReader(const std::filesystem::path& path) : path_(path) {
  handle_ = CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) read_failed(path);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_, &size)) {
    // The destructor does not run when a constructor throws, so the handle is closed here.
    CloseHandle(handle_);
    read_failed(path);
  }
  size_ = static_cast<uint64_t>(size.QuadPart);
}

FileReader::~FileReader() { CloseHandle(handle_); }

void FileReader::read_at(uint64_t offset, char* out, size_t n) const {
  while (n > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    // An offset of 5 GiB (0x140000000) splits into OffsetHigh 1 and Offset 0x40000000.
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    // ReadFile takes a 32-bit count, so 3 GiB go as at least three reads.
    const DWORD want = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
    if (!ReadFile(handle_, out, want, &done, &at) || done == 0) read_failed(path_);
    out += done;
    offset += done;
    n -= done;
  }
}

void FileReader::forget(uint64_t, uint64_t) const {}

#else

FileReader::FileReader(const std::filesystem::path& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) read_failed(path);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    ::close(fd_);
    read_failed(path);
  }
  size_ = static_cast<uint64_t>(st.st_size);
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

FileReader::~FileReader() { ::close(fd_); }

void FileReader::read_at(uint64_t offset, char* out, size_t n) const {
  while (n > 0) {
    const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // Zero is the end of the file: 10 bytes asked at offset 95 of a 100-byte file give 5, then 0,
    // and this throws.
    if (got <= 0) read_failed(path_);
    out += got;
    offset += static_cast<uint64_t>(got);
    n -= static_cast<size_t>(got);
  }
}

void FileReader::forget(uint64_t begin, uint64_t end) const {
#ifdef POSIX_FADV_DONTNEED
  ::posix_fadvise(fd_, static_cast<off_t>(begin), static_cast<off_t>(end - begin), POSIX_FADV_DONTNEED);
#else
  (void)begin;
  (void)end;
#endif
}

#endif

}  // namespace platform
