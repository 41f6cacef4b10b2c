#include "db/db_file_crypto.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <vector>

#include <openssl/crypto.h>

#include "core/log.h"
#include "core/piece_pipeline.h"
#include "db/db_crypto.h"
#include "db/db_path.h"
#include "db/schema.h"
#include "platform/file_reader.h"
#include "platform/files.h"


namespace db {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};
constexpr size_t kZeroChunk = 1 << 20;

fs::path with_suffix(const fs::path& path, const std::string& suffix) {
  fs::path result = path;
  result += suffix;
  return result;
}

std::string time_suffix() {
  const std::time_t now = std::time(nullptr);
  // Start-up runs on the main thread alone, so the shared buffer of localtime is safe here.
  const std::tm tm = *std::localtime(&now);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y%m%d-%H%M%S", &tm);
  return text.data();
}

// Moves the file to "<path><tag>-<time>"; false when the rename failed.
bool keep_aside(const fs::path& path, const std::string& tag) {
  std::error_code ec;
  const fs::path aside = with_suffix(path, tag + "-" + time_suffix());
  fs::rename(path, aside, ec);
  if (ec) return false;
  core::log_warning("Database file " + path.string() + " kept as " + aside.string());
  return true;
}

bool only_zero_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chunk(kZeroChunk);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto n = static_cast<size_t>(in.gcount());
    if (std::any_of(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n), [](char c) { return c != 0; }))
      return false;
  }
  return in.eof();
}

// Clears the way for a decrypted file: zeros left by a stopped exit are dropped, anything
// else is kept for the user. The journal of the old file must not be applied to the new one.
bool remove_unusable_plain(const fs::path& db_path) {
  std::error_code ec;
  fs::remove(with_suffix(db_path, "-journal"), ec);
  if (only_zero_bytes(db_path)) return fs::remove(db_path, ec) && !ec;
  return keep_aside(db_path, ".unusable");
}

// Pieces of the files read and written at a time, and how many go round between the threads:
// memory stays bounded by these, whatever the size of the database.
constexpr size_t kIoChunk = 1 << 20;
constexpr size_t kPiecesInFlight = 4;

// Reads [begin, end) of an open file in pieces.
template <class Piece>
void read_range(const platform::FileReader& in, uint64_t begin, uint64_t end, std::vector<char>& buffer, Piece&& piece) {
  for (uint64_t at = begin; at < end;) {
    const auto n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), end - at));
    in.read_at(at, buffer.data(), n);
    piece(std::string_view(buffer.data(), n));
    at += n;
  }
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where the token lies in the encrypted file (surrounding white space left out) and how many
// "=" end it.
struct TokenRange {
  uint64_t begin = 0, end = 0;
  size_t padding = 0;
};

TokenRange token_range(const platform::FileReader& in) {
  TokenRange t{0, in.size(), 0};
  std::vector<char> buffer(4096);
  for (bool found = false; !found && t.begin < t.end;)
    read_range(in, t.begin, std::min<uint64_t>(t.end, t.begin + buffer.size()), buffer, [&](std::string_view piece) {
      size_t k = 0;
      while (k < piece.size() && is_space(piece[k])) ++k;
      t.begin += k;
      found = k < piece.size();
    });
  for (bool found = false; !found && t.end > t.begin;) {
    const uint64_t from = t.end - std::min<uint64_t>(t.end - t.begin, buffer.size());
    read_range(in, from, t.end, buffer, [&](std::string_view piece) {
      size_t k = piece.size();
      while (k > 0 && is_space(piece[k - 1])) --k;
      found = k > 0;
      t.end = from + k;
    });
  }
  if (t.end - t.begin >= 2)
    read_range(in, t.end - 2, t.end, buffer, [&](std::string_view last) {
      t.padding = last[1] != '=' ? 0 : last[0] == '=' ? 2 : 1;
    });
  return t;
}

// A piece of the file on its way through the pipeline: read, then worked on, then written.
struct Piece {
  std::vector<char> read;
  size_t read_n = 0;
  std::vector<uint8_t> raw;  // cipher text between the two halves of the encryption
  size_t raw_n = 0;
  std::vector<char> made;
  size_t made_n = 0;
};

// The pieces that go round, wiped when done with: they held plain text.
struct Pieces {
  std::vector<Piece> all = std::vector<Piece>(kPiecesInFlight);
  Pieces(size_t raw_room, size_t made_room) {
    for (Piece& p : all) {
      p.read.resize(kIoChunk);
      p.raw.resize(raw_room);
      p.made.resize(made_room);
    }
  }
  ~Pieces() {
    for (Piece& p : all) {
      OPENSSL_cleanse(p.read.data(), p.read.size());
      OPENSSL_cleanse(p.raw.data(), p.raw.size());
      OPENSSL_cleanse(p.made.data(), p.made.size());
    }
  }
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;
};

// Fills pieces with [begin, end) of an open file, one after the other. With `forget` the
// cached pages of each piece are let go once it is read: the file is deleted afterwards.
enum class Cache { keep, forget };
std::function<bool(Piece&)> reader(const platform::FileReader& in, uint64_t begin, uint64_t end, Cache cache = Cache::keep) {
  return [&in, at = begin, end, cache](Piece& p) mutable {
    p.read_n = static_cast<size_t>(std::min<uint64_t>(p.read.size(), end - at));
    if (p.read_n == 0) return false;
    in.read_at(at, p.read.data(), p.read_n);
    if (cache == Cache::forget) in.forget(at, at + p.read_n);
    at += p.read_n;
    return true;
  };
}

std::string_view read_part(const Piece& p) { return {p.read.data(), p.read_n}; }
std::string_view made_part(const Piece& p) { return {p.made.data(), p.made_n}; }

// Checks the whole token first; only then writes the plain file, through a temporary file and a
// rename. Reading, decoding and writing overlap on threads. Throws core::InvalidToken for a
// token that is damaged or made with another key.
void decrypt_to(const fs::path& enc, const fs::path& db_path, const core::Fernet& fernet) {
  const platform::FileReader in(enc);
  const TokenRange range = token_range(in);
  core::Fernet::Decryptor decryptor(fernet, range.end - range.begin, range.padding);
  Pieces pieces(core::Fernet::Decryptor::max_output(kIoChunk),
                core::Fernet::Decryptor::max_output(kIoChunk) + core::Fernet::Decryptor::FINAL_OUTPUT);
  core::run_pipeline<Piece>(pieces.all, reader(in, range.begin, range.end),
                            {[&](Piece& p) { p.raw_n = decryptor.decode(read_part(p), p.raw.data()); },
                             [&](Piece& p) { decryptor.check_bytes(p.raw.data(), p.raw_n); }});
  decryptor.check_final();
  platform::write_file_atomically_with(db_path, [&](const platform::ChunkWriter& write) {
    core::run_pipeline<Piece>(pieces.all, reader(in, range.begin, range.end, Cache::forget),
                              {[&](Piece& p) { p.made_n = decryptor.decrypt(read_part(p), p.made.data()); },
                               [&](Piece& p) { write(made_part(p)); }});
    char last[core::Fernet::Decryptor::FINAL_OUTPUT];
    write(std::string_view(last, decryptor.decrypt_final(last)));
    OPENSSL_cleanse(last, sizeof last);
  }, platform::Existing::replace, 0600, decryptor.plain_size_at_least());
}

// Writes the encrypted twin from the plain file, read in pieces: reading, the cipher, the MAC
// with Base64 and writing each on a thread of its own.
void encrypt_to(const fs::path& db_path, const fs::path& enc, const core::Fernet& fernet) {
  const platform::FileReader in(db_path);
  const uint64_t size = in.size();
  core::Fernet::Encryptor encryptor(fernet);
  Pieces pieces(kIoChunk + 16, core::Fernet::Encryptor::max_output(kIoChunk));
  platform::write_file_atomically_with(enc, [&](const platform::ChunkWriter& write) {
    core::run_pipeline<Piece>(pieces.all, reader(in, 0, size),
                              {[&](Piece& p) { p.raw_n = encryptor.cipher(read_part(p), p.raw.data()); },
                               [&](Piece& p) { p.made_n = encryptor.seal(p.raw.data(), p.raw_n, p.made.data()); },
                               [&](Piece& p) { write(made_part(p)); }});
    char last[core::Fernet::Encryptor::FINISH_OUTPUT];
    write(std::string_view(last, encryptor.finish(last)));
  }, platform::Existing::replace, 0600, core::Fernet::Encryptor::token_size(size));
}

}  // namespace

bool is_usable_database(const fs::path& db_path) {
  try {
    std::ifstream in(db_path, std::ios::binary);
    std::string header(kSqliteHeader.size(), '\0');
    if (!in.read(header.data(), static_cast<std::streamsize>(header.size())) || header != kSqliteHeader) return false;
    in.close();

    SQLite::Database db(db_path.string(), SQLite::OPEN_READWRITE, 5000);
    bool has_table = false;
    for (const auto& step : init_steps()) has_table = has_table || db.tableExists(std::string(step.table));
    if (!has_table) return false;
    SQLite::Statement check(db, "PRAGMA quick_check");
    return check.executeStep() && check.getColumn(0).getString() == "ok";
  } catch (const std::exception&) {
    return false;
  }
}

void decrypt_db_file(const fs::path& db_path, const core::Fernet& fernet) noexcept {
  try {
    std::error_code ec;
    const fs::path enc = encrypted_db_path(db_path);
    remove_leftover_temp_files(db_path);
    const bool plain_exists = fs::exists(db_path, ec);
    if (!fs::exists(enc, ec)) return;
    if (plain_exists && is_usable_database(db_path)) {
      fs::remove(enc, ec);
      return;
    }

    if (plain_exists && !remove_unusable_plain(db_path)) return;
    try {
      decrypt_to(enc, db_path, fernet);
    } catch (const core::InvalidToken&) {
      keep_aside(enc, ".unreadable");
      return;
    }
    fs::remove(enc, ec);
  } catch (const std::exception& e) {
    core::log_warning(std::string("Cannot decrypt the database file: ") + e.what());
  }
}

void encrypt_db_file(const fs::path& db_path, const core::Fernet& fernet, DbAccessGuard& guard,
                     std::chrono::milliseconds wait) noexcept {
  try {
    guard.begin_exit();
    if (!guard.wait_until_idle(wait)) {
      core::log_warning("Database still in use at exit; the file stays unencrypted until the next orderly exit");
      return;
    }
    std::error_code ec;
    if (!fs::exists(db_path, ec)) return;
    const uintmax_t size = fs::file_size(db_path);
    if (size == 0) return;
    encrypt_to(db_path, encrypted_db_path(db_path), fernet);
    platform::overwrite_with_zeros(db_path, size);
    fs::remove(db_path);
  } catch (const std::exception& e) {
    core::log_warning(std::string("Cannot encrypt the database file: ") + e.what());
  }
}

void decrypt_db_on_startup(const fs::path& db_path) {
  try {
    decrypt_db_file(db_path, _get_fernet());
  } catch (const std::exception&) {
    // No key: the files stay as they are.
  }
}

void encrypt_db_on_shutdown(const fs::path& db_path) {
  try {
    encrypt_db_file(db_path, _get_fernet());
  } catch (const std::exception&) {
    DB_ACCESS.begin_exit();
  }
}

}  // namespace db
