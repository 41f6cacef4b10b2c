// Small text helpers shared by the core units.
#pragma once
#include <string>
#include <string_view>

namespace core {

// The text without surrounding white space (space, tab, CR, LF, FF, VT).
std::string trim(std::string_view text);

}  // namespace core
