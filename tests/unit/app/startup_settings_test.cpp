// Start-up settings from the environment and the production check.
#include <gtest/gtest.h>

#include "app/startup_settings.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ScopedEnv;

// A null pointer stands for an unset variable and "" for one that is set but empty.
struct EnvCase {
  const char* production_mode;
  const char* env;
  bool production;
};

TEST(StartupSettings, ProductionModeFromEitherSwitch) {
  // Case and surrounding spaces are ignored, and unknown words count as off. The row "off" with
  // "Production" shows that either switch is enough: turning one off does not cancel the other.
  const EnvCase cases[] = {
      {nullptr, nullptr, false},       {" TRUE ", nullptr, true}, {"on", nullptr, true},
      {"yes", nullptr, true},          {"1", nullptr, true},      {"0", nullptr, false},
      {"maybe", nullptr, false},       {"", nullptr, false},      {"off", "Production", true},
      {nullptr, " prod ", true},       {nullptr, "staging", false},
  };
  for (const auto& c : cases) {
    // Both variables are set or unset for each row, so values from the machine running the tests
    // cannot change the result.
    ScopedEnv a("KSEF_PRODUCTION_MODE", c.production_mode);
    ScopedEnv b("KSEF_ENV", c.env);
    EXPECT_EQ(app::_is_production_mode(), c.production)
        << (c.production_mode ? c.production_mode : "(unset)") << " / " << (c.env ? c.env : "(unset)");
  }
}

TEST(StartupSettings, ProductionProblemsInOrder) {
  app::StartupSettings s;
  s.production = true;
  s.debug = true;
  auto problems = app::production_problems(s);
  // ASSERT guards the indexing below.
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], "Brak KSEF_SECRET_KEY/SECRET_KEY w trybie produkcyjnym.");
  EXPECT_EQ(problems[1], "KSEF_DEBUG musi byc wylaczone (0) w produkcji.");

  s.secret_key = "x";
  s.debug = false;
  EXPECT_TRUE(app::production_problems(s).empty());
  // The same bad values are no problem outside production.
  s.production = false;
  s.secret_key.clear();
  s.debug = true;
  EXPECT_TRUE(app::production_problems(s).empty());
}

TEST(StartupSettings, ReadsDefaultsAndRejectsABadPort) {
  ScopedEnv host("KSEF_HOST", nullptr);
  ScopedEnv debug("KSEF_DEBUG", nullptr);
  // The padding must be gone when the secret is read back.
  ScopedEnv secret("KSEF_SECRET_KEY", "  s3cret  ");
  {
    // The inner block ends the life of this override, so the variable is restored before the loop
    // sets its own values.
    ScopedEnv port("KSEF_PORT", nullptr);
    auto s = app::read_startup_settings();
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_EQ(s.port, 5050);
    EXPECT_FALSE(s.debug);
    EXPECT_EQ(s.secret_key, "s3cret");
  }
  // The whole text must be a port number: "50x" is not read as 50, and 99999 is above 65535. An
  // empty value is an error here, whereas an unset one gives the default 5050.
  for (const char* bad : {"abc", "50x", "", "99999", "-1", "5050.0"}) {
    ScopedEnv port("KSEF_PORT", bad);
    EXPECT_THROW(app::read_startup_settings(), app::SettingsError) << bad;
  }
  // Spaces around a good number are accepted.
  ScopedEnv port("KSEF_PORT", " 8080 ");
  EXPECT_EQ(app::read_startup_settings().port, 8080);
}

TEST(StartupSettings, SecondSecretVariableOnlyWhenTheFirstIsEmpty) {
  ScopedEnv port("KSEF_PORT", nullptr);
  ScopedEnv fallback("SECRET_KEY", "from-second");
  {
    // Spaces alone count as empty after trimming, so the second variable is used.
    ScopedEnv first("KSEF_SECRET_KEY", "   ");
    EXPECT_EQ(app::read_startup_settings().secret_key, "from-second");
  }
  ScopedEnv first("KSEF_SECRET_KEY", "from-first");
  EXPECT_EQ(app::read_startup_settings().secret_key, "from-first");
}

}  // namespace
