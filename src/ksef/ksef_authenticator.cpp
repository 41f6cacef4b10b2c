/*
 * Signs in to KSeF through a chain of calls in which each step stores in the object's fields what
 * a later step sends. The challenge and its timestamp go into the token submission, which yields a
 * temporary token and a reference number; these serve the status poll, and the temporary token is
 * then exchanged for the access and refresh tokens. full_authentication runs the chain in the
 * needed order. A failing step throws and leaves the fields of earlier steps set. The fields have
 * no lock, so calls on one object must not overlap.
 */
#include "ksef/ksef_authenticator.h"

#include <algorithm>

#include "core/base64.h"
#include "ksef/ksef_error.h"
#include "ksef/ksef_json.h"

namespace ksef {
namespace {

// The status goes into the error as a number too, beside the text with the server's whole answer.
[[noreturn]] void fail_http(const HttpResponse& response) {
  throw KsefError("Błąd HTTP " + std::to_string(response.status) + ": " + response.body,
                  static_cast<int>(response.status));
}

bool has_usage(const nlohmann::json& entry, const std::string& usage) {
  // The shape is tested before use, so an entry of another form counts as no match instead of
  // raising a JSON library exception.
  if (!entry.is_object() || !entry.contains("usage") || !entry["usage"].is_array()) return false;
  const auto& usages = entry["usage"];
  return std::any_of(usages.begin(), usages.end(),
                     [&](const nlohmann::json& u) { return u.is_string() && u.get<std::string>() == usage; });
}

}  // namespace

KsefAuthenticator::KsefAuthenticator(std::string api_url, std::string identifier, std::string ksef_token,
                                     core::Clock& clock)
    : api_url(std::move(api_url)), identifier(std::move(identifier)), ksef_token_(std::move(ksef_token)),
      clock_(clock) {
  // The member is named through this because the parameter of the same name has been moved from.
  // identifier_type still has its default here; changing it later does not touch nip.
  if (identifier_type == "Nip") nip = this->identifier;
}

// Sends one JSON request; an empty bearer or body leaves out its header. Failures below HTTP throw
// from perform, while the status is left to the calling method, as the accepted codes differ.
HttpResponse KsefAuthenticator::call(const std::string& method, const std::string& path,
                                     const std::string& bearer, const std::string& body) {
  HttpRequest request;
  request.method = method;
  request.url = api_url + path;
  request.timeout_seconds = HTTP_TIMEOUT;
  request.headers.push_back("Accept: application/json");
  if (!bearer.empty()) request.headers.push_back("Authorization: Bearer " + bearer);
  if (!body.empty()) request.headers.push_back("Content-Type: application/json");
  request.body = body;
  return http_.perform(request);
}

nlohmann::json KsefAuthenticator::get_auth_challenge() {
  HttpResponse response = call("POST", "/auth/challenge", "");
  if (response.status != 200) fail_http(response);
  nlohmann::json answer = parse_json_answer(response.body);
  challenge = require_string(answer, "challenge");
  const auto& ts = require_field(answer, "timestampMs");
  // A fractional number would be converted silently, yet the exact digits become part of the
  // encrypted text.
  if (!ts.is_number_integer()) throw KsefError("timestampMs");
  timestamp_ms = ts.get<int64_t>();
  return answer;
}

PublicKey KsefAuthenticator::get_ministry_public_certificate(const std::string& preferred_usage) {
  HttpResponse response = call("GET", "/security/public-key-certificates", "");
  if (response.status != 200) {
    throw KsefError("Nie można pobrać certyfikatu: " + std::to_string(response.status),
                    static_cast<int>(response.status));
  }
  // An empty body is treated as an empty list, so it ends in the same message as a list without
  // certificates.
  nlohmann::json list = response.body.empty() ? nlohmann::json::array() : parse_json_answer(response.body);
  if (!list.is_array() || list.empty()) throw KsefError("Brak certyfikatów w odpowiedzi");
  // Points into list, which must therefore outlive its use below. The first entry stays chosen
  // when no usage matches.
  const nlohmann::json* chosen = &list.front();
  if (!preferred_usage.empty()) {
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const nlohmann::json& entry) { return has_usage(entry, preferred_usage); });
    if (found != list.end()) chosen = &*found;
  }
  auto der = core::base64_decode(require_string(*chosen, "certificate"));
  if (!der) throw KsefError("certificate");
  return public_key_from_certificate_der(*der);
}

// With token "abc" and timestamp 1700000000000 the plain text is "abc|1700000000000".
// get_auth_challenge must have run before, since the timestamp is 0 until then. The certificates
// are fetched anew on each call.
std::string KsefAuthenticator::encrypt_ksef_token() {
  // The token is kept as the user's UTF-8 text, so its bytes go out unchanged.
  std::string plain = ksef_token_ + "|" + std::to_string(timestamp_ms);
  PublicKey key = get_ministry_public_certificate(USAGE_KSEF_TOKEN_ENCRYPTION);
  return core::base64_encode(rsa_oaep_sha256_encrypt(key.get(), plain));
}

nlohmann::json KsefAuthenticator::authenticate_with_ksef_token(const std::string& encrypted_token) {
  // The challenge must come from the same answer as the timestamp inside the encrypted token, so
  // no new challenge may be fetched between the two steps.
  nlohmann::json body = {
      {"challenge", challenge},
      {"contextIdentifier", {{"type", identifier_type}, {"value", identifier}}},
      {"encryptedToken", encrypted_token},
  };
  HttpResponse response = call("POST", "/auth/ksef-token", "", body.dump());
  // 202 means accepted but not yet finished; check_auth_status waits for the outcome.
  if (response.status != 200 && response.status != 202) fail_http(response);
  nlohmann::json answer = parse_json_answer(response.body);
  auth_token = require_string(answer, "authenticationToken.token");
  reference_number = require_string(answer, "referenceNumber");
  return answer;
}

nlohmann::json KsefAuthenticator::check_auth_status() {
  if (reference_number.empty() || auth_token.empty()) {
    throw KsefError("Brak reference number lub auth token!");
  }
  for (int round = 0; round < MAX_STATUS_CHECKS; ++round) {
    HttpResponse response = call("GET", "/auth/" + reference_number, auth_token);
    // Two codes are at play: the HTTP status says whether the question was answered, and
    // status.code in the body tells how the sign-in stands. There 200 is done, 100 means ask
    // again, and anything else ends the poll with an error.
    if (response.status != 200) fail_http(response);
    nlohmann::json answer = parse_json_answer(response.body);
    const auto& code = require_field(answer, "status.code");
    if (!code.is_number_integer()) throw KsefError("code");
    int value = code.get<int>();
    if (value == 200) return answer;
    if (value != 100) {
      const auto& status = answer["status"];
      std::string description =
          status.contains("description") && status["description"].is_string() ? status["description"].get<std::string>() : "";
      throw KsefError("Uwierzytelnianie nie powiodło się: " + description);
    }
    // No pause follows the last check, so N checks make N - 1 pauses. Waiting goes through the
    // injected clock, which lets a caller supply its own.
    if (round + 1 < MAX_STATUS_CHECKS) clock_.sleep_for(std::chrono::seconds(STATUS_CHECK_INTERVAL));
  }
  throw KsefError("Przekroczony timeout - max " + std::to_string(MAX_STATUS_CHECKS) + " prób!");
}

// The bearer here is the temporary token of the submission, not the access token, which exists
// only after this call.
nlohmann::json KsefAuthenticator::redeem_access_token() {
  if (auth_token.empty()) throw KsefError("Brak auth token!");
  HttpResponse response = call("POST", "/auth/token/redeem", auth_token);
  if (response.status != 200) fail_http(response);
  nlohmann::json answer = parse_json_answer(response.body);
  access_token = require_string(answer, "accessToken.token");
  refresh_token = require_string(answer, "refreshToken.token");
  return answer;
}

nlohmann::json KsefAuthenticator::refresh_access_token() {
  if (refresh_token.empty()) throw KsefError("Brak refresh token!");
  HttpResponse response = call("POST", "/auth/token/refresh", refresh_token);
  if (response.status != 200) fail_http(response);
  nlohmann::json answer = parse_json_answer(response.body);
  // Only the access token is replaced; the refresh token stays and serves the next refresh.
  access_token = require_string(answer, "accessToken.token");
  return answer;
}

nlohmann::json KsefAuthenticator::full_authentication() {
  get_auth_challenge();
  // The argument is evaluated first, so the certificate download and the encryption happen before
  // the submission.
  authenticate_with_ksef_token(encrypt_ksef_token());
  check_auth_status();
  return redeem_access_token();
}

}  // namespace ksef
