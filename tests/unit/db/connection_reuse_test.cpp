// Connections handed back are kept for the next operation on the same file, never shared by
// two operations at once, never kept with a transaction open or for a file since replaced,
// and all closed once the exit begins.
#include <gtest/gtest.h>

#include <filesystem>

#include "db_fixture.h"
#include "platform/files.h"

namespace {

class KeptConnections : public dbtest::DbTest {};

sqlite3* handle_of_next_connection(const std::filesystem::path& path) {
  db::DbConnection conn(path);
  return conn->getHandle();
}

TEST_F(KeptConnections, HandedBackConnectionServesTheNextOperation) {
  sqlite3* first = handle_of_next_connection(db_path());
  EXPECT_EQ(db::kept_connection_count(), 1u);
  EXPECT_EQ(handle_of_next_connection(db_path()), first);

  // Two operations at once get two connections; both are kept afterwards.
  {
    db::DbConnection a(db_path());
    db::DbConnection b(db_path());
    EXPECT_NE(a->getHandle(), b->getHandle());
    EXPECT_EQ(db::kept_connection_count(), 0u);
  }
  EXPECT_EQ(db::kept_connection_count(), 2u);
  // A connection of another file is never handed out for this one.
  testsupport::TempDir other;
  EXPECT_NE(handle_of_next_connection(other / "faktury.db"), first);
}

TEST_F(KeptConnections, ConnectionWithAnOpenTransactionIsClosedNotKept) {
  {
    db::DbConnection conn(db_path());
    conn->exec("CREATE TABLE t (x)");
    conn->exec("BEGIN");
    conn->exec("INSERT INTO t VALUES (1)");
  }
  EXPECT_EQ(db::kept_connection_count(), 0u);
  EXPECT_EQ(raw("SELECT count(*) FROM t"), "0");
}

TEST_F(KeptConnections, KeptConnectionOfAReplacedFileIsNotUsed) {
  exec("CREATE TABLE old_file (x)");
  ASSERT_EQ(db::kept_connection_count(), 1u);
  // The file is replaced as a decryption does it: a new file renamed over the old one.
  testsupport::TempDir elsewhere;
  {
    SQLite::Database fresh((elsewhere / "new.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    fresh.exec("CREATE TABLE new_file (x)");
  }
  std::filesystem::copy_file(elsewhere / "new.db", root / "staged.db");
  std::filesystem::rename(root / "staged.db", db_path());
  EXPECT_EQ(raw("SELECT count(*) FROM sqlite_master WHERE name = 'new_file'"), "1");
  EXPECT_EQ(raw("SELECT count(*) FROM sqlite_master WHERE name = 'old_file'"), "0");
}

TEST_F(KeptConnections, ExitClosesEveryKeptConnectionAndKeepsNoneAfterwards) {
  exec("CREATE TABLE t (x)");
  auto in_use = std::make_unique<db::DbConnection>(db_path());
  exec("INSERT INTO t VALUES (1)");
  ASSERT_EQ(db::kept_connection_count(), 1u);
  db::DB_ACCESS.begin_exit();
  EXPECT_EQ(db::kept_connection_count(), 0u);
  in_use.reset();  // handed back after the exit began: closed
  EXPECT_EQ(db::kept_connection_count(), 0u);
  EXPECT_TRUE(db::DB_ACCESS.wait_until_idle(std::chrono::milliseconds(0)));
}

}  // namespace
