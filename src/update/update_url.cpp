/*
 * Judges addresses and derives a local file name from them. url_part parses the text with libcurl
 * and returns one part; is_allowed_update_url reads scheme and host through it, and
 * last_path_segment the path. package_file_name then takes the segment over only if it is plain
 * enough to be a file name, and otherwise falls back to the default or refuses.
 */
#include "update/update_url.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "core/free_with.h"

namespace update {
namespace {

using UrlPtr = std::unique_ptr<CURLU, core::FreeWith<curl_url_cleanup>>;

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// One part of the URL as libcurl reads it (not decoded); nothing when it is not a URL.
std::optional<std::string> url_part(std::string_view url, CURLUPart which) {
  UrlPtr handle(curl_url());
  if (!handle) return std::nullopt;
  const std::string text(url);
  // Spaces, line breaks and backslashes are refused before parsing, so no answer depends on how a
  // parser would treat them.
  if (text.find_first_of(" \t\r\n\\") != std::string::npos) return std::nullopt;
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* value = nullptr;
  const CURLUcode code = curl_url_get(handle.get(), which, &value, 0);
  // Takes ownership before the returns below, so the string libcurl allocated is freed on each
  // path.
  std::unique_ptr<char, core::FreeWith<curl_free>> owned(value);
  if (code == CURLUE_NO_HOST || code == CURLUE_NO_SCHEME) return std::string();
  if (code != CURLUE_OK || !value) return std::nullopt;
  return std::string(value);
}

// Windows reserves these names whatever extension follows: "nul.msi" and "COM1.msi" match, while
// "com10.msi" does not, its base being five characters long.
bool is_device_name(std::string_view name) {
  const std::string base = lower(name.substr(0, name.find('.')));
  if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
  return base.size() == 4 && (base.rfind("com", 0) == 0 || base.rfind("lpt", 0) == 0) && std::isdigit(static_cast<unsigned char>(base[3]));
}

bool is_plain_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    // The bound of 0x80 keeps letters of the current locale out, as isalnum alone might accept
    // them.
    return (c < 0x80 && std::isalnum(c)) || c == '.' || c == '-' || c == '_';
  });
}

}  // namespace

bool is_allowed_update_url(std::string_view url) {
  const auto scheme = url_part(url, CURLUPART_SCHEME);
  const auto host = url_part(url, CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return false;
  const std::string s = lower(*scheme), h = lower(*host);
  if (s == "https") return true;
  // The whole host is compared, so "localhost.example" does not pass as this computer.
  return s == "http" && (h == "127.0.0.1" || h == "localhost");
}

std::string insecure_url_message(std::string_view what) {
  return std::string(what) + " musi uzywac https (http tylko dla 127.0.0.1 i localhost).";
}

std::optional<std::string> last_path_segment(std::string_view url) {
  auto path = url_part(url, CURLUPART_PATH);
  if (!path) return std::nullopt;
  // "/files/a.msi" gives "a.msi" and "/files/" gives an empty string. A query is not part of the
  // path, so it never reaches the name.
  return path->substr(path->rfind('/') == std::string::npos ? 0 : path->rfind('/') + 1);
}

// The length is tested first, because size() - 4 would wrap around for a shorter name and substr
// would throw.
bool has_msi_extension(std::string_view name) { return name.size() >= 4 && lower(name.substr(name.size() - 4)) == ".msi"; }

std::optional<std::string> package_file_name(std::string_view url) {
  auto segment = last_path_segment(url);
  if (!segment) return std::nullopt;
  // Comes before the extension test, which an empty segment would fail.
  if (segment->empty()) return std::string(DEFAULT_PACKAGE_NAME);
  if (!has_msi_extension(*segment)) return std::nullopt;
  // "Setup%201.msi" is an installer but contains "%", so it is stored under the default name;
  // "setup.exe" was already refused above.
  if (!is_plain_name(*segment) || is_device_name(*segment)) return std::string(DEFAULT_PACKAGE_NAME);
  return segment;
}

}  // namespace update
