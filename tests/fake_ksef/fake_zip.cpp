/*
 * Builds a ZIP archive in memory with libarchive, which hands its output to a callback that
 * appends to a string. Files are written one after another, and the size of that string after each
 * header is recorded as the offset of the file's data. A libarchive failure ends the work with an
 * exception.
 */
#include "fake_zip.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

namespace fake_ksef {
namespace {

la_ssize_t append(struct archive*, void* target, const void* data, size_t size) {
  static_cast<std::string*>(target)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

// Libarchive's codes fall with severity: OK is 0, WARN is -20 and FATAL is -30. Warnings therefore
// pass and anything worse throws.
void check(int status, struct archive* a) {
  if (status < ARCHIVE_WARN) throw std::runtime_error(std::string("fake KSeF: zip: ") + archive_error_string(a));
}

}  // namespace

ZipArchive make_zip(const std::vector<ZipFile>& files) {
  // Declared before the archive handle and so destroyed after it: freeing an unclosed archive when
  // an exception passes may still call the callback, which writes here.
  ZipArchive zip;
  std::unique_ptr<struct archive, int (*)(struct archive*)> a(archive_write_new(), archive_write_free);
  std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
  check(archive_write_set_format_zip(a.get()), a.get());
  check(archive_write_zip_set_compression_deflate(a.get()), a.get());
  // Unblocked output, so that the bytes written so far tell where each file's data begins.
  check(archive_write_set_bytes_per_block(a.get(), 0), a.get());
  check(archive_write_open(a.get(), &zip.bytes, nullptr, append, nullptr), a.get());
  for (const auto& file : files) {
    archive_entry_clear(entry.get());
    archive_entry_set_pathname(entry.get(), file.name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    // A fixed time keeps the archive's bytes independent of the clock.
    archive_entry_set_mtime(entry.get(), 1767225600, 0);
    check(archive_write_header(a.get(), entry.get()), a.get());
    zip.data_offsets.push_back(zip.bytes.size());
    if (archive_write_data(a.get(), file.content.data(), file.content.size()) < 0) check(ARCHIVE_FATAL, a.get());
    check(archive_write_finish_entry(a.get()), a.get());
  }
  // Closing writes the central directory, without which the bytes are not a complete ZIP.
  check(archive_write_close(a.get()), a.get());
  return zip;
}

}  // namespace fake_ksef
