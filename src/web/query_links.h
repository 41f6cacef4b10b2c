// Links back to the current page with some query parameters changed, as pages and paging
// controls need them.
#pragma once
#include <map>
#include <string>

namespace web {

using QueryParams = std::multimap<std::string, std::string>;

std::string url_encode(const std::string& text);

// path?query with every parameter of query kept except the names in `set`, which get the
// given values (an empty value removes the parameter).
std::string link_with(const std::string& path, const QueryParams& query, const std::map<std::string, std::string>& set);

}  // namespace web
