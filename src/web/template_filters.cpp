/*
 * Both helpers compile the pattern on each call and turn std::regex_error into a plain return, so
 * a malformed pattern gives an empty result instead of an exception.
 */
#include "web/template_filters.h"

#include <regex>

namespace web {

std::string regex_search(const std::string& text, const std::string& pattern) {
  try {
    std::regex re(pattern);
    std::smatch m;
    // The size counts the whole match too, so a pattern without a group yields empty text here.
    if (std::regex_search(text, m, re) && m.size() > 1) return m[1].str();
  } catch (const std::regex_error&) {
  }
  return "";
}

std::vector<std::vector<std::string>> regex_findall(const std::string& text, const std::string& pattern) {
  std::vector<std::vector<std::string>> out;
  try {
    std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
      const std::smatch& m = *it;
      std::vector<std::string> groups;
      if (m.size() == 1) {
        groups.push_back(m[0].str());
      } else {
        for (size_t g = 1; g < m.size(); ++g) groups.push_back(m[g].str());
      }
      out.push_back(std::move(groups));
    }
  } catch (const std::regex_error&) {
  }
  // A regex_error raised in mid-search keeps the matches gathered before it.
  return out;
}

}  // namespace web
