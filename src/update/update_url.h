// What the update client accepts as an address, read with libcurl's own URL parser so that the
// check and the request see the same host and path.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace update {

inline constexpr const char* DEFAULT_PACKAGE_NAME = "TAVIR-KSEF-Setup.msi";

// The digest is only as trustworthy as the channel it came through: https everywhere, plain
// http only to this computer (127.0.0.1 or localhost), which the tests use.
bool is_allowed_update_url(std::string_view url);

// The message for an address that is_allowed_update_url refuses.
std::string insecure_url_message(std::string_view what);

// The last segment of the URL's path as written (not percent-decoded); empty for a path
// without one; nothing when the text is not a URL.
std::optional<std::string> last_path_segment(std::string_view url);

// The name the package is stored under: the last path segment when it is made of ASCII
// letters, digits, ".", "-" and "_", ends in ".msi" (letter case ignored) and is no Windows
// device name; DEFAULT_PACKAGE_NAME for any other segment ending in ".msi" and for an empty
// path. Nothing when the segment does not end in ".msi" (not an installer package).
std::optional<std::string> package_file_name(std::string_view url);

// The file name ends in ".msi", letter case ignored.
bool has_msi_extension(std::string_view name);

}  // namespace update
