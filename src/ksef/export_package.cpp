#include "ksef/export_package.h"

#include <archive.h>
#include <archive_entry.h>

#include <exception>
#include <streambuf>

#include "core/base64.h"
#include "core/free_with.h"
#include "ksef/ksef_crypto.h"
#include "ksef/ksef_error.h"

namespace ksef {
namespace {

constexpr size_t CHUNK = 64 * 1024;

using ArchivePtr = std::unique_ptr<archive, core::FreeWith<archive_read_free>>;

[[noreturn]] void damaged(const std::string& what) {
  throw KsefError("Paczka faktur z KSeF jest uszkodzona: " + what);
}

// A name of the package's own folder: relative, with no ".." segment and no drive.
bool inside_package(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\' || name.find(':') != std::string::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

// The decrypting byte source libarchive reads from, and the archive itself.
struct PackageReader::Source {
  std::vector<PackagePartFile> parts;
  std::string key, iv;
  size_t current = 0;
  int done = 0;
  std::unique_ptr<Aes256CbcDecryptor> decryptor;
  Sha256Stream hash;
  int64_t plain_bytes = 0;
  std::string cipher, plain;
  std::exception_ptr failure;  // thrown inside a libarchive callback, rethrown outside it
  ArchivePtr archive{archive_read_new()};
  bool opened = false, ended = false;

  std::string part_name() const { return "Część " + std::to_string(parts[current].ordinal_number) + " paczki faktur"; }

  // The next plain bytes of the joined parts into `plain`; empty at the end of the last part.
  void fill() {
    plain.clear();
    while (plain.empty() && current < parts.size()) {
      PackagePartFile& part = parts[current];
      if (!decryptor) {
        decryptor = std::make_unique<Aes256CbcDecryptor>(key, iv);
        plain_bytes = 0;
        if (std::fseek(part.file, 0, SEEK_SET) != 0) throw KsefError(part_name() + ": nie można odczytać pliku tymczasowego.");
      }
      cipher.resize(CHUNK);
      size_t read = std::fread(cipher.data(), 1, CHUNK, part.file);
      if (read > 0) {
        decryptor->update(std::string_view(cipher.data(), read), plain);
      } else {
        if (std::ferror(part.file)) throw KsefError(part_name() + ": nie można odczytać pliku tymczasowego.");
        if (!decryptor->finish(plain)) throw KsefError(part_name() + " nie daje się odszyfrować kluczem eksportu.");
      }
      hash.update(plain);
      plain_bytes += static_cast<int64_t>(plain.size());
      if (read == 0) finish_part();
    }
  }

  void finish_part() {
    const PackagePartFile& part = parts[current];
    if (plain_bytes != part.part_size || core::base64_encode(hash.finish()) != part.part_hash) {
      throw KsefError(part_name() + " po odszyfrowaniu nie zgadza się z KSeF (rozmiar albo skrót SHA-256).");
    }
    decryptor.reset();
    ++current;
    ++done;
  }

  static la_ssize_t read_callback(struct archive*, void* self, const void** buffer) {
    auto* source = static_cast<Source*>(self);
    try {
      source->fill();
      *buffer = source->plain.data();
      return static_cast<la_ssize_t>(source->plain.size());
    } catch (...) {
      source->failure = std::current_exception();
      return -1;
    }
  }

  // A failed libarchive call: the callback's own error when it threw one, else libarchive's.
  [[noreturn]] void fail() {
    if (failure) std::rethrow_exception(failure);
    const char* text = archive_error_string(archive.get());
    damaged(text ? text : "nieznany błąd");
  }

  // Every part decrypted once on its own before any of it reaches the archive reader: a part that
  // does not decrypt is told as that, not as the archive damage its garbage would look like.
  void check_parts() {
    while (current < parts.size()) fill();
    current = 0;
    done = 0;
  }

  void open() {
    check_parts();
    if (!archive || archive_read_support_format_zip_streamable(archive.get()) != ARCHIVE_OK ||
        archive_read_open(archive.get(), this, nullptr, read_callback, nullptr) != ARCHIVE_OK) {
      fail();
    }
    opened = true;
  }

  // Reads what is left after the archive's last file (its central directory), so that the last
  // part is checked too.
  void drain() {
    do fill();
    while (!plain.empty());
  }
};

namespace {

// The current file's data as a stream buffer, refilled from libarchive.
class EntryBuffer : public std::streambuf {
 public:
  EntryBuffer(PackageReader::Source& source, size_t limit) : source_(source), limit_(limit) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    buffer_.resize(CHUNK);
    la_ssize_t got = archive_read_data(source_.archive.get(), buffer_.data(), buffer_.size());
    if (got < 0) source_.fail();
    if (got == 0) return traits_type::eof();
    total_ += static_cast<size_t>(got);
    if (total_ > limit_) throw PackageFileTooLarge("Plik paczki faktur jest większy niż " + std::to_string(limit_) + " B.");
    setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
    return traits_type::to_int_type(*gptr());
  }

 private:
  PackageReader::Source& source_;
  size_t limit_;
  size_t total_ = 0;
  std::string buffer_;
};

}  // namespace

PackageReader::PackageReader(std::vector<PackagePartFile> parts, std::string key, std::string iv)
    : source_(std::make_unique<Source>()) {
  source_->parts = std::move(parts);
  source_->key = std::move(key);
  source_->iv = std::move(iv);
}

PackageReader::~PackageReader() = default;

std::optional<std::string> PackageReader::next_file() {
  Source& s = *source_;
  if (s.ended) return std::nullopt;
  if (s.parts.empty()) {
    s.ended = true;
    return std::nullopt;
  }
  if (!s.opened) s.open();
  while (true) {
    archive_entry* entry = nullptr;
    int status = archive_read_next_header(s.archive.get(), &entry);
    if (status == ARCHIVE_EOF) {
      s.drain();
      s.ended = true;
      return std::nullopt;
    }
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) s.fail();
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* raw = archive_entry_pathname(entry);
    std::string name = utf8 ? utf8 : raw ? raw : "";
    if (!inside_package(name)) {
      throw KsefError("Paczka faktur z KSeF zawiera plik spoza swojego folderu: " + name);
    }
    if (archive_entry_filetype(entry) == AE_IFDIR) continue;
    if (archive_entry_filetype(entry) != AE_IFREG) damaged("wpis " + name + " nie jest zwykłym plikiem");
    return name;
  }
}

void PackageReader::read_file_as_stream(const std::function<void(std::istream&)>& reader, size_t limit) {
  EntryBuffer buffer(*source_, limit);
  std::istream stream(&buffer);
  stream.exceptions(std::ios::badbit);  // the buffer's own error reaches the caller, not a silent end
  reader(stream);
  // The rest of the file is read too, so that libarchive checks the whole of it (CRC) and its size.
  while (buffer.sbumpc() != std::streambuf::traits_type::eof()) {
  }
}

std::string PackageReader::read_file(size_t limit) {
  std::string out;
  read_file_as_stream(
      [&](std::istream& in) {
        char chunk[8192];
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) out.append(chunk, static_cast<size_t>(in.gcount()));
      },
      limit);
  return out;
}

int PackageReader::parts_done() const { return source_->done; }

}  // namespace ksef
