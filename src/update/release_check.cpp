/*
 * Asks the release server for its manifest and turns the text into an UpdateInfo.
 * check_for_updates builds the address from the settings, collects the body through ReleaseClient
 * and hands it to read_manifest. An exception from the address check, the request or the parsing
 * ends in one catch, so the caller gets the same empty answer for a failed check as for no newer
 * release.
 */
#include "update/release_check.h"

#include <algorithm>

#include "core/json_text.h"
#include "core/text.h"
#include "update/release_client.h"
#include "update/update_error.h"
#include "update/update_log.h"
#include "update/update_settings.h"
#include "update/update_url.h"
#include "update/version.h"

namespace update {
std::string manifest_url(const std::string& base_url) {
  // A base of "host/ksef//" gives "host/ksef/releases/latest.json", and a base of slashes alone
  // counts as none.
  std::string base = core::trim(base_url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base.empty() ? std::string() : base + MANIFEST_PATH;
}

UpdateInfo read_manifest(const std::string& text) {
  // With exceptions switched off, a syntax error gives a discarded value, which is not an object,
  // so the next test covers broken JSON as well.
  const nlohmann::json manifest = nlohmann::json::parse(text, nullptr, false);
  if (!manifest.is_object()) throw UpdateError("manifest nie jest obiektem JSON", "ValueError");
  UpdateInfo info;
  info.latest_version = core::trim(core::string_member(manifest, "latest_version"));
  if (info.latest_version.empty()) throw UpdateError("manifest nie podaje latest_version", "ValueError");
  info.current_version = APP_VERSION;
  info.download_url = core::trim(core::string_member(manifest, "download_url"));
  info.sha256 = core::trim(core::string_member(manifest, "sha256"));
  std::transform(info.sha256.begin(), info.sha256.end(), info.sha256.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  info.changelog = core::string_member(manifest, "changelog");
  info.has_update = is_newer_version(info.latest_version);
  return info;
}

UpdateInfo check_for_updates() {
  const std::string url = manifest_url(update_settings().base_url);
  if (url.empty()) return {};
  try {
    // fetch refuses such an address too; testing it here lets the log line name the update
    // server's address as the cause.
    if (!is_allowed_update_url(url)) throw UpdateError(insecure_url_message("Adres serwera aktualizacji"));
    std::string body;
    ReleaseClient client;
    FetchOptions options;
    options.connect_timeout_seconds = MANIFEST_TIMEOUT_SECONDS;
    options.total_timeout_seconds = MANIFEST_TIMEOUT_SECONDS;
    const FetchAnswer answer = client.fetch(url, options, {}, [&body](std::string_view piece) { body.append(piece); });
    // fetch returns HTTP errors as ordinary answers, so without this test an error page would be
    // parsed as a manifest.
    if (answer.status != 200) throw UpdateError("HTTP " + std::to_string(answer.status), "HTTPError");
    UpdateInfo info = read_manifest(body);
    return info.has_update ? info : UpdateInfo{};
  } catch (const std::exception& e) {
    append_update_log(std::string("check_for_updates error: ") + e.what());
    return {};
  }
}

}  // namespace update
