/*
 * Tests the configuration store on real files in temporary folders: where it keeps its data, how
 * it finds, copies or replaces its key, and how it reads and writes config.json. The fixture gives
 * each test its own folders and environment, and it catches log lines through a process-wide sink.
 * Tests often prepare files first and then build a ConfigManager, because key handling and
 * clean-up happen in its constructor. Several build a second store on the same folder to show that
 * state lives in the files, not in the object.
 */
#include "core/config_manager.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "core/log.h"
#include "core/protected_file.h"
#include "file_faults.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::write_file;

// The seed is fixed, so the bytes look random but are the same on each run.
std::string random_bytes(size_t n) {
  std::mt19937 rng(42);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// A development run: the storage folder is the program root; the home (fallback key) and
// LOCALAPPDATA are the test's own.
class ConfigStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink is process-wide and captures this fixture, so TearDown has to remove it before the
    // fixture is destroyed.
    core::set_log_sink([this](std::string_view level, std::string_view msg) {
      log.push_back(std::string(level) + ": " + std::string(msg));
    });
  }
  void TearDown() override {
    core::set_log_sink(nullptr);
    // The clean-up hook is process-wide too, and tests install lambdas that refer to their own
    // local variables.
    core::set_stale_database_cleanup(nullptr);
  }

  core::StorageOptions dev() const { return {root.path(), false, {}, cwd.path()}; }
  // Unlike dev, this marks the program as packaged and supplies the executable's folder, which
  // changes the choice of storage folder and the places searched for old files.
  core::StorageOptions packaged() const { return {root.path(), true, exe.path(), cwd.path()}; }
  // Reads from root, so it fits stores built with dev(); packaged ones may keep their file
  // elsewhere.
  json config_file() const { return json::parse(read_file(root / "config.json")); }
  bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

  // Declared before the environment overrides, which use home's path when they are constructed.
  // Destruction runs in reverse, so the variables are restored before the folders go.
  TempDir home, root, cwd, exe, local;
  ScopedEnv home_env{"HOME", home.path().c_str()};
  // Unset by default, so a value on the test machine cannot move the storage folder.
  ScopedEnv local_env{"LOCALAPPDATA", nullptr};
  std::vector<std::string> log;
};

TEST_F(ConfigStore, FirstStartMakesAProtectedKeyAndNoSettings) {
  // Neither level of this path exists yet; the store has to create both as well as its own folder.
  ScopedEnv lad{"LOCALAPPDATA", (local / "AppData/Local").c_str()};
  core::ConfigManager store(packaged());
  const fs::path dir = local / "AppData/Local/TAVIR-KSEF";
  EXPECT_EQ(store.storage_dir(), dir);
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(store.key_path(), dir / ".secret_key");
  EXPECT_EQ(read_file(dir / ".secret_key").rfind("FERNET:", 0), 0u);
  EXPECT_TRUE(core::is_valid_fernet_key(core::load_protected(dir / ".secret_key")));
  EXPECT_TRUE(store.key_regenerated());
  EXPECT_FALSE(store.config_exists());
  EXPECT_FALSE(store.load_config().has_value());
  EXPECT_FALSE(store.get_ksef_credentials().has_value());
  EXPECT_FALSE(store.has_ksef_credentials());

  // A second start must read the stored key instead of making another. The exchange between the
  // two stores proves that they use the same key.
  core::ConfigManager again(packaged());
  EXPECT_FALSE(again.key_regenerated());
  EXPECT_EQ(again.fernet().decrypt(store.fernet().encrypt("x")), "x");
}

TEST_F(ConfigStore, StorageFolderRules) {
  const fs::path lad = local / "lad";
  // LOCALAPPDATA counts for a packaged program alone, and an empty value is treated like an unset
  // one: both fall back to the program root.
  struct Case {
    bool packaged;
    const char* localappdata;
    fs::path expected;
  } cases[] = {
      {true, lad.c_str(), lad / "TAVIR-KSEF"},
      {true, "", root.path()},
      {true, nullptr, root.path()},
      {false, lad.c_str(), root.path()},
  };
  for (const auto& c : cases) {
    ScopedEnv env{"LOCALAPPDATA", c.localappdata};
    auto options = c.packaged ? packaged() : dev();
    EXPECT_EQ(core::storage_dir_for(options), c.expected) << c.packaged << " " << (c.localappdata ? c.localappdata : "-");
  }
  // The fallback uses the root itself, without a subfolder.
  EXPECT_FALSE(fs::exists(root / "TAVIR-KSEF"));
}

TEST_F(ConfigStore, StorageFolderThatCannotBeMadeStopsWithAMessage) {
  // A file stands where a folder is needed, so creating the storage folder must fail.
  write_file(local / "plik", "nie folder");
  ScopedEnv env{"LOCALAPPDATA", (local / "plik").c_str()};
  // Caught by hand instead of with EXPECT_THROW, because the text shown to the user is checked as
  // well.
  try {
    core::ConfigManager store(packaged());
    FAIL() << "no error";
  } catch (const core::ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find("Nie można utworzyć folderu danych programu"), std::string::npos);
  }
}

TEST_F(ConfigStore, KsefCredentialsRoundTripAsTokensOnly) {
  core::ConfigManager store(dev());
  const std::string token = "20250101-EC-ABCDEF1234-0123456789-AB|nip-1234567890|sekret";
  store.save_ksef_credentials("1234567890", token);
  const auto got = store.get_ksef_credentials();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->nip, "1234567890");
  EXPECT_EQ(got->token, token);
  EXPECT_TRUE(store.has_ksef_credentials());

  const std::string text = read_file(root / "config.json");
  // The number is also part of the token, so this one search would reveal either value written as
  // plain text.
  EXPECT_EQ(text.find("1234567890"), std::string::npos);
  const json config = json::parse(text);
  EXPECT_EQ(store.fernet().decrypt(config["ksef_nip_encrypted"].get<std::string>()), "1234567890");
  EXPECT_EQ(store.fernet().decrypt(config["ksef_token_encrypted"].get<std::string>()), token);

  // A second store on the same files reads what the first wrote.
  core::ConfigManager other(dev());
  EXPECT_EQ(other.get_ksef_credentials()->token, token);
}

TEST_F(ConfigStore, EmptyAndForeignValues) {
  core::ConfigManager store(dev());
  // Empty values are stored as empty text, not encrypted. The keys then exist, so
  // has_ksef_credentials says true while get_ksef_credentials returns nothing.
  store.save_ksef_credentials("", "");
  EXPECT_TRUE(store.has_ksef_credentials());
  EXPECT_FALSE(store.get_ksef_credentials().has_value());
  EXPECT_EQ(config_file()["ksef_nip_encrypted"], "");

  // Tokens of another key read as empty text, not as an error.
  core::Fernet foreign(core::Fernet::generate_key());
  // Two fields hold tokens of another key and one is no token at all. In contrast to the stored
  // empty text above, the credentials count as present here, with both parts empty.
  write_file(root / "config.json",
             json{{"ksef_nip_encrypted", foreign.encrypt("1")}, {"ksef_token_encrypted", "zepsute"},
                  {"gus_api_key_encrypted", foreign.encrypt("k")}}
                 .dump());
  const auto got = store.get_ksef_credentials();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->nip, "");
  EXPECT_EQ(got->token, "");
  EXPECT_EQ(store.get_gus_config().api_key, "");
}

TEST_F(ConfigStore, FileFormatKeepsUnknownKeysIndentsAndEscapesNonAscii) {
  // Neither key belongs to the seller defaults; both have to survive the save below.
  write_file(root / "config.json", R"({"invoice_counters": {"FV": 7}, "wlasny": [1, 2]})");
  core::ConfigManager store(dev());
  store.save_seller_defaults(json{{"nazwa", "Zażółć Sp. z o.o."}, {"nip", "5260250274"}});
  const std::string text = read_file(root / "config.json");
  EXPECT_NE(text.find("\"Za\\u017c\\u00f3\\u0142\\u0107 Sp. z o.o.\""), std::string::npos) << text;
  // Checks two spaces of indentation per level on the nested counter.
  EXPECT_NE(text.find("\n  \"invoice_counters\": {\n    \"FV\": 7\n  },"), std::string::npos) << text;
  // unsigned char matters: as a signed char, a byte of 0x80 or more would be negative and pass the
  // test.
  for (unsigned char c : text) EXPECT_LT(c, 0x80);
  const json config = json::parse(text);
  EXPECT_EQ(config["wlasny"], json::array({1, 2}));
  EXPECT_EQ(store.get_seller_defaults()->at("nazwa"), "Zażółć Sp. z o.o.");
}

TEST_F(ConfigStore, ClearingSellerDefaultsAndKsefCredentials) {
  core::ConfigManager store(dev());
  store.clear_ksef_credentials();
  EXPECT_FALSE(store.config_exists()) << "clearing credentials creates no file";
  EXPECT_FALSE(store.get_seller_defaults().has_value());
  store.clear_seller_defaults();
  // In contrast to clearing credentials, this call writes a file even though there was nothing to
  // clear.
  EXPECT_EQ(read_file(root / "config.json"), "{}");

  store.save_ksef_credentials("1", "t");
  store.save_seller_defaults(json{{"nazwa", "A"}});
  // Each of the two clears removes its own keys and leaves the other's.
  store.clear_ksef_credentials();
  EXPECT_FALSE(store.has_ksef_credentials());
  EXPECT_EQ(store.get_seller_defaults()->at("nazwa"), "A");
  store.clear_seller_defaults();
  EXPECT_FALSE(store.get_seller_defaults().has_value());
}

TEST_F(ConfigStore, GusConfig) {
  core::ConfigManager store(dev());
  auto gus = store.get_gus_config();
  EXPECT_EQ(gus.api_key, "");
  // Production is the default, both without a file and with a file that lacks the keys.
  EXPECT_TRUE(gus.use_production);
  store.save_seller_defaults(json::object());
  EXPECT_TRUE(store.get_gus_config().use_production) << "file without the keys";
  EXPECT_FALSE(store.has_gus_key());

  store.save_gus_config("  abc123  ", false);
  gus = store.get_gus_config();
  EXPECT_EQ(gus.api_key, "abc123");
  EXPECT_FALSE(gus.use_production);
  EXPECT_TRUE(store.has_gus_key());
  EXPECT_EQ(config_file()["gus_use_production"], false);

  // A blank key counts as no key after trimming, and leaving out the second argument switches back
  // to production.
  store.save_gus_config("   ");
  EXPECT_FALSE(store.has_gus_key());
  EXPECT_TRUE(store.get_gus_config().use_production);
}

TEST_F(ConfigStore, UnparsableConfigIsAnErrorForEveryRead) {
  core::ConfigManager store(dev());
  write_file(root / "config.json", "{\"ksef_nip_encrypted\": ");
  EXPECT_THROW(store.load_config(), core::ConfigError);
  EXPECT_THROW(store.get_ksef_credentials(), core::ConfigError);
  EXPECT_THROW(store.has_ksef_credentials(), core::ConfigError);
  EXPECT_THROW(store.get_gus_config(), core::ConfigError);
  // Saving changes part of the existing file, so it has to read it first and fails in the same
  // way. Writing anyway would lose the user's content.
  EXPECT_THROW(store.save_seller_defaults(json::object()), core::ConfigError);
  EXPECT_EQ(read_file(root / "config.json"), "{\"ksef_nip_encrypted\": ") << "a write must not replace it";
}

// Unusable .secret_key contents: the program goes on with a new key and drops what the old
// one protected.
TEST_F(ConfigStore, UnusableKeyIsKeptAsBrokenAndReplaced) {
  // This key is never written to disk, so the last content below has the right mark but cannot be
  // decrypted.
  core::Fernet lost(core::Fernet::generate_key());
  // The cases are stray bytes, an empty file, white space, a key cut to 20 characters, and a
  // marked file made with an unavailable key.
  const std::string contents[] = {random_bytes(10), "", "   \n", core::Fernet::generate_key().substr(0, 20),
                                  "FERNET:" + lost.encrypt(core::Fernet::generate_key())};
  for (const auto& content : contents) {
    log.clear();
    // Overwrites the good key made in the previous pass, so each pass starts from an unusable one
    // again.
    write_file(root / ".secret_key", content);
    write_file(root / "config.json",
               json{{"ksef_nip_encrypted", "gAAAA-stary"}, {"ksef_token_encrypted", "gAAAA-stary"},
                    {"gus_api_key_encrypted", "gAAAA-stary"}, {"seller_defaults", {{"nazwa", "A"}}}}
                   .dump());
    fs::path cleaned;
    core::set_stale_database_cleanup([&](const fs::path& dir) {
      cleaned = dir;
      return true;
    });

    core::ConfigManager store(dev());
    EXPECT_TRUE(store.key_regenerated());
    // The old content is kept byte for byte, and a copy from an earlier pass is replaced.
    EXPECT_EQ(read_file(root / ".secret_key.broken"), content);
    const std::string key = core::load_protected(root / ".secret_key");
    EXPECT_TRUE(core::is_valid_fernet_key(key));
    // Shows that the key on disk is the one the store encrypts with, not merely a valid one.
    EXPECT_EQ(core::Fernet(key).decrypt(store.fernet().encrypt("a")), "a");

    const json config = config_file();
    EXPECT_FALSE(config.contains("ksef_nip_encrypted"));
    EXPECT_FALSE(config.contains("ksef_token_encrypted"));
    // The GUS field stays in the file, but the new key cannot decrypt it, so it reads as empty.
    EXPECT_TRUE(config.contains("gus_api_key_encrypted"));
    EXPECT_EQ(store.get_gus_config().api_key, "");
    EXPECT_EQ(config["seller_defaults"]["nazwa"], "A");
    // The hook receives the storage folder, which is the root in a development run.
    EXPECT_EQ(cleaned, root.path());
    EXPECT_TRUE(logged("INFO: Stale encrypted fields removed from config.json"));
    EXPECT_TRUE(logged("INFO: Stale ENC: values cleared from database"));
  }
}

TEST_F(ConfigStore, CleanupFailuresAreWarningsOnly) {
  write_file(root / ".secret_key", "zly klucz");
  write_file(root / "config.json", "nie json");
  // Both clean-ups fail here, one by exception and one on text that is not JSON. The constructor
  // must still finish with a working new key.
  core::set_stale_database_cleanup([](const fs::path&) -> bool { throw std::runtime_error("no such table"); });
  core::ConfigManager store(dev());
  EXPECT_TRUE(store.key_regenerated());
  EXPECT_TRUE(logged("WARNING: Cannot clean DB after key regen: no such table"));
  // Matched by its start, because the parser's own message follows.
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.rfind("WARNING: Cannot clean config.json after key regen: ", 0) == 0;
  }));
  EXPECT_EQ(read_file(root / "config.json"), "nie json");
}

TEST_F(ConfigStore, GoodKeyIsNotTouchedAndNothingIsCleaned) {
  const std::string key = core::Fernet::generate_key();
  core::save_protected(root / ".secret_key", key);
  const std::string token = core::Fernet(key).encrypt("1234567890");
  write_file(root / "config.json", json{{"ksef_nip_encrypted", token}, {"ksef_token_encrypted", token}}.dump());
  bool cleaned = false;
  // The assignment also supplies the return value, true; the test then checks that the hook was
  // not called.
  core::set_stale_database_cleanup([&](const fs::path&) { return cleaned = true; });
  core::ConfigManager store(dev());
  EXPECT_FALSE(store.key_regenerated());
  EXPECT_FALSE(cleaned);
  EXPECT_FALSE(fs::exists(root / ".secret_key.broken"));
  EXPECT_EQ(store.get_ksef_credentials()->nip, "1234567890");
}

TEST_F(ConfigStore, LegacyPlainKeyInWorkingDirectoryIsCopiedAndUsed) {
  const std::string key = core::Fernet::generate_key();
  // The key is unmarked and ends in a newline. The copy keeps that newline, yet the key works, so
  // it is trimmed on reading.
  write_file(cwd / ".secret_key", key + "\n");
  // An age of 30 days makes a copy stamped with the current time stand out.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  fs::last_write_time(cwd / ".secret_key", old_time);
  core::ConfigManager store(dev());
  EXPECT_FALSE(store.key_regenerated());
  EXPECT_EQ(read_file(root / ".secret_key"), key + "\n");
  EXPECT_EQ(fs::last_write_time(root / ".secret_key"), old_time);
  EXPECT_EQ(core::Fernet(key).decrypt(store.fernet().encrypt("x")), "x");
}

TEST_F(ConfigStore, LegacyFilesComeFromTheFirstUsableFolder) {
  ScopedEnv lad{"LOCALAPPDATA", local.path().c_str()};
  const std::string key = core::Fernet::generate_key();
  // The two files are looked up separately: config.json comes from the root, the first folder,
  // while the key comes from the executable's folder because the root and the working directory
  // hold nothing usable.
  write_file(root / "config.json", R"({"z": "root"})");
  write_file(cwd / "config.json", R"({"z": "cwd"})");
  write_file(root / ".secret_key", "  \n");                  // empty after trimming
  write_file(cwd / ".secret_key", "to nie jest klucz");      // neither protected nor a key
  write_file(exe / ".secret_key", key);
  write_file(local / "tavir-ksef/.secret_key", "FERNET:x");  // later in the order
  core::ConfigManager store(packaged());
  EXPECT_EQ(store.storage_dir(), local / "TAVIR-KSEF");
  EXPECT_EQ(store.load_config()->at("z"), "root");
  // The key was plain text in the old folder and is copied unchanged, without being wrapped.
  EXPECT_EQ(read_file(local / "TAVIR-KSEF/.secret_key"), key);
  EXPECT_FALSE(store.key_regenerated());

  // Repeated folders count once and empty ones are skipped.
  auto options = packaged();
  // The trailing dot spells the root folder differently, so duplicates have to be found by the
  // folder meant and not by the text.
  options.cwd = root.path() / ".";
  options.exe_dir.clear();
  const auto folders = core::legacy_folders(options);
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0], root.path());
  EXPECT_EQ(folders[1], local / "tavir-ksef");
}

TEST_F(ConfigStore, FailedWriteLeavesTheOldFileWhole) {
  core::ConfigManager store(dev());
  store.save_seller_defaults(json{{"nazwa", "stara"}});
  const std::string old = read_file(root / "config.json");
  {
    // A name of 10000 characters cannot fit in 4096 bytes, so the write fails partway. The block
    // ends the limit before the checks.
    testsupport::FileSizeLimit limit(4096);
    EXPECT_THROW(store.save_seller_defaults(json{{"nazwa", std::string(10000, 'n')}}), std::runtime_error);
  }
  EXPECT_EQ(read_file(root / "config.json"), old);
  // A failed write must not leave its temporary file behind either.
  for (const auto& entry : fs::directory_iterator(root.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(ConfigStore, ConcurrentUpdatesFromSeveralStoresLoseNothing) {
  // Two separate objects on one folder: a lock inside each object would not be enough to protect
  // the shared file.
  core::ConfigManager first(dev()), second(dev());
  constexpr int kThreads = 8, kEach = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      auto& store = t % 2 ? first : second;
      for (int i = 0; i < kEach; ++i) {
        // Reading, adding and writing must be one step. If two threads read the same number, one
        // increment would be lost.
        store.modify_config([&](json& c) { c["licznik"] = c.value("licznik", 0) + 1; });
        // Mixes in another kind of save, at i = 0, 5, 10 and 15. If it wrote back an old copy of
        // the file, the counter would fall behind.
        if (i % 5 == 0) store.save_seller_defaults(json{{"watek", t}});
      }
    });
  for (auto& th : threads) th.join();
  // 8 threads times 20 increments gives 160.
  EXPECT_EQ(config_file()["licznik"], kThreads * kEach);
}

TEST_F(ConfigStore, ProcessWideStoreExistsOnlyAfterInit) {
  // Holds only while nothing earlier in the process has called init_config_manager.
  EXPECT_THROW(core::config_manager(), core::ConfigError);
  core::init_config_manager(dev());
  EXPECT_EQ(core::config_manager().storage_dir(), root.path());
}

}  // namespace
