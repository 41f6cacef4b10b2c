/*
 * Keeps a KSeF login as five text values in the session and turns them into a token manager on
 * request. Storing, reading and forgetting share the same keys, so a new key must be added to each
 * of them and to the listener's removal list. The manager works on its own copy of the login and
 * reports renewals through a listener, which writes them back to the session.
 */
#include "web/ksef_login.h"

namespace web {
namespace {

constexpr const char* ACCESS_TOKEN = KSEF_ACCESS_TOKEN_KEY;
constexpr const char* ACCESS_VALID_UNTIL = "access_token_valid_until";
constexpr const char* REFRESH_TOKEN = "refresh_token";
constexpr const char* REFRESH_VALID_UNTIL = "refresh_token_valid_until";
constexpr const char* NIP = KSEF_NIP_KEY;

}  // namespace

bool has_ksef_login(const Session& session) { return !session.get(ACCESS_TOKEN).empty() && !session.get(NIP).empty(); }

void store_ksef_login(Session& session, const std::string& nip, const ksef::KsefLogin& login) {
  session.set(ACCESS_TOKEN, login.access_token);
  session.set(ACCESS_VALID_UNTIL, login.access_valid_until);
  session.set(REFRESH_TOKEN, login.refresh_token);
  session.set(REFRESH_VALID_UNTIL, login.refresh_valid_until);
  session.set(NIP, nip);
}

std::optional<ksef::KsefLogin> session_ksef_login(const Session& session) {
  std::string access = session.get(ACCESS_TOKEN);
  if (access.empty()) return std::nullopt;
  // Filled by position, so the order must follow the fields of KsefLogin.
  return ksef::KsefLogin{access, session.get(ACCESS_VALID_UNTIL), session.get(REFRESH_TOKEN), session.get(REFRESH_VALID_UNTIL)};
}

void forget_ksef_login(Session& session) {
  for (const char* key : {ACCESS_TOKEN, ACCESS_VALID_UNTIL, REFRESH_TOKEN, REFRESH_VALID_UNTIL, NIP}) session.remove(key);
}

std::shared_ptr<ksef::KsefTokens> session_tokens(const std::shared_ptr<Session>& session, const std::string& api_url,
                                                 core::Clock& clock) {
  auto login = session_ksef_login(*session);
  if (!login) return nullptr;
  // The login is told apart by its refresh token (its access token changes with every renewal).
  const std::string refresh = login->refresh_token;
  // Held weakly, so a manager that outlives the session doesn't keep it alive; a later renewal is
  // then dropped.
  std::weak_ptr<Session> holder = session;
  auto listener = [holder, refresh](const std::optional<ksef::KsefLogin>& renewed) {
    auto kept = holder.lock();
    if (!kept || refresh.empty()) return;
    if (renewed) {
      // Only the access pair changes, so the refresh token still matches at the next renewal. If
      // the session has moved from login R1 to R2, R1's manager changes nothing.
      kept->change_if(REFRESH_TOKEN, refresh, {{ACCESS_TOKEN, renewed->access_token}, {ACCESS_VALID_UNTIL, renewed->access_valid_until}});
    } else {
      kept->change_if(REFRESH_TOKEN, refresh, {{ACCESS_TOKEN, std::nullopt}, {ACCESS_VALID_UNTIL, std::nullopt},
                                               {REFRESH_TOKEN, std::nullopt}, {REFRESH_VALID_UNTIL, std::nullopt},
                                               {NIP, std::nullopt}});
    }
  };
  return std::make_shared<ksef::KsefTokens>(api_url, *login, clock, listener);
}

}  // namespace web
