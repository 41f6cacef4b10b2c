#include "core/text.h"

#include <gtest/gtest.h>

namespace {

TEST(WholeNumber, AcceptsASignedRunOfDigitsOnly) {
  struct Case { const char* text; std::optional<long long> value; };
  const Case cases[] = {
      {"15", 15}, {"+7", 7}, {"-3", -3}, {"0", 0}, {"007", 7},
      {"", std::nullopt}, {"+", std::nullopt}, {"1.5", std::nullopt}, {"15s", std::nullopt},
      {" 15", std::nullopt}, {"abc", std::nullopt}, {"99999999999999999999", std::nullopt}, {"+-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(core::parse_whole_number(c.text), c.value) << c.text;
}

}  // namespace
