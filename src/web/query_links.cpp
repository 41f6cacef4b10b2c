/*
 * Builds a link's query from the current parameters that are not overridden, then the non-empty
 * overrides, percent-encoding each name and value.
 */
#include "web/query_links.h"

#include <cctype>

namespace web {

std::string url_encode(const std::string& text) {
  static const char* HEX = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // A space, 0x20, gives the digits 2 and 0, so %20.
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

std::string link_with(const std::string& path, const QueryParams& query, const std::map<std::string, std::string>& set) {
  std::string q;
  auto add = [&q](const std::string& k, const std::string& v) {
    q += (q.empty() ? "?" : "&") + url_encode(k) + "=" + url_encode(v);
  };
  // With query page=2, q=a and set page=3 the link ends in ?q=a&page=3.
  for (const auto& [k, v] : query) {
    if (!set.count(k)) add(k, v);
  }
  for (const auto& [k, v] : set) {
    if (!v.empty()) add(k, v);
  }
  return path + q;
}

}  // namespace web
