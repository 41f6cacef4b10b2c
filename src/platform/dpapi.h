// The Windows Data Protection API for the current user account (CryptProtectData and
// CryptUnprotectData, no entropy, no prompt). Elsewhere both calls refuse.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// The opaque blob that only the same Windows account can unprotect. Throws
// std::runtime_error: "DPAPI niedostępne na tej platformie" off Windows,
// "CryptProtectData failed: {code}" when the call fails.
std::string dpapi_encrypt(std::string_view secret);

// The secret back from a blob; "CryptUnprotectData failed: {code}" when the call fails
// (another account or computer, a damaged blob).
std::string dpapi_decrypt(std::string_view blob);

}  // namespace platform
