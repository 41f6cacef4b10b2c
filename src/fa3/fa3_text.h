// Reading draft values as text for the FA(3) document: the text form of a JSON value, the
// blank test, and UTF-8 lengths, prefixes and the characters an XML document cannot carry.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace fa3 {

// A string as it is; a number as its shortest decimal text (8.0 gives "8"); true/false; null
// and absent values give empty text; arrays and objects their JSON text.
std::string text_of(const nlohmann::json& value);
std::string trim(std::string_view text);
// Not null and not empty after trimming white space.
bool is_given(const nlohmann::json& value);

std::string upper_ascii(std::string_view text);
std::string lower_ascii(std::string_view text);

// Number of code points of valid UTF-8 text (a stray byte counts as one).
size_t utf8_length(std::string_view text);
// The first `count` code points.
std::string utf8_prefix(std::string_view text, size_t count);

// The first character that an FA(3) document cannot hold: bytes that are not UTF-8 (reported as
// U+FFFD), control characters other than tab, line feed and carriage return, and the code points
// that KSeF refuses (U+007F-U+0084, U+0086-U+009F, U+FDD0-U+FDEF, U+xFFFE and U+xFFFF).
std::optional<std::uint32_t> first_forbidden_char(std::string_view text);
// "U+0007"
std::string code_point_name(std::uint32_t code_point);

}  // namespace fa3
