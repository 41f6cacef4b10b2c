// Release versions: numeric parts, missing parts as zeros, a leading v, pre-releases before
// their release, and plain text for what is no version.
#include <gtest/gtest.h>

#include "update/version.h"

namespace {

TEST(ReleaseVersion, ComparesWithTheProgramsOwnVersion) {
  EXPECT_STREQ(update::APP_VERSION, "1.0.55");
  const struct {
    const char* version;
    bool newer;
  } cases[] = {
      {"1.0.55", false},    {"1.0.55.0", false},  {"1.0.54", false},   {"0.9.99", false},
      {"1.0.56", true},     {"1.0.100", true},    {"1.1", true},       {"2", true},
      {"v1.0.56", true},    {"V1.0.55", false},   {" 1.0.56 ", true},  {"1.0.56rc1", true},
      {"1.0.55rc1", false}, {"1.0.55.1a1", true}, {"1.0.56-b2", true}, {"1.0.055", false},
      {"1.0.56.dev", true},  // not a release version: compared as text, "1.0.56.dev" > "1.0.55"
      {"abc", true},        {"", false},          {"1.0.0-beta", false},
  };
  for (const auto& c : cases) EXPECT_EQ(update::is_newer_version(c.version), c.newer) << c.version;
}

TEST(ReleaseVersion, OrdersPreReleasesBeforeTheirRelease) {
  EXPECT_LT(update::compare_versions("2.0a1", "2.0a2"), 0);
  EXPECT_LT(update::compare_versions("2.0a9", "2.0b1"), 0);
  EXPECT_LT(update::compare_versions("2.0b3", "2.0rc1"), 0);
  EXPECT_LT(update::compare_versions("2.0rc1", "2.0"), 0);
  EXPECT_EQ(update::compare_versions("2.0", "v2.0.0"), 0);
  EXPECT_GT(update::compare_versions("1.10", "1.9"), 0);
}

}  // namespace
