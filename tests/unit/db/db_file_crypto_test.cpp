/*
 * At exit the database file is turned into an encrypted twin and removed, and at start the twin is
 * turned back. Tests put the folder into the states a normal or interrupted run can leave, run one
 * of the two steps, and compare file names and bytes. A usable plain file is preferred, then the
 * twin, and files that can't be used but may hold data are renamed and kept. The exit also shuts
 * the shared access guard, so it must be reset before a test opens the database again.
 */
#include "db/db_file_crypto.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "db/invoice_store.h"
#include "db_fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::write_file;

class FileCrypto : public dbtest::DbTest {
 protected:
  const core::Fernet& key() { return core::config_manager().fernet(); }

  // A small database of the program with one stored invoice; returns its bytes.
  std::string make_database() {
    // The program's own tables are created first: a plain file without them is not accepted as
    // usable at start.
    db::init_app_data();
    db::save_invoice_to_db("1234567890-20250101-ABCDEF-01", "<Faktura>1</Faktura>", "1");
    return read_file(db_path());
  }

  std::vector<std::string> names_in_folder() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root.path())) {
      const auto name = entry.path().filename().string();
      // The key file and temporaries whose names begin with a dot are left out, so a test can
      // compare the whole list.
      if (name.starts_with("faktury")) names.push_back(name);
    }
    // Directory iteration has no fixed order.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Files kept aside have a varying ending after the prefix, so they can't be looked up by full
  // name.
  bool has_name_starting(const std::string& prefix) {
    for (const auto& name : names_in_folder())
      if (name.starts_with(prefix)) return true;
    return false;
  }
};

TEST_F(FileCrypto, OrderlyExitLeavesOnlyTheEncryptedFileWhichDecryptsToTheSameBytes) {
  const std::string bytes = make_database();
  db::encrypt_db_on_shutdown(db_path());
  EXPECT_EQ(names_in_folder(), std::vector<std::string>{"faktury.db.enc"});
  EXPECT_EQ(key().decrypt(read_file(enc_path())), bytes);

  // The exit left the guard refusing connections. Without the reset, reading the invoice below
  // would throw.
  db::DB_ACCESS.reset();
  db::decrypt_db_on_startup(db_path());
  EXPECT_EQ(names_in_folder(), std::vector<std::string>{"faktury.db"});
  EXPECT_EQ(read_file(db_path()), bytes);
  EXPECT_EQ(db::get_invoice_from_db("1234567890-20250101-ABCDEF-01"), "<Faktura>1</Faktura>");
}

TEST_F(FileCrypto, ExitWithAZeroByteOrMissingFileWritesNothing) {
  db::encrypt_db_on_shutdown(db_path());
  EXPECT_TRUE(names_in_folder().empty());
  write_file(db_path(), "");
  db::encrypt_db_on_shutdown(db_path());
  // The empty file is neither encrypted nor deleted.
  EXPECT_EQ(names_in_folder(), std::vector<std::string>{"faktury.db"});
}

TEST_F(FileCrypto, StartWithNeitherFileDoesNothing) {
  db::decrypt_db_on_startup(db_path());
  EXPECT_TRUE(names_in_folder().empty());
}

TEST_F(FileCrypto, UsablePlainFileWinsOverTheEncryptedOne) {
  const std::string bytes = make_database();
  // The twin decrypts with the right key but is out of date. The start removes it and doesn't
  // restore it over newer data.
  write_file(enc_path(), key().encrypt("older content"));
  db::decrypt_db_on_startup(db_path());
  EXPECT_EQ(names_in_folder(), std::vector<std::string>{"faktury.db"});
  EXPECT_EQ(read_file(db_path()), bytes);
}

// An exit encryption stopped after the encrypted file was written: the plain file is zeros,
// cut short, or otherwise not the program's database. The encrypted copy must survive.
TEST_F(FileCrypto, UnusablePlainFileGivesWayToTheEncryptedOne) {
  const std::string bytes = make_database();
  // A valid SQLite file with a foreign table only. The inner block closes the database before its
  // bytes are read, and the folder goes away with the lambda.
  const std::string sqlite_without_tables = [&] {
    testsupport::TempDir other;
    { SQLite::Database empty((other / "x.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE); empty.exec("CREATE TABLE t(a)"); }
    return read_file(other / "x.db");
  }();
  // Zeros or an empty file hold nothing to rescue and are dropped. The others still contain some
  // bytes, so they are renamed before the twin is restored.
  const struct {
    const char* name;
    std::string plain;
    bool kept_aside;
  } cases[] = {
      {"zero-filled", std::string(bytes.size(), '\0'), false},
      {"empty", "", false},
      {"half zeroed", bytes.substr(0, bytes.size() / 2) + std::string(bytes.size() / 2, '\0'), true},
      {"truncated", bytes.substr(0, bytes.size() / 3), true},
      {"wrong header", "not a database at all", true},
      {"without the program's tables", sqlite_without_tables, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left. Otherwise a file kept aside by "half zeroed" would be
    // counted in later cases.
    for (const auto& name : names_in_folder()) fs::remove(root / name);
    write_file(enc_path(), key().encrypt(bytes));
    write_file(db_path(), c.plain);
    db::decrypt_db_on_startup(db_path());
    EXPECT_EQ(read_file(db_path()), bytes);
    EXPECT_FALSE(fs::exists(enc_path()));
    EXPECT_EQ(has_name_starting("faktury.db.unusable-"), c.kept_aside);
  }
}

TEST_F(FileCrypto, CrashDuringExitEncryptionLosesNoData) {
  const std::string bytes = make_database();
  write_file(enc_path(), key().encrypt(bytes));
  // The state after the twin is complete and the plain file has been overwritten with zeros but
  // not yet removed. The invoice must be readable through the store, not just present in the
  // bytes.
  write_file(db_path(), std::string(bytes.size(), '\0'));
  db::decrypt_db_on_startup(db_path());
  db::init_app_data();
  EXPECT_EQ(db::get_invoice_from_db("1234567890-20250101-ABCDEF-01"), "<Faktura>1</Faktura>");
}

TEST_F(FileCrypto, EncryptedFileOfAnotherKeyIsKeptAsideAndAnEmptyDatabaseStarts) {
  write_file(enc_path(), core::Fernet(core::Fernet::generate_key()).encrypt("foreign database"));
  db::decrypt_db_on_startup(db_path());
  EXPECT_FALSE(fs::exists(db_path()));
  EXPECT_FALSE(fs::exists(enc_path()));
  // The twin is renamed, not deleted, so it can still be decrypted if its key turns up.
  ASSERT_TRUE(has_name_starting("faktury.db.enc.unreadable-"));
  // A Fernet token begins with the byte 0x80 and the zero high bytes of its timestamp, which
  // Base64 writes as "gAAA". The kept file is thus still the token.
  for (const auto& name : names_in_folder())
    if (name.starts_with("faktury.db.enc.unreadable-")) EXPECT_EQ(read_file(root / name).substr(0, 4), "gAAA");

  db::init_app_data();
  EXPECT_TRUE(db::get_invoices_numbers_from_faktury("1").empty());
  // The next exit writes a fresh encrypted file beside the one kept aside.
  db::encrypt_db_on_shutdown(db_path());
  EXPECT_TRUE(fs::exists(enc_path()));
  EXPECT_TRUE(has_name_starting("faktury.db.enc.unreadable-"));
}

TEST_F(FileCrypto, UnreadableEncryptedFileWithAZeroedPlainFileStartsEmpty) {
  write_file(enc_path(), "gAAAAAdamaged");
  // Neither file is usable. The zeros are removed too, so that a new database can be created under
  // that name.
  write_file(db_path(), std::string(4096, '\0'));
  db::decrypt_db_on_startup(db_path());
  EXPECT_FALSE(fs::exists(db_path()));
  EXPECT_TRUE(has_name_starting("faktury.db.enc.unreadable-"));
  EXPECT_NO_THROW(db::init_app_data());
}

TEST_F(FileCrypto, ConnectionsAreRefusedOnceTheExitHasBegun) {
  make_database();
  db::encrypt_db_on_shutdown(db_path());
  EXPECT_THROW(db::get_db_connection(), db::DbError);
  EXPECT_THROW(db::save_invoice_to_db("X-1", "<x/>", "1"), db::DbError);
  // The next start prefers a usable plain file to the twin, so a fresh database created here could
  // displace the real data.
  EXPECT_FALSE(fs::exists(db_path())) << "a refused request must not create a fresh database";
}

TEST_F(FileCrypto, ExitWaitsForAnOpenConnection) {
  const std::string bytes = make_database();
  // Held by pointer so that the test chooses when the connection is handed back.
  auto open = std::make_unique<db::DbConnection>(db_path());
  std::atomic<bool> done{false};
  std::thread exiting([&] {
    db::encrypt_db_file(db_path(), key(), db::DB_ACCESS, std::chrono::seconds(10));
    done = true;
  });
  while (!db::DB_ACCESS.exiting()) std::this_thread::yield();
  // The wait counts from the moment the exit has begun, so the thread has had time to go wrong if
  // it ignored the open connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // EXPECT and not ASSERT: returning early would destroy a thread that was never joined, which
  // ends the process.
  EXPECT_FALSE(done);
  EXPECT_FALSE(fs::exists(enc_path()));
  open.reset();
  exiting.join();
  EXPECT_EQ(names_in_folder(), std::vector<std::string>{"faktury.db.enc"});
  EXPECT_EQ(key().decrypt(read_file(enc_path())), bytes);
}

TEST_F(FileCrypto, ExitLeavesThePlainFileWhenAConnectionStaysOpen) {
  const std::string bytes = make_database();
  db::DbConnection open(db_path());
  // The connection outlives the 5 ms limit, so the exit gives up on encrypting and leaves the
  // plain file for the next start.
  db::encrypt_db_file(db_path(), key(), db::DB_ACCESS, std::chrono::milliseconds(5));
  EXPECT_EQ(names_in_folder(), std::vector<std::string>{"faktury.db"});
  EXPECT_EQ(read_file(db_path()), bytes);
}

}  // namespace
