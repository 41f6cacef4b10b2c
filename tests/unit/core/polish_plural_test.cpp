/*
 * Checks the Polish noun forms: one for exactly 1, one for counts ending in 2 to 4 except 12 to
 * 14, one for the rest.
 */
#include "core/polish_plural.h"

#include <gtest/gtest.h>

namespace {

TEST(PolishPlural, FormsFollowTheLastDigitsOfTheCount) {
  const std::pair<long long, const char*> cases[] = {
      {0, "0 stron"},   {1, "1 stronę"},  {2, "2 strony"},  {4, "4 strony"},    {5, "5 stron"},   {11, "11 stron"},
      {12, "12 stron"}, {14, "14 stron"}, {21, "21 stron"}, {22, "22 strony"},  {104, "104 strony"}, {112, "112 stron"},
  };
  for (const auto& [count, expected] : cases) EXPECT_EQ(core::count_with_noun(count, "stronę", "strony", "stron"), expected);
}

}  // namespace
