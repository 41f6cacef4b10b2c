/*
 * Checks which database file is chosen from a storage folder, the KSEF_DB_PATH variable and an
 * older database under the local application data folder. The fixture points LOCALAPPDATA at a
 * temporary folder and clears KSEF_DB_PATH, so the real environment takes no part. Tests lay out
 * files, resolve, and look both at the returned path and at what then exists on disk.
 */
#include "db/db_path.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

class DbPath : public ::testing::Test {
 protected:
  // Must stay above the ScopedEnv members: members are built in declaration order and local_env
  // takes its value from local.path().
  TempDir local, root;
  ScopedEnv local_env{"LOCALAPPDATA", local.path().c_str()};
  ScopedEnv db_env{"KSEF_DB_PATH", nullptr};
  fs::path packaged_dir() const { return local / "TAVIR-KSEF"; }
  fs::path legacy_db() const { return local / "tavir-ksef" / "faktury.db"; }
};

TEST_F(DbPath, EnvironmentVariableIsUsedAsItIsWithoutCreatingFolders) {
  const fs::path wanted = root / "nowhere" / "custom.db";
  // The blanks around the value show that it is trimmed before use.
  ScopedEnv env{"KSEF_DB_PATH", ("  " + wanted.string() + " ").c_str()};
  EXPECT_EQ(db::resolve_db_path(packaged_dir()), wanted);
  EXPECT_FALSE(fs::exists(root / "nowhere"));
  EXPECT_FALSE(fs::exists(packaged_dir()));
  EXPECT_EQ(db::db_path_for(packaged_dir()), wanted);
}

TEST_F(DbPath, BlankEnvironmentVariableFallsBackToTheStorageFolder) {
  ScopedEnv env{"KSEF_DB_PATH", "   "};
  EXPECT_EQ(db::resolve_db_path(root.path()), root / "faktury.db");
}

TEST_F(DbPath, DevelopmentRunUsesTheProgramRootAndCopiesNothing) {
  testsupport::write_file(legacy_db(), "legacy");
  EXPECT_EQ(db::resolve_db_path(root.path()), root / "faktury.db");
  EXPECT_FALSE(fs::exists(root / "faktury.db"));
}

TEST_F(DbPath, PackagedBuildCopiesTheLegacyDatabaseKeepingItsTime) {
  fs::create_directories(legacy_db().parent_path());
  testsupport::write_file(legacy_db(), "legacy bytes");
  // Two days back, so a copy stamped with the current time could not pass for one that kept the
  // old time.
  const auto old_time = fs::last_write_time(legacy_db()) - std::chrono::hours(48);
  fs::last_write_time(legacy_db(), old_time);

  const fs::path path = db::resolve_db_path(packaged_dir());
  EXPECT_EQ(path, packaged_dir() / "faktury.db");
  EXPECT_EQ(testsupport::read_file(path), "legacy bytes");
  EXPECT_EQ(fs::last_write_time(path), old_time);

  // With other bytes in the target, a second copy would show by bringing "legacy bytes" back.
  testsupport::write_file(path, "newer");
  db::resolve_db_path(packaged_dir());
  EXPECT_EQ(testsupport::read_file(path), "newer");
}

TEST_F(DbPath, LegacyCopyNeverGoesInFrontOfAnEncryptedDatabase) {
  fs::create_directories(legacy_db().parent_path());
  fs::create_directories(packaged_dir());
  testsupport::write_file(legacy_db(), "legacy bytes");
  // The plain faktury.db is missing here just as on a first run, so the .enc file alone has to
  // hold the copy back.
  testsupport::write_file(packaged_dir() / "faktury.db.enc", "gAAAA...");
  db::resolve_db_path(packaged_dir());
  EXPECT_FALSE(fs::exists(packaged_dir() / "faktury.db"));
}

TEST_F(DbPath, ProcessPathIsResolvedOnce) {
  db::set_db_path(root / "first.db");
  // The folder passed in no longer matters once a path is set; resolving it would have given a
  // file under "other".
  EXPECT_EQ(db::get_db_path(root.path() / "other"), root / "first.db");
  EXPECT_EQ(db::encrypted_db_path(root / "first.db"), root / "first.db.enc");
}

}  // namespace
