// Reading the release manifest, and the lines of the update log.
#include <gtest/gtest.h>

#include <regex>

#include "update/release_check.h"
#include "update/update_error.h"
#include "update/update_log.h"

namespace {

TEST(Manifest, TrimsAndLowerCasesTheDigestAndToleratesAbsentOptionalKeys) {
  auto info = update::read_manifest(R"({"latest_version": " 1.0.56 ", "download_url": " https://h/a.msi ",
                                        "sha256": "  ABCDEF  "})");
  EXPECT_TRUE(info.has_update);
  EXPECT_EQ(info.current_version, "1.0.55");
  EXPECT_EQ(info.latest_version, "1.0.56");
  EXPECT_EQ(info.download_url, "https://h/a.msi");
  EXPECT_EQ(info.sha256, "abcdef");
  EXPECT_EQ(info.changelog, "");

  // The version equals the program's own, so there is no update. The number in download_url is
  // read as an absent key and gives an empty text, not an error.
  auto older = update::read_manifest(R"({"latest_version": "1.0.55", "download_url": 7, "changelog": "Poprawki"})");
  EXPECT_FALSE(older.has_update);
  EXPECT_EQ(older.download_url, "");
  EXPECT_EQ(older.changelog, "Poprawki");
}

TEST(Manifest, TextThatIsNoObjectOrNamesNoVersionIsRefused) {
  // The texts fail at different points: no JSON, JSON that is no object, no version, a version
  // that is no string, and one that is blank once trimmed.
  for (const char* text : {"", "not json", "[1, 2]", "\"1.0.56\"", "{}", R"({"latest_version": 156})",
                           R"({"latest_version": "  "})"}) {
    EXPECT_THROW(update::read_manifest(text), update::UpdateError) << text;
  }
}

TEST(Manifest, AddressLiesUnderTheBaseAddress) {
  EXPECT_EQ(update::manifest_url(" https://h/tavir/ "), "https://h/tavir/releases/latest.json");
  EXPECT_EQ(update::manifest_url("http://127.0.0.1:9"), "http://127.0.0.1:9/releases/latest.json");
  // A blank base address gives no address at all, not one that begins with the slash.
  EXPECT_EQ(update::manifest_url(" "), "");
}

TEST(UpdateLog, LineIsLocalTimeVersionTagAndMessage) {
  const std::string line = update::format_update_log_line(std::chrono::system_clock::now(), "Proba 1/3...");
  // regex_match must cover the whole line, so the closing newline is part of what is checked.
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \| version \| Proba 1/3\.\.\.\n)")))
      << line;
}

}  // namespace
