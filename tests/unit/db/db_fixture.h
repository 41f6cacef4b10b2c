// A development-run storage folder of the test's own with the configuration store built on
// it and the database path pointed at faktury.db there.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/config_manager.h"
#include "db/access_guard.h"
#include "db/connection.h"
#include "db/db_path.h"
#include "db/schema.h"
#include "support/temp_dir.h"

namespace dbtest {

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::init_config_manager({root.path(), false, {}, root.path()});
    db::set_db_path(db_path());
    db::DB_ACCESS.reset();
  }
  void TearDown() override { db::DB_ACCESS.reset(); }

  std::filesystem::path db_path() const { return root / "faktury.db"; }
  std::filesystem::path enc_path() const { return root / "faktury.db.enc"; }

  // One text value of a query (empty for NULL); for looking at what is really stored.
  std::string raw(const std::string& sql) {
    db::DbConnection conn(db_path());
    SQLite::Statement query(conn.db(), sql);
    if (!query.executeStep()) return "<no row>";
    return query.getColumn(0).isNull() ? "<null>" : query.getColumn(0).getString();
  }
  void exec(const std::string& sql) {
    db::DbConnection conn(db_path());
    conn->exec(sql);
  }

  testsupport::TempDir home, root;
  testsupport::ScopedEnv home_env{"HOME", home.path().c_str()};
  testsupport::ScopedEnv local_env{"LOCALAPPDATA", nullptr};
  testsupport::ScopedEnv db_env{"KSEF_DB_PATH", nullptr};
};

// The same with every table created.
class StoreTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    db::init_app_data();
  }
};

}  // namespace dbtest
