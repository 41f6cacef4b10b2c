// The invoice-number settings of the configuration store: the chosen format and the counters.
#include <gtest/gtest.h>

#include <thread>

#include "core/config_manager.h"
#include "core/invoice_number_formats.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using testsupport::read_file;
using testsupport::write_file;

// Gives each test a fresh home and configuration folder. The order of the members matters: the
// folders are constructed first, because the environment overrides and the store take their paths.
class NumberSettings : public ::testing::Test {
 protected:
  // Reads the file directly, so a test sees what was really stored and not what the store makes of
  // it.
  json config_file() const { return json::parse(read_file(root / "config.json")); }

  testsupport::TempDir home, root;
  testsupport::ScopedEnv home_env{"HOME", home.path().c_str()};
  testsupport::ScopedEnv local_env{"LOCALAPPDATA", nullptr};
  core::ConfigManager store{{root.path(), false, {}, root.path()}};
};

TEST_F(NumberSettings, FormatIsOneOfTheTableOrTheDefault) {
  EXPECT_EQ(store.get_invoice_number_format(), "FV_YYYY_NR") << "no file";
  store.save_invoice_number_format("YYYY_MM_NR");
  EXPECT_EQ(store.get_invoice_number_format(), "YYYY_MM_NR");
  store.save_invoice_number_format("FV/{YYYY}");
  EXPECT_EQ(config_file()["invoice_number_format"], "FV_YYYY_NR") << "a key not in the table is stored as the default";

  // The file is replaced behind the store's back, so the getter has to answer from the new content
  // and not from the value saved above.
  write_file(root / "config.json", R"({"invoice_number_format": "OLD_KEY"})");
  EXPECT_EQ(store.get_invoice_number_format(), "OLD_KEY") << "a stored key is read as it is";
  // A value of the wrong JSON type counts as absent and gives the default.
  write_file(root / "config.json", R"({"invoice_number_format": 5})");
  EXPECT_EQ(store.get_invoice_number_format(), "FV_YYYY_NR");
  EXPECT_TRUE(core::is_invoice_number_format("FV_YYYY_MM_NR"));
  // Keys are compared with regard to case.
  EXPECT_FALSE(core::is_invoice_number_format("fv_yyyy_nr"));
}

TEST_F(NumberSettings, CountersAreSetByHandAndOnlyRaisedByBumps) {
  EXPECT_EQ(store.get_invoice_counters(), json::object());
  store.set_invoice_counter("FV/2026/", 42);
  // A negative counter is stored as 0.
  store.set_invoice_counter("KO-2026.04/", -3);
  EXPECT_EQ(store.get_invoice_counters(), (json{{"FV/2026/", 42}, {"KO-2026.04/", 0}}));

  store.bump_invoice_counter("FV/2026/", 17);
  EXPECT_EQ(store.get_invoice_counters()["FV/2026/"], 42) << "a bump never lowers";
  store.bump_invoice_counter("FV/2026/", 43);
  EXPECT_EQ(store.get_invoice_counters()["FV/2026/"], 43);
  store.set_invoice_counter("FV/2026/", 10);
  EXPECT_EQ(store.get_invoice_counters()["FV/2026/"], 10) << "setting by hand may lower";

  // 7.5 counts as 0, not as 7, so the bump to 2 below raises it.
  write_file(root / "config.json", R"({"invoice_counters": {"FV/2026/": "x", "ZL/2026/": 7.5}, "other": 1})");
  store.bump_invoice_counter("FV/2026/", 1);
  store.bump_invoice_counter("ZL/2026/", 2);
  EXPECT_EQ(config_file(), (json{{"invoice_counters", {{"FV/2026/", 1}, {"ZL/2026/", 2}}}, {"other", 1}}))
      << "values that are not whole numbers count as 0; other keys stay";

  // A list in place of the counters reads as empty, and the next bump replaces it with an object.
  write_file(root / "config.json", R"({"invoice_counters": [1, 2]})");
  EXPECT_EQ(store.get_invoice_counters(), json::object());
  store.bump_invoice_counter("FV/2026/", 3);
  EXPECT_EQ(store.get_invoice_counters(), (json{{"FV/2026/", 3}}));
}

// The threads use different prefixes but share one configuration file. A bump that wrote back an
// outdated copy could drop or lower another thread's counter, so reading, changing and writing
// must happen as one step.
TEST_F(NumberSettings, ConcurrentBumpsOfSeveralPrefixesLoseNone) {
  constexpr int kThreads = 6, kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 1; i <= kEach; ++i) store.bump_invoice_counter("P" + std::to_string(t) + "/", i);
    });
  // The counters are read only after all threads have ended; each prefix must then stand at its
  // last bump, 25.
  for (auto& thread : threads) thread.join();
  const json counters = store.get_invoice_counters();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(counters["P" + std::to_string(t) + "/"], kEach) << t;
}

}  // namespace
