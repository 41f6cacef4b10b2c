// The Polish noun form that goes with a count: "1 stronę", "3 strony", "5 stron", "22 strony".
#pragma once
#include <string>

namespace core {

// `one` for 1, `few` for counts ending in 2-4 (but not 12-14), `many` for the rest.
const char* polish_plural(long long count, const char* one, const char* few, const char* many);

// The count and its form: "3 strony".
std::string count_with_noun(long long count, const char* one, const char* few, const char* many);

}  // namespace core
