// The verified download of an installation package: streamed to "<name>.part" in the updates
// folder and hashed on the way, and renamed to its name only when its SHA-256 digest is the one
// the manifest announced, so a half-written or foreign file never takes a package's place.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace update {

inline constexpr int UPDATE_DOWNLOAD_RETRIES = 3;
inline constexpr size_t DOWNLOAD_CHUNK = 1048576;

// TAVIR-KSEF-updates in the system's temporary folder.
std::filesystem::path updates_folder();

// Downloads the package at `url` into `folder` (default: the updates folder, created when
// missing), trying up to three times, and returns the path of the verified file. Throws
// UpdateError with the message the user sees. Downloads run one at a time in the process.
std::filesystem::path download_update_and_verify_sha256(const std::string& url, const std::string& expected_sha256,
                                                        const std::optional<std::filesystem::path>& folder = std::nullopt);

}  // namespace update
