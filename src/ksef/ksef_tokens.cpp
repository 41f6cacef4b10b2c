/*
 * Keeps a KSeF login usable by renewing its access token, either ahead of expiry in access_token
 * or after a 401 in renew_after_refusal. Both go through renew, which replaces the token and its
 * expiry and tells the listener. Once lost_ is set it stays set and no further renewal is tried.
 */
#include "ksef/ksef_tokens.h"

#include <cstdio>

#include "ksef/ksef_authenticator.h"
#include "ksef/ksef_error.h"
#include "ksef/ksef_json.h"

namespace ksef {
namespace {

// Reads an optional text: a missing object, a missing key or a value of another type gives an
// empty string, where require_string would throw.
std::string text_at(const nlohmann::json& answer, const char* object, const char* key) {
  if (!answer.contains(object) || !answer[object].is_object()) return "";
  const auto& value = answer[object].value(key, nlohmann::json());
  return value.is_string() ? value.get<std::string>() : "";
}

}  // namespace

KsefLogin login_from_redemption(const nlohmann::json& answer) {
  return {require_string(answer, "accessToken.token"), text_at(answer, "accessToken", "validUntil"),
          require_string(answer, "refreshToken.token"), text_at(answer, "refreshToken", "validUntil")};
}

std::optional<std::chrono::system_clock::time_point> ksef_instant(const std::string& text) {
  int year, month, day, hour, minute, second, used = 0;
  // The %n conversion is not counted in sscanf's result, so six means that all date and time
  // fields were read; used then points just past the seconds.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &used) != 6) {
    return std::nullopt;
  }
  size_t at = static_cast<size_t>(used);
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9';) ++at;
  }
  int offset_minutes = 0;
  if (at < text.size() && text[at] == 'Z' && at + 1 == text.size()) {
    offset_minutes = 0;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int hours = 0, minutes = 0, tail = 0;
    // tail counts from the character after the sign, so "+02:00" gives 5, and anything left behind
    // it makes the text unreadable.
    if (std::sscanf(text.c_str() + at + 1, "%2d:%2d%n", &hours, &minutes, &tail) != 2 || at + 1 + tail != text.size()) {
      return std::nullopt;
    }
    offset_minutes = (text[at] == '-' ? -1 : 1) * (hours * 60 + minutes);
  } else {
    return std::nullopt;
  }
  std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                   std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  // The offset is subtracted to reach UTC: 12:00:00+02:00 gives 12 hours plus (0 - 120) minutes,
  // which is 10:00. Fractions of a second were skipped above and are lost.
  return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute - offset_minutes) +
         std::chrono::seconds(second);
}

KsefTokens::KsefTokens(std::string api_url, KsefLogin login, core::Clock& clock, Listener listener)
    : api_url_(std::move(api_url)), login_(std::move(login)), clock_(clock), listener_(std::move(listener)) {}

std::string KsefTokens::access_token() {
  auto until = ksef_instant(login_.access_valid_until);
  // An empty or unreadable expiry switches early renewal off, leaving only renew_after_refusal.
  if (!lost_ && !login_.refresh_token.empty() && until && *until - clock_.now() < RENEW_MARGIN) {
    try {
      renew();
    } catch (const KsefError&) {
      // The old token still serves its last seconds; a refused renewal has lost the login.
    }
  }
  return login_.access_token;
}

bool KsefTokens::renew_after_refusal(const std::string& refused) {
  if (lost_ || login_.refresh_token.empty()) return false;
  // Another call has already replaced the refused token, so the caller can retry without a second
  // renewal.
  if (refused != login_.access_token) return true;
  try {
    renew();
  } catch (const KsefError& e) {
    if (e.http_status == 0) throw;
  }
  return !lost_;
}

void KsefTokens::mark_lost() {
  if (lost_) return;
  // Set before the listener runs, so lost() is already true inside it, and a repeated call doesn't
  // notify again.
  lost_ = true;
  if (listener_) listener_(std::nullopt);
}

// An HTTP failure of the renewal (KSeF refused the refresh token) loses the login and is
// reported as KsefError with its status to the caller, which decides what it means for its call.
void KsefTokens::renew() {
  KsefAuthenticator authenticator(api_url_, "", "", clock_);
  authenticator.refresh_token = login_.refresh_token;
  nlohmann::json answer;
  try {
    answer = authenticator.refresh_access_token();
  } catch (const KsefError& e) {
    if (e.http_status != 0) mark_lost();
    throw;
  }
  // Reached only after a successful renewal, so a failure leaves the old token in place. The
  // refresh token is not changed.
  login_.access_token = authenticator.access_token;
  login_.access_valid_until = text_at(answer, "accessToken", "validUntil");
  if (listener_) listener_(login_);
}

}  // namespace ksef
