// Case folding of UTF-8 text for the filters and sort orders of the reports: ASCII and the
// Latin letters of Polish and its neighbours (Latin-1 and Latin Extended-A).
#pragma once
#include <string>
#include <string_view>

namespace reports {

std::string lower_utf8(std::string_view text);
bool contains(std::string_view haystack, std::string_view needle);

}  // namespace reports
