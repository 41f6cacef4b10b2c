// ZIP archives as KSeF's export packages are, written with libarchive (deflated files, streamed
// with data descriptors, as a writer that does not seek makes them).
#pragma once
#include <string>
#include <vector>

namespace fake_ksef {

struct ZipFile {
  std::string name;
  std::string content;
};

struct ZipArchive {
  std::string bytes;
  std::vector<size_t> data_offsets;  // where each file's compressed data starts, in file order
};

ZipArchive make_zip(const std::vector<ZipFile>& files);

}  // namespace fake_ksef
