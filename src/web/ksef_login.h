// The KSeF login as the browser session keeps it, on the server only (never in a page, a
// cookie or a file): the access token, the refresh token that renews it and their validity,
// beside the login's NIP `ksef_nip`.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "ksef/ksef_tokens.h"
#include "web/session.h"

namespace web {

// The session keys of the access token and of the login's NIP.
inline constexpr const char* KSEF_ACCESS_TOKEN_KEY = "access_token";
inline constexpr const char* KSEF_NIP_KEY = "ksef_nip";

// True when the session holds a KSeF login: both the access token and the NIP it was made for.
bool has_ksef_login(const Session& session);

void store_ksef_login(Session& session, const std::string& nip, const ksef::KsefLogin& login);

// The session's login; nothing without an access token.
std::optional<ksef::KsefLogin> session_ksef_login(const Session& session);

// Forgets the login (KSeF refused it), so that the page offers the login again.
void forget_ksef_login(Session& session);

// The tokens of the session's login for one manager: each renewal goes back into the session and
// a login that can't be renewed is forgotten there, as long as the session still holds that
// login (not after a logout or a new login). Nothing without a login.
std::shared_ptr<ksef::KsefTokens> session_tokens(const std::shared_ptr<Session>& session, const std::string& api_url,
                                                 core::Clock& clock);

}  // namespace web
