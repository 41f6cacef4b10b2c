// A large file read in big pieces at given offsets (the database file and its encrypted twin),
// with a hint that lets the system drop the cached pages of a part that will not be read again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace platform {

class FileReader {
 public:
  // Throws std::runtime_error naming the path when the file cannot be opened.
  explicit FileReader(const std::filesystem::path& path);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  uint64_t size() const { return size_; }
  // Exactly n bytes from `offset`; throws std::runtime_error when fewer are there.
  void read_at(uint64_t offset, char* out, size_t n) const;
  // The bytes [begin, end) will not be read again: their cached pages may go now, so that
  // deleting the file later has none left to drop (a hint; nothing happens where unsupported).
  void forget(uint64_t begin, uint64_t end) const;

 private:
  std::filesystem::path path_;
  uint64_t size_ = 0;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace platform
