// Sign-in to KSeF with a KSeF token: challenge, RSA-OAEP encryption of "token|timestampMs"
// under the Ministry's key, submission, status poll and redemption for an access token.
// Also fetches the Ministry's public-key certificates (online sessions need them).
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/clock.h"
#include "ksef/http_client.h"
#include "ksef/ksef_crypto.h"
#include "ksef/ksef_settings.h"

namespace ksef {

inline constexpr const char* USAGE_KSEF_TOKEN_ENCRYPTION = "KsefTokenEncryption";
inline constexpr const char* USAGE_SYMMETRIC_KEY_ENCRYPTION = "SymmetricKeyEncryption";

class KsefAuthenticator {
 public:
  KsefAuthenticator(std::string api_url, std::string identifier, std::string ksef_token,
                    core::Clock& clock = core::system_clock());

  // POST /auth/challenge; keeps `challenge` and `timestamp_ms`.
  nlohmann::json get_auth_challenge();
  // The public key of the first certificate whose usage holds `preferred_usage`, else of the first.
  PublicKey get_ministry_public_certificate(const std::string& preferred_usage = "");
  // Base64 of RSA-OAEP("{ksef_token}|{timestamp_ms}") under the token-encryption key.
  std::string encrypt_ksef_token();
  // POST /auth/ksef-token; keeps `auth_token` and `reference_number`.
  nlohmann::json authenticate_with_ksef_token(const std::string& encrypted_token);
  // Polls GET /auth/{referenceNumber} until status 200; returns the final status object.
  nlohmann::json check_auth_status();
  // POST /auth/token/redeem; keeps `access_token` and `refresh_token`.
  nlohmann::json redeem_access_token();
  // All of the above in order; returns the redemption answer.
  nlohmann::json full_authentication();
  // POST /auth/token/refresh with `refresh_token`; keeps the new `access_token` and returns
  // the answer ({accessToken: {token, validUntil}}).
  nlohmann::json refresh_access_token();

  std::string api_url;
  std::string identifier;
  std::string identifier_type = "Nip";
  std::optional<std::string> nip;
  std::string challenge;
  int64_t timestamp_ms = 0;
  std::string auth_token;
  std::string reference_number;
  std::string access_token;
  std::string refresh_token;

 private:
  HttpResponse call(const std::string& method, const std::string& path, const std::string& bearer,
                    const std::string& body = "");

  std::string ksef_token_;
  core::Clock& clock_;
  HttpClient http_;
};

}  // namespace ksef
