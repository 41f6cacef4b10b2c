// Reading a KSeF export package as one stream: the downloaded parts (files of encrypted bytes,
// in their order) are decrypted one after another, each checked against its size and SHA-256,
// and their joined plain bytes are read as one ZIP archive, file by file, with libarchive. Every
// part is decrypted and checked once before the archive is read.
// Nothing is held whole: parts are read in small chunks and a file is handed out as it is
// inflated. Every failure throws KsefError with the message shown to the user.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ksef/ksef_error.h"

namespace ksef {

// A file of the package larger than its reader allowed; nothing of it was handed out.
struct PackageFileTooLarge : KsefError {
  using KsefError::KsefError;
};

struct PackagePartFile {
  std::FILE* file = nullptr;  // the part's encrypted bytes, read from the start
  int ordinal_number = 0;
  int64_t part_size = 0;      // plain bytes, as KSeF listed them
  std::string part_hash;      // SHA-256 (Base64) of the plain bytes
};

class PackageReader {
 public:
  // The same key and IV decrypt every part (KSeF encrypts each part on its own).
  PackageReader(std::vector<PackagePartFile> parts, std::string key, std::string iv);
  ~PackageReader();
  PackageReader(const PackageReader&) = delete;
  PackageReader& operator=(const PackageReader&) = delete;

  // The name of the archive's next file (folders are passed over); nothing at the end of the
  // archive, by which time every part has been read to its end and checked. A name that leads
  // out of the package's folder, a link or any other special entry fails.
  std::optional<std::string> next_file();
  // The current file's bytes; a file larger than `limit` throws PackageFileTooLarge (and the
  // next file can still be read).
  std::string read_file(size_t limit);
  // Hands the current file to `reader` as a stream; reading past `limit` bytes throws
  // PackageFileTooLarge.
  void read_file_as_stream(const std::function<void(std::istream&)>& reader, size_t limit);

  // Parts read to their end and checked so far: what the files handed out until now came from.
  int parts_done() const;

  struct Source;

 private:
  std::unique_ptr<Source> source_;
};

}  // namespace ksef
