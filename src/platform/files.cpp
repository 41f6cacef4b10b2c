/*
 * Reads whole files, replaces them atomically, and wipes or flushes them in place. Both atomic
 * writers end in write_and_rename, which creates a temporary file beside the target, lets the
 * producer fill it through a chunk writer, flushes it, and only then gives it the final name. That
 * order is what keeps a half-written file from ever appearing under the target's name. Wiping
 * works on the existing file instead, and cleanup finds abandoned temporary files by the prefix
 * the writers use.
 */
#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace platform {
namespace {

[[noreturn]] void write_failed(const std::filesystem::path& path, const std::string& why) {
  throw std::runtime_error("Nie można zapisać pliku " + path.string() + ": " + why);
}

// A bare file name has no parent, so "." stands in. The temporary file has to share the target's
// folder because a rename or hard link cannot cross file systems.
std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// Every temporary name of a write of `path` begins with this.
std::filesystem::path temp_prefix(const std::filesystem::path& path) {
  // For `data.db` this gives `.data.db.tmp-`. remove_leftover_temp_files matches on the same
  // prefix, so names made any other way would not be cleaned up.
  std::filesystem::path prefix(".");
  prefix += path.filename().native();
  prefix += ".tmp-";
  return prefix;
}

// The zeros that overwrite a file are written this many at a time.
constexpr size_t kZeroPiece = size_t{1} << 20;

#ifdef _WIN32

std::string last_error_text() { return "kod " + std::to_string(GetLastError()); }

// A name no other writer of this process or another one picks at the same moment.
std::filesystem::path temp_name(const std::filesystem::path& path) {
  // The counter separates two writes of one process that fall in the same clock tick.
  static std::atomic<unsigned> counter{0};
  const std::wstring suffix = std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter++);
  return folder_of(path) / (temp_prefix(path).wstring() + suffix);
}

// True once the file is in place, false only when Existing::keep finds the name taken. The unnamed
// parameters, the POSIX mode and the size hint, have no use here.
bool write_and_rename(const std::filesystem::path& path, const Producer& produce, Existing existing, unsigned,
                      std::uint64_t) {
  const auto tmp = temp_name(path);
  // CREATE_NEW fails if the name exists, so another writer's temporary file is never opened or
  // truncated.
  HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) write_failed(path, last_error_text());
  bool ok = true;
  std::string why;
  try {
    produce([&](std::string_view bytes) {
      for (size_t off = 0; ok && off < bytes.size();) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - off, 1u << 30));
        DWORD done = 0;
        // A write that makes no progress counts as a failure; otherwise the loop could spin
        // forever.
        ok = WriteFile(h, bytes.data() + off, want, &done, nullptr) && done > 0;
        off += done;
      }
      if (!ok) write_failed(path, last_error_text());
    });
  } catch (...) {
    // The file was opened without sharing, so it can be deleted only after this handle is closed.
    CloseHandle(h);
    DeleteFileW(tmp.c_str());
    throw;
  }
  // ok outlives the chunk writer, so a producer that swallows the exception still cannot get an
  // incomplete file renamed into place.
  ok = ok && FlushFileBuffers(h);
  // The reason is taken before CloseHandle, which may change the thread's last error.
  if (!ok) why = last_error_text();
  CloseHandle(h);
  if (ok) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (existing == Existing::replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(tmp.c_str(), path.c_str(), flags)) return true;
    const DWORD code = GetLastError();
    DeleteFileW(tmp.c_str());
    // Without MOVEFILE_REPLACE_EXISTING the move fails on a taken name, which is the expected
    // outcome for keep and not an error.
    if (existing == Existing::keep && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)) return false;
    write_failed(path, "kod " + std::to_string(code));
  }
  DeleteFileW(tmp.c_str());
  write_failed(path, why);
}

void overwrite_in_place(const std::filesystem::path& path, std::uint64_t size) {
  // OPEN_EXISTING neither creates nor truncates, so the zeros land on the file's present content.
  HANDLE h = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) write_failed(path, last_error_text());
  const std::string zeros(kZeroPiece, '\0');
  bool ok = true;
  for (std::uint64_t done = 0; ok && done < size;) {
    DWORD written = 0;
    // The last piece is cut to fit: a size of 2.5 MiB goes out as 1, 1 and 0.5 MiB, and nothing
    // past size is touched.
    ok = WriteFile(h, zeros.data(), static_cast<DWORD>(std::min<std::uint64_t>(zeros.size(), size - done)), &written,
                   nullptr) && written > 0;
    done += written;
  }
  ok = ok && FlushFileBuffers(h);
  const std::string why = ok ? std::string() : last_error_text();
  CloseHandle(h);
  if (!ok) write_failed(path, why);
}

#else

std::string errno_text() { return std::strerror(errno); }

// Starts putting a large file on the disk while it is still being written, a few megabytes
// at a time, without waiting: the fsync before the rename then has only the last part left.
struct WriteBack {
  static constexpr off_t kStep = off_t{8} << 20;
  // Both count from offset 0, so the file must be written in sequence from its start. Bytes below
  // `started` have already been submitted to the disk.
  off_t done = 0, started = 0;
  void written(int fd, size_t n) {
    done += static_cast<off_t>(n);
#ifdef __linux__
    // With 1 MiB pieces the eighth call submits the range from 0 to 8 MiB and the sixteenth the
    // next 8 MiB.
    if (done - started >= kStep) {
      ::sync_file_range(fd, started, done - started, SYNC_FILE_RANGE_WRITE);
      started = done;
    }
#else
    (void)fd;
#endif
  }
};

// Writes the zeros a piece at a time, starting their way to the disk as it goes; then waits for
// them range by range, dropping each range's pages while the disk is still busy with the next.
void overwrite_in_place(const std::filesystem::path& path, std::uint64_t size) {
  // O_TRUNC is left out on purpose: truncating would free the old blocks, and the zeros could then
  // go to different ones.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) write_failed(path, errno_text());
  const std::string zeros(kZeroPiece, '\0');
  WriteBack write_back;
  bool ok = true;
  for (std::uint64_t done = 0; ok && done < size;) {
    const ssize_t n = ::pwrite(fd, zeros.data(), std::min<std::uint64_t>(zeros.size(), size - done), static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) {
      done += static_cast<std::uint64_t>(n);
      write_back.written(fd, static_cast<size_t>(n));
    }
  }
#ifdef __linux__
  for (off_t at = 0; ok && at < static_cast<off_t>(size); at += WriteBack::kStep) {
    // A size of 20 MiB gives ranges of 8, 8 and 4 MiB.
    const off_t n = std::min<off_t>(WriteBack::kStep, static_cast<off_t>(size) - at);
    // Waiting for the range matters because POSIX_FADV_DONTNEED does not drop pages that are still
    // dirty.
    ok = ::sync_file_range(fd, at, n, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0;
    if (ok) ::posix_fadvise(fd, at, n, POSIX_FADV_DONTNEED);
  }
#endif
  // Still needed after the range calls, which write neither the file's metadata nor the disk's own
  // cache.
  ok = ok && ::fsync(fd) == 0;
  const std::string why = ok ? std::string() : errno_text();
  ::close(fd);
  if (!ok) write_failed(path, why);
}

// Removes the temporary file unless it was handed over.
struct TempFile {
  // An empty name or an fd of -1 means there is nothing to release. Every throw in
  // write_and_rename relies on this destructor for its cleanup.
  std::string name;
  int fd = -1;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!name.empty()) ::unlink(name.c_str());
  }
};

bool write_and_rename(const std::filesystem::path& path, const Producer& produce, Existing existing, unsigned mode,
                      std::uint64_t size_at_least) {
  TempFile tmp;
  tmp.name = (folder_of(path) / (temp_prefix(path).string() + "XXXXXX")).string();
  // mkstemp replaces the X's in the string itself, so tmp.name then holds the real name.
  tmp.fd = ::mkstemp(tmp.name.data());
  if (tmp.fd < 0) {
    // No file was created, so the destructor must not unlink the pattern.
    tmp.name.clear();
    write_failed(path, errno_text());
  }
  // fchmod ignores the umask, so the file gets exactly `mode`, and gets it before any content.
  if (::fchmod(tmp.fd, static_cast<mode_t>(mode)) != 0) write_failed(path, errno_text());
#ifdef __linux__
  // A hint: where the file system cannot reserve, the writes allocate as they go.
  if (size_at_least > 0) ::fallocate(tmp.fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size_at_least));
#endif
  WriteBack write_back;
  produce([&](std::string_view bytes) {
    for (size_t off = 0; off < bytes.size();) {
      const ssize_t n = ::write(tmp.fd, bytes.data() + off, bytes.size() - off);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) write_failed(path, errno_text());
      off += static_cast<size_t>(n);
    }
    write_back.written(tmp.fd, bytes.size());
  });
  // The content must be on the disk before the name points to it, or a crash could leave an
  // incomplete file under the final name.
  if (::fsync(tmp.fd) != 0) write_failed(path, errno_text());
  const int fd = tmp.fd;
  // Given up before close, so that the destructor does not close the same number again if close
  // fails.
  tmp.fd = -1;
  if (::close(fd) != 0) write_failed(path, errno_text());
  // In this branch tmp.name stays set: the destructor removes the temporary name, while a linked
  // file lives on under `path`.
  if (existing == Existing::keep) {
    // link() never replaces: the first writer of the name wins.
    if (::link(tmp.name.c_str(), path.c_str()) == 0) return true;
    if (errno == EEXIST) return false;
    write_failed(path, errno_text());
  }
  if (::rename(tmp.name.c_str(), path.c_str()) != 0) write_failed(path, errno_text());
  // The temporary name is gone after the rename, and another writer could be given it, so the
  // destructor must leave it alone.
  tmp.name.clear();
  return true;
}

#endif

}  // namespace

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // An empty file sets the fail bit on `out`, not on `in`, so it yields an empty string and no
  // exception.
  if (in) out << in.rdbuf();
  if (!in || in.bad()) throw std::runtime_error("Nie można odczytać pliku " + path.string());
  return out.str();
}

bool write_file_atomically(const std::filesystem::path& path, std::string_view bytes, Existing existing,
                           unsigned mode) {
  // One call hands over all the bytes; the size hint of 0 means nothing is reserved.
  return write_and_rename(path, [bytes](const ChunkWriter& write) { write(bytes); }, existing, mode, 0);
}

bool write_file_atomically_with(const std::filesystem::path& path, const Producer& produce, Existing existing,
                                unsigned mode, std::uint64_t size_at_least) {
  return write_and_rename(path, produce, existing, mode, size_at_least);
}

int remove_leftover_temp_files(const std::filesystem::path& path) {
  const auto prefix = temp_prefix(path).native();
  int removed = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder_of(path), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().native();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    // A separate error code lets one failed entry be skipped; an error in `ec` would end the scan.
    std::error_code entry_ec;
    if (it->is_regular_file(entry_ec) && std::filesystem::remove(it->path(), entry_ec)) ++removed;
  }
  return removed;
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
#ifdef _WIN32
  (void)path;
  return std::nullopt;
#else
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
#endif
}

void overwrite_with_zeros(const std::filesystem::path& path, std::uint64_t size) { overwrite_in_place(path, size); }

void sync_file_to_disk(const std::filesystem::path& path) {
#ifdef _WIN32
  HANDLE h = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) write_failed(path, last_error_text());
  const bool ok = FlushFileBuffers(h);
  CloseHandle(h);
  if (!ok) write_failed(path, last_error_text());
#else
  // A fresh descriptor is enough, since fsync covers the file's bytes written through other
  // descriptors too.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) write_failed(path, errno_text());
  const int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) write_failed(path, errno_text());
#endif
}

}  // namespace platform
