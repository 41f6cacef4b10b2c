// The database file encrypted and decrypted as a stream: the published token format both ways
// with python-cryptography, nothing written for a tampered file, memory bounded by the pieces,
// and a start or an exit killed midway losing nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

#include "db/db_file_crypto.h"
#include "db_fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::write_file;

// Several I/O pieces long, not a whole number of blocks or Base64 groups.
constexpr size_t kFileSize = (3u << 20) + 12345;

std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::string s(n, '\0');
  for (size_t i = 0; i + 8 <= n; i += 8) {
    const uint64_t v = rng();
    std::memcpy(&s[i], &v, 8);
  }
  return s;
}

class FileStream : public dbtest::DbTest {
 protected:
  const std::string key_text = core::Fernet::generate_key();
  const core::Fernet fernet{key_text};
  const core::Fernet& key() { return fernet; }

  // python-cryptography's Fernet with the key over one file: "encrypt" or "decrypt".
  int python(const char* action, const fs::path& from, const fs::path& to) {
    write_file(root / "key", key_text);
    write_file(root / "oracle.py",
               "import sys, pathlib\n"
               "from cryptography.fernet import Fernet\n"
               "f = Fernet(pathlib.Path(sys.argv[1]).read_bytes())\n"
               "data = pathlib.Path(sys.argv[3]).read_bytes()\n"
               "out = f.encrypt(data) + b'\\n' if sys.argv[2] == 'encrypt' else f.decrypt(data)\n"
               "pathlib.Path(sys.argv[4]).write_bytes(out)\n");
    const std::string cmd = "/usr/bin/python3 '" + (root / "oracle.py").string() + "' '" + (root / "key").string() +
                            "' " + action + " '" + from.string() + "' '" + to.string() + "'";
    return std::system(cmd.c_str());
  }

  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(root.path()))
      if (entry.path().filename().string().find("faktury") != std::string::npos)
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(FileStream, TokensAreThoseOfPythonCryptographyBothWays) {
  const std::string bytes = random_bytes(kFileSize, 1);
  write_file(db_path(), bytes);
  db::encrypt_db_file(db_path(), key());
  ASSERT_EQ(names(), std::vector<std::string>{"faktury.db.enc"});
  ASSERT_EQ(python("decrypt", enc_path(), root / "from_python"), 0);
  EXPECT_TRUE(read_file(root / "from_python") == bytes) << "the twin written here decrypts in Python";
  EXPECT_EQ(key().decrypt(read_file(enc_path())), bytes) << "and as one token in memory";

  const std::string other = random_bytes(kFileSize - 7, 2);
  write_file(root / "plain", other);
  ASSERT_EQ(python("encrypt", root / "plain", enc_path()), 0);  // with a trailing newline
  db::decrypt_db_file(db_path(), key());
  EXPECT_EQ(names(), std::vector<std::string>{"faktury.db"});
  EXPECT_TRUE(read_file(db_path()) == other) << "a twin written by Python decrypts here";
}

// A Base64url character whose top bit differs from c's. That bit always carries data: the low
// bits of a token's last character before "=" padding carry none, so a change there alone
// would leave the token's bytes as they are.
char other_data_char(char c) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  return alphabet[alphabet.find(c) ^ 32];
}

// The first few bytes, a character in the middle and the last one (the HMAC's): each refused,
// and not one file is created in the folder meanwhile (no plain text written, not even for a
// moment), the twin being kept aside.
TEST_F(FileStream, TamperedTwinIsRefusedBeforeAnythingIsWritten) {
  write_file(db_path(), random_bytes(kFileSize, 3));
  db::encrypt_db_file(db_path(), key());
  const std::string good = read_file(enc_path());
  for (const size_t at : {size_t{5}, good.size() / 2, good.size() - 3}) {
    std::string bad = good;
    bad[at] = other_data_char(bad[at]);
    for (const auto& name : names()) fs::remove(root / name);
    write_file(enc_path(), bad);
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, root.path().c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO), 0);
    db::decrypt_db_file(db_path(), key());
    alignas(inotify_event) char events[4096];
    std::vector<std::string> touched;
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
      for (char* p = events; p < events + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        touched.push_back(e->len ? e->name : "");
        p += sizeof(inotify_event) + e->len;
      }
    close(watch);
    ASSERT_EQ(touched.size(), 1u) << "at " << at << ": " << (touched.empty() ? "" : touched[0]);
    EXPECT_EQ(touched[0].rfind("faktury.db.enc.unreadable-", 0), 0u) << touched[0];
    EXPECT_FALSE(fs::exists(db_path()));
  }
}

// The exit and the start in a child process of their own, with the peak memory it reached.
TEST_F(FileStream, MemoryStaysBoundedByThePieces) {
  constexpr size_t kLarge = 96u << 20;
  {
    std::ofstream out(db_path(), std::ios::binary);
    const std::string piece = random_bytes(1u << 20, 4);
    for (size_t done = 0; done < kLarge; done += piece.size()) out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  }
  int pipe_fd[2];
  ASSERT_EQ(pipe(pipe_fd), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    db::DbAccessGuard guard;
    db::encrypt_db_file(db_path(), key(), guard);
    db::decrypt_db_file(db_path(), key());
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const long grown_kb = after.ru_maxrss - before.ru_maxrss;
    (void)!write(pipe_fd[1], &grown_kb, sizeof grown_kb);
    _exit(0);
  }
  long grown_kb = -1;
  ASSERT_EQ(read(pipe_fd[0], &grown_kb, sizeof grown_kb), static_cast<ssize_t>(sizeof grown_kb));
  waitpid(child, nullptr, 0);
  close(pipe_fd[0]);
  close(pipe_fd[1]);
  EXPECT_LT(grown_kb, 32 * 1024) << "peak memory grew by " << grown_kb << " KB for a " << (kLarge >> 20) << " MB file";
  EXPECT_EQ(fs::file_size(db_path()), kLarge);
}

// Kills a child running `work` once `reached` holds (polled: the state, not a time), then
// checks with `check` what the next start finds.
template <class Work, class Reached>
void kill_when(Work work, Reached reached) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  while (!reached()) {
    if (waitpid(child, &status, WNOHANG) == child) FAIL() << "the work ended before the state was reached";
    sched_yield();
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
}

bool temporary_with_bytes(const fs::path& folder, const std::string& prefix) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && entry.file_size(ec) > (1u << 20)) return true;
  }
  return false;
}

bool has_temporary(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().filename().string().find(".tmp-") != std::string::npos) return true;
  return false;
}

TEST_F(FileStream, KilledStartOrExitLosesNothing) {
  // A database of the program holding a large value, so that the plain file is usable.
  db::init_app_data();
  exec("INSERT INTO faktury (ksef_number, xml_data, typ) VALUES ('BIG', randomblob(48000000), '1')");
  const std::string bytes = read_file(db_path());
  // The exit killed while it writes the twin: the next start has the whole database.
  kill_when([&] {
    db::DbAccessGuard guard;
    db::encrypt_db_file(db_path(), key(), guard);
  }, [&] { return temporary_with_bytes(root.path(), ".faktury.db.enc.tmp-"); });
  db::decrypt_db_file(db_path(), key());
  EXPECT_FALSE(has_temporary(root.path())) << "the partial twin is cleared away";
  EXPECT_TRUE(read_file(db_path()) == bytes);

  db::DbAccessGuard guard;
  db::encrypt_db_file(db_path(), key(), guard);
  ASSERT_FALSE(fs::exists(db_path()));
  const std::string twin = read_file(enc_path());
  // The start killed while it writes the plain file: the twin stays as it was.
  kill_when([&] { db::decrypt_db_file(db_path(), key()); },
            [&] { return temporary_with_bytes(root.path(), ".faktury.db.tmp-"); });
  EXPECT_TRUE(read_file(enc_path()) == twin);
  EXPECT_FALSE(fs::exists(db_path()));
  db::decrypt_db_file(db_path(), key());
  EXPECT_FALSE(has_temporary(root.path()));
  EXPECT_FALSE(fs::exists(enc_path()));
  EXPECT_TRUE(read_file(db_path()) == bytes);
}

}  // namespace
