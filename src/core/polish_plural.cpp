/*
 * Picks the noun form from the last one or two digits of the count, after dropping its sign.
 */
#include "core/polish_plural.h"

namespace core {

const char* polish_plural(long long count, const char* one, const char* few, const char* many) {
  const long long n = count < 0 ? -count : count;
  if (n == 1) return one;
  const long long last = n % 10, last_two = n % 100;
  // 22 ends in 2 and takes `few`; 12 also ends in 2, but its last two digits send it to `many`, as
  // 0 and 21 go.
  return last >= 2 && last <= 4 && (last_two < 12 || last_two > 14) ? few : many;
}

std::string count_with_noun(long long count, const char* one, const char* few, const char* many) {
  return std::to_string(count) + " " + polish_plural(count, one, few, many);
}

}  // namespace core
