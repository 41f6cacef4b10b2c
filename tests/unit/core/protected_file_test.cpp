/*
 * Checks the storage of secrets in files encrypted with a fallback key from the home folder. Each
 * test saves, loads or migrates files in a temporary folder, then looks at the raw bytes, the
 * permissions and the number of files left. The prefix of a file decides how it is treated:
 * FERNET: and DPAPI: mark protected content, anything else is a legacy plain file.
 */
#include "core/protected_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/fernet.h"
#include "file_faults.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::write_file;

// The mask drops the file type and keeps the permission bits. If stat() fails, the zeroed
// structure gives 0, which matches none of the expected modes.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// Counts the direct entries of the folder, which shows whether a save left a temporary file beside
// its target.
size_t files_in(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Every test gets its own home, so the fallback key is its own and the real one is never seen.
class ProtectedFile : public ::testing::Test {
 protected:
  // The folder comes before the environment override, which takes its path.
  TempDir home;
  TempDir dir;
  ScopedEnv home_env{"HOME", home.path().c_str()};
};

TEST_F(ProtectedFile, RoundTripsAnySecretThroughTheFallbackKey) {
  // The explicit length of 5 keeps the leading zero byte, at which a C string would end.
  const std::string secrets[] = {"", core::Fernet::generate_key(), std::string(86, 'x'), std::string("\0\xff\n a", 5)};
  for (const auto& secret : secrets) {
    core::save_protected(dir / "secret", secret);
    const std::string stored = read_file(dir / "secret");
    EXPECT_EQ(stored.rfind("FERNET:", 0), 0u);
    // An empty text is found in every string, so the search would prove nothing for it.
    if (!secret.empty()) EXPECT_EQ(stored.find(secret), std::string::npos) << "secret in plain form";
    EXPECT_EQ(core::load_protected(dir / "secret"), secret);
    EXPECT_EQ(mode_of(dir / "secret"), 0600u);
  }
  EXPECT_EQ(files_in(dir.path()), 1u) << "a temporary file was left behind";
}

TEST_F(ProtectedFile, FallbackKeyIsMadeOnceOwnerOnlyInTheHomeFolder) {
  core::save_protected(dir / "a", "one");
  const fs::path key_file = home / ".quendar/.local_protect_key";
  EXPECT_EQ(core::fallback_key_path(), key_file);
  const std::string key = read_file(key_file);
  EXPECT_EQ(key.size(), 44u);
  EXPECT_TRUE(core::is_valid_fernet_key(key));
  EXPECT_EQ(mode_of(key_file), 0600u);
  EXPECT_EQ(mode_of(home / ".quendar"), 0700u);

  core::save_protected(dir / "b", "two");
  EXPECT_EQ(read_file(key_file), key);
  // The prefix has 7 characters; what follows is an ordinary Fernet token under the key in the key
  // file.
  EXPECT_EQ(core::Fernet(key).decrypt(read_file(dir / "b").substr(7)), "two");
}

TEST_F(ProtectedFile, ExistingKeyFolderAndKeyAreUsedAsTheyAre) {
  const std::string key = core::Fernet::generate_key();
  write_file(home / ".quendar/.local_protect_key", "  " + key + "\n");
  // These permissions are wider than the 0700 of a newly made folder, so the last check shows that
  // an existing folder is not changed.
  fs::permissions(home / ".quendar", fs::perms(0755));
  write_file(dir / "s", "FERNET:" + core::Fernet(key).encrypt("z innego procesu"));
  EXPECT_EQ(core::load_protected(dir / "s"), "z innego procesu");
  EXPECT_EQ(mode_of(home / ".quendar"), 0755u);
}

TEST_F(ProtectedFile, LegacyPlainFileIsReadAsItIsAndMigratedNewlineIncluded) {
  const std::string legacy = core::Fernet::generate_key() + "\n";
  write_file(dir / ".secret_key", legacy);
  EXPECT_EQ(core::load_protected(dir / ".secret_key"), legacy);

  core::migrate_to_protected(dir / ".secret_key");
  const std::string migrated = read_file(dir / ".secret_key");
  EXPECT_EQ(migrated.rfind("FERNET:", 0), 0u);
  EXPECT_EQ(core::load_protected(dir / ".secret_key"), legacy);

  // Encrypting again would use a new random vector and change the bytes, so equal content proves
  // that the file was left alone.
  core::migrate_to_protected(dir / ".secret_key");
  EXPECT_EQ(read_file(dir / ".secret_key"), migrated) << "a second migration must change nothing";
}

TEST_F(ProtectedFile, MigrationLeavesMissingAndProtectedFilesAlone) {
  core::migrate_to_protected(dir / "missing");
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_FALSE(fs::exists(home / ".quendar")) << "no fallback key is needed for nothing";

  // The prefix alone decides: the second content is no valid token, and trying to decrypt it would
  // throw.
  for (const std::string content : {"DPAPI:\x01\x02\x03", "FERNET:not-even-a-token"}) {
    write_file(dir / "p", content);
    core::migrate_to_protected(dir / "p");
    EXPECT_EQ(read_file(dir / "p"), content);
  }
}

TEST_F(ProtectedFile, DpapiFileOffWindowsNamesThePath) {
  ASSERT_FALSE(core::dpapi_available());
  const fs::path p = dir / ".secret_key";
  write_file(p, "DPAPI:\x01\x00\x00\x00blob");
  try {
    core::load_protected(p);
    FAIL() << "no error";
  } catch (const core::ProtectedFileError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Plik " + p.string() + " jest chroniony DPAPI, ale uruchamiamy na nie-Windowsowej platformie");
  }
}

TEST_F(ProtectedFile, FileOfAnotherFallbackKeyFailsAndStaysUnchanged) {
  core::save_protected(dir / "s", "sekret");
  const std::string stored = read_file(dir / "s");
  TempDir other_home;
  // From here on the fallback key is looked up in another, empty home, so the stored token no
  // longer fits.
  ScopedEnv other{"HOME", other_home.path().c_str()};
  EXPECT_THROW(core::load_protected(dir / "s"), core::InvalidToken);
  core::migrate_to_protected(dir / "s");
  EXPECT_EQ(read_file(dir / "s"), stored);
}

TEST_F(ProtectedFile, FailedWriteKeepsTheOldFileWholeAndLeavesNoTemporary) {
  core::save_protected(dir / "s", "stary");
  const std::string old = read_file(dir / "s");
  {
    // The first save already made the key file, so only the secret meets the limit: 1000
    // characters become more than 1400 bytes with prefix and token. The block lifts the limit
    // before the checks below.
    testsupport::FileSizeLimit limit(200);
    EXPECT_THROW(core::save_protected(dir / "s", std::string(1000, 'n')), std::runtime_error);
  }
  EXPECT_EQ(read_file(dir / "s"), old);
  EXPECT_EQ(core::load_protected(dir / "s"), "stary");
  EXPECT_EQ(files_in(dir.path()), 1u);

  // Saving does not create a missing parent folder.
  EXPECT_THROW(core::save_protected(dir / "missing-folder" / "s", "x"), std::runtime_error);
}

TEST_F(ProtectedFile, ReadingAMissingFileIsAnError) {
  // Unlike migration, which ignores a missing file, loading has nothing it could return.
  EXPECT_THROW(core::load_protected(dir / "none"), std::runtime_error);
}

}  // namespace
