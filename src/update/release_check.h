// The release check: the manifest /releases/latest.json of the release server named by
// KSEF_UPDATE_URL, and whether it announces a version newer than APP_VERSION.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace update {

inline constexpr const char* MANIFEST_PATH = "/releases/latest.json";
inline constexpr long MANIFEST_TIMEOUT_SECONDS = 5;

// Either has_update false alone, or true with the manifest's values (sha256 trimmed and
// lower-cased, changelog empty when absent).
struct UpdateInfo {
  bool has_update = false;
  std::string current_version;
  std::string latest_version;
  std::string download_url;
  std::string sha256;
  std::string changelog;
};

// Never fails: any problem gives has_update false and a line in the update log. Without a
// release server set it returns at once without any request.
UpdateInfo check_for_updates();

// The manifest's address under a base address ("" when no base is set).
std::string manifest_url(const std::string& base_url);

// The update information a manifest's text gives; throws UpdateError when the text is not a
// JSON object or names no latest_version.
UpdateInfo read_manifest(const std::string& text);

}  // namespace update
