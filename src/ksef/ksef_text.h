// Small text helpers of the KSeF client.
#pragma once
#include <string>
#include <string_view>

namespace ksef {

std::string trim(std::string_view text);

// Percent-encodes everything but unreserved characters, so a value stays one path segment.
std::string url_path_segment(std::string_view value);

}  // namespace ksef
