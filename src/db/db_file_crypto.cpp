#include "db/db_file_crypto.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "core/log.h"
#include "db/db_crypto.h"
#include "db/db_path.h"
#include "db/schema.h"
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

// The whole file in one allocation of its own size: the database file is large, and a
// growing stream buffer plus its copy would double the peak memory of start and exit.
std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::string bytes(static_cast<size_t>(fs::file_size(path)), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
    throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

std::string_view trimmed(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// Overwrites the file's bytes in place, so the plain content does not linger in the freed
// blocks once the file is deleted.
void zero_fill(const fs::path& path, uintmax_t size) {
  const std::vector<char> zeros(kZeroChunk, 0);
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!out) throw std::runtime_error("cannot open " + path.string());
  for (uintmax_t done = 0; out && done < size;) {
    const auto n = static_cast<std::streamsize>(std::min<uintmax_t>(zeros.size(), size - done));
    out.write(zeros.data(), n);
    done += static_cast<uintmax_t>(n);
  }
  out.flush();
  if (!out) throw std::runtime_error("cannot overwrite " + path.string());
  out.close();
  platform::sync_file_to_disk(path);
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
    const bool plain_exists = fs::exists(db_path, ec);
    if (!fs::exists(enc, ec)) return;
    if (plain_exists && is_usable_database(db_path)) {
      fs::remove(enc, ec);
      return;
    }

    std::string plain;
    try {
      const std::string token = read_whole(enc);
      plain = fernet.decrypt(trimmed(token));
    } catch (const core::InvalidToken&) {
      keep_aside(enc, ".unreadable");
      // Without a readable copy the program starts on an empty database rather than on an
      // unusable file.
      if (plain_exists) remove_unusable_plain(db_path);
      return;
    }
    if (plain_exists && !remove_unusable_plain(db_path)) return;
    platform::write_file_atomically(db_path, plain);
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
    uintmax_t size = 0;
    {
      const std::string plain = read_whole(db_path);
      if (plain.empty()) return;
      size = plain.size();
      const std::string token = fernet.encrypt(plain);
      platform::write_file_atomically(encrypted_db_path(db_path), token);
    }
    zero_fill(db_path, size);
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
