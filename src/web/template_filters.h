// Regular-expression helpers offered to the page templates (and to view-model code).
#pragma once
#include <string>
#include <vector>

namespace web {

// Group 1 of the first match of pattern in text; empty text when there is no match or the
// pattern is invalid.
std::string regex_search(const std::string& text, const std::string& pattern);

// Every non-overlapping match, left to right: with one capturing group that group's text,
// with several the texts of all groups, with none the whole match.
std::vector<std::vector<std::string>> regex_findall(const std::string& text, const std::string& pattern);

}  // namespace web
