// Whole-file reads and writes. A write goes to a temporary file in the same folder that is
// flushed and then renamed into place, so a crash leaves the old file or the new one, never
// half of one.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The whole file as bytes; throws std::runtime_error naming the path.
std::string read_file(const std::filesystem::path& path);

enum class Existing { replace, keep };

// Writes the bytes atomically. The file gets the POSIX permissions `mode` (owner-only by
// default) before it appears under its name. With Existing::keep a file already at `path`
// wins: nothing is replaced and the result is false. Throws std::runtime_error naming the
// path; no temporary file is left behind.
bool write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                           Existing existing = Existing::replace, unsigned mode = 0600);

// The same for content too large to hold whole: `produce` hands the bytes to its writer in
// pieces. An exception from the producer leaves neither the file nor a temporary one.
// `size_at_least`, when the caller knows it, is a size the file will reach: its disk space is
// reserved in one piece before the writing.
using ChunkWriter = std::function<void(std::string_view)>;
using Producer = std::function<void(const ChunkWriter&)>;
bool write_file_atomically_with(const std::filesystem::path& path, const Producer& produce,
                                Existing existing = Existing::replace, unsigned mode = 0600,
                                std::uint64_t size_at_least = 0);


// Deletes the temporary files that writes of `path` left behind when the process was stopped
// between writing and renaming (".<name>.tmp-*" beside it); returns how many. Only for files
// no other process is writing at the moment. Failures are skipped.
int remove_leftover_temp_files(const std::filesystem::path& path);

// Which file a path names now (device and inode on POSIX), to tell whether a file held open
// was since replaced or deleted. nullopt when the file is missing, and always on Windows,
// where a file held open cannot be deleted or replaced.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// Overwrites the first `size` bytes of the file in place with zeros and puts them on the disk,
// so that its content does not linger in the freed blocks once it is deleted. The cached pages
// are let go behind the writing, so that the deletion has none left to drop. Throws
// std::runtime_error naming the path.
void overwrite_with_zeros(const std::filesystem::path& path, std::uint64_t size);

// Asks the system to put the file's written bytes on the disk (fsync / FlushFileBuffers);
// throws std::runtime_error naming the path when it cannot.
void sync_file_to_disk(const std::filesystem::path& path);

}  // namespace platform
