// Replacing what is not UTF-8: valid text unchanged, one U+FFFD per maximal ill-formed part.
#include <gtest/gtest.h>

#include "core/text.h"

namespace {

constexpr const char* R = "\xEF\xBF\xBD";  // U+FFFD

TEST(ReplaceInvalidUtf8, KeepsValidTextAndReplacesEachIllFormedPart) {
  struct Case {
    std::string in, out;
  };
  const std::string r = R;
  const Case cases[] = {
      {"", ""},
      {"Zażółć gęślą jaźń", "Zażółć gęślą jaźń"},
      {"\xF0\x9F\x98\x80 \xE2\x82\xAC", "\xF0\x9F\x98\x80 \xE2\x82\xAC"},  // 4- and 3-byte characters
      {"a\xFF" "b", "a" + r + "b"},
      {"Firma \xB3\xF3\xDC" "d\xBC", "Firma " + r + r + r + "d" + r},  // Windows-1250 bytes
      {"koniec \xC3", "koniec " + r},                                   // cut short at the end
      {"\xE2\x82x", r + "x"},                                             // one part, one replacement
      {"\xC0\xAF", r + r},                                                // overlong
      {"\xED\xA0\x80", r + r + r},                                        // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},                                // above U+10FFFF
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(core::replace_invalid_utf8(c.in), c.out) << c.in;
}

}  // namespace
