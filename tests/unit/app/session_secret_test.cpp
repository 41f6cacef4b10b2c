// The persistent session secret kept in .session_secret_key.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/session_secret.h"
#include "core/protected_file.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;

// A secret that is passed in comes back unchanged, and the storage folder stays without a key
// file.
TEST(SessionSecret, EnvironmentSecretTouchesNoFile) {
  TempDir dir;
  EXPECT_EQ(app::_get_or_create_persistent_session_secret("env-secret", dir.path()), "env-secret");
  EXPECT_FALSE(std::filesystem::exists(dir / ".session_secret_key"));
}

TEST(SessionSecret, FirstStartStoresAProtectedSecretThatTheNextStartReads) {
  TempDir dir;
  // HOME points into the temporary folder, so a fallback key kept under the home folder does not
  // touch the user's own.
  ScopedEnv home("HOME", dir.path().c_str());
  std::string first = app::_get_or_create_persistent_session_secret("", dir.path());
  EXPECT_EQ(first.size(), 86u);
  std::string stored = testsupport::read_file(dir / ".session_secret_key");
  EXPECT_EQ(stored.rfind("FERNET:", 0), 0u);
  // The file must not contain the secret as readable text.
  EXPECT_EQ(stored.find(first), std::string::npos);
  EXPECT_EQ(app::_get_or_create_persistent_session_secret("", dir.path()), first);
}

TEST(SessionSecret, UnreadableFileGivesATemporarySecretAndStaysAsItIs) {
  TempDir dir;
  ScopedEnv home("HOME", dir.path().c_str());
  // The content carries a protection mark but cannot be read here. Overwriting it would destroy a
  // secret that might be readable elsewhere.
  const std::string foreign = "DPAPI:\x01\x02\x03";
  testsupport::write_file(dir / ".session_secret_key", foreign);
  std::string a = app::_get_or_create_persistent_session_secret("", dir.path());
  std::string b = app::_get_or_create_persistent_session_secret("", dir.path());
  // The temporary secret is 32 characters long, unlike the stored one of 86, which shows which
  // path was taken.
  EXPECT_EQ(a.size(), 32u);
  // Nothing was saved, so a second call makes another secret.
  EXPECT_NE(a, b);
  EXPECT_EQ(testsupport::read_file(dir / ".session_secret_key"), foreign);
}

}  // namespace
