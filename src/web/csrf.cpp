/*
 * Makes the session's random tokens and checks what a request sends back against them. Pages get a
 * token through the ensure or rotate functions; a later request is checked against the stored one,
 * and checking never creates a token. The wrappers with a leading underscore tie a fixed key to
 * current_session(), so they need a session bound first.
 */
#include "web/csrf.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "core/base64.h"
#include "web/form.h"

namespace web {

std::string make_csrf_token() {
  unsigned char bytes[32];
  // When the generator fails, the exception keeps unfilled bytes from being handed out as a token.
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("RAND_bytes failed");
  return core::base64url_encode(std::string_view(reinterpret_cast<char*>(bytes), sizeof bytes), false);
}

bool tokens_match(const std::string& expected, const std::string& given) {
  // CRYPTO_memcmp reads the same number of bytes from both sides, so the sizes must be equal. The
  // empty check makes a session without a token refuse a request that sends none.
  if (expected.empty() || given.empty() || expected.size() != given.size()) return false;
  return CRYPTO_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

std::string ensure_csrf_token(Session& session, const std::string& key) {
  std::string token = session.get(key);
  if (token.empty()) {
    token = make_csrf_token();
    session.set(key, token);
  }
  return token;
}

// A page still holding the earlier token fails its next check.
std::string rotate_csrf_token(Session& session, const std::string& key) {
  std::string token = make_csrf_token();
  session.set(key, token);
  return token;
}

std::string request_csrf_token(const httplib::Request& req) {
  std::string token = trim(req.get_header_value("X-CSRF-Token"));
  if (token.empty()) token = trim(form_value(req, "csrf_token"));
  return token;
}

bool is_csrf_valid(Session& session, const std::string& key, const httplib::Request& req) {
  return tokens_match(session.get(key), request_csrf_token(req));
}

bool is_form_csrf_valid(Session& session, const std::string& key, const httplib::Request& req) {
  return tokens_match(session.get(key), trim(form_value(req, "csrf_token")));
}

std::string _ensure_invoice_templates_csrf_token() { return ensure_csrf_token(current_session(), INVOICE_TEMPLATES_CSRF); }
std::string _ensure_drafts_csrf_token() { return ensure_csrf_token(current_session(), DRAFTS_CSRF); }
std::string _ensure_clear_db_csrf_token() { return ensure_csrf_token(current_session(), CLEAR_DB_CSRF); }
std::string _ensure_shutdown_csrf_token() { return ensure_csrf_token(current_session(), SHUTDOWN_CSRF); }

bool _is_invoice_templates_csrf_valid(const httplib::Request& req) {
  return is_csrf_valid(current_session(), INVOICE_TEMPLATES_CSRF, req);
}
bool _is_drafts_csrf_valid(const httplib::Request& req) { return is_csrf_valid(current_session(), DRAFTS_CSRF, req); }
bool _is_shutdown_csrf_valid(const httplib::Request& req) { return is_csrf_valid(current_session(), SHUTDOWN_CSRF, req); }
bool _is_clear_db_csrf_valid(const httplib::Request& req) {
  return is_form_csrf_valid(current_session(), CLEAR_DB_CSRF, req);
}

// Tokens already present are kept, so pages open in other tabs stay valid. The drafts key is not
// among these; it is made on the first call that ensures it.
void ensure_stable_csrf_tokens(Session& session) {
  ensure_csrf_token(session, INVOICE_TEMPLATES_CSRF);
  ensure_csrf_token(session, CLEAR_DB_CSRF);
  ensure_csrf_token(session, SHUTDOWN_CSRF);
}

}  // namespace web
