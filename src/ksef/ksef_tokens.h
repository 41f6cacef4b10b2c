// The tokens of one KSeF login: the short-lived access token sent with every call and the
// refresh token (valid up to seven days) that renews it at POST /auth/token/refresh, shortly
// before it expires and once after KSeF refused it. Held in memory only; whoever keeps the
// login (the browser session) hears of every renewal and of a login that can't be renewed.
#pragma once
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/clock.h"

namespace ksef {

struct KsefLogin {
  std::string access_token;
  std::string access_valid_until;  // KSeF's validUntil (ISO-8601); empty when unknown
  std::string refresh_token;       // empty: the access token can't be renewed
  std::string refresh_valid_until;
};

// The login of a redemption answer {accessToken: {token, validUntil}, refreshToken: {...}};
// throws KsefError naming a missing token.
KsefLogin login_from_redemption(const nlohmann::json& answer);

// The instant of a KSeF date-time "YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM)"; nothing when it
// can't be read or names no offset.
std::optional<std::chrono::system_clock::time_point> ksef_instant(const std::string& text);

// An access token is renewed when it has less than this left.
inline constexpr std::chrono::seconds RENEW_MARGIN{60};

class KsefTokens {
 public:
  // Called with the renewed login, or with nothing once the login is lost (a renewal failed or
  // KSeF refused the renewed token as well).
  using Listener = std::function<void(const std::optional<KsefLogin>& renewed)>;

  KsefTokens(std::string api_url, KsefLogin login, core::Clock& clock = core::system_clock(), Listener listener = {});

  // The token for the next call, renewed first when it expires within RENEW_MARGIN. A failed
  // renewal keeps the old token for its last seconds (one that KSeF refused loses the login).
  std::string access_token();
  // KSeF answered 401 to `refused`: renews once, unless that token was already replaced; true
  // when there is a new token to retry with. A renewal that KSeF refuses loses the login;
  // network errors propagate.
  bool renew_after_refusal(const std::string& refused);
  // KSeF refused the renewed token too.
  void mark_lost();
  bool lost() const { return lost_; }
  const KsefLogin& login() const { return login_; }

 private:
  void renew();

  std::string api_url_;
  KsefLogin login_;
  core::Clock& clock_;
  Listener listener_;
  bool lost_ = false;
};

}  // namespace ksef
