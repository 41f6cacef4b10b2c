// Small text helpers shared by the core units.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace core {

// The text without surrounding white space (space, tab, CR, LF, FF, VT).
std::string trim(std::string_view text);

// The whole number written by text (an optional sign, then digits, nothing else; the caller
// trims); nullopt for anything else or a number out of range.
std::optional<long long> parse_whole_number(std::string_view text);

// A decimal number as a user types it, with "," or "." as the decimal separator ("12,50",
// "-3.5", "7"): an optional minus, digits, and optionally one separator followed by digits,
// nothing else (the caller trims); nullopt for anything else.
std::optional<double> parse_decimal_number(std::string_view text);

// The text with every byte sequence that is not well-formed UTF-8 replaced by U+FFFD (one for
// each maximal ill-formed part, as Unicode recommends); valid text comes back unchanged.
std::string replace_invalid_utf8(std::string_view text);

}  // namespace core
