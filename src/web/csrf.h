// CSRF tokens: a random token per purpose kept in the session, handed to the page and sent
// back in a header or form field that must match it exactly (compared in constant time).
#pragma once
#include <string>

#include <httplib.h>

#include "web/session.h"

namespace web {

constexpr const char* INVOICE_TEMPLATES_CSRF = "invoice_templates_csrf";
constexpr const char* DRAFTS_CSRF = "drafts_csrf";
constexpr const char* CLEAR_DB_CSRF = "clear_db_csrf";
constexpr const char* SHUTDOWN_CSRF = "shutdown_csrf";

// 32 random bytes, URL-safe Base64 without padding (43 characters).
std::string make_csrf_token();
// Constant-time equality of two tokens; an empty side never matches.
bool tokens_match(const std::string& expected, const std::string& given);

// The session's token under key, made first when missing or empty.
std::string ensure_csrf_token(Session& session, const std::string& key);
// Replaces the token under key with a new one and returns it (per-form keys).
std::string rotate_csrf_token(Session& session, const std::string& key);

// The request's token: header X-CSRF-Token trimmed, else form field csrf_token trimmed.
std::string request_csrf_token(const httplib::Request& req);
// True when the session holds a non-empty token under key equal to the request's token.
bool is_csrf_valid(Session& session, const std::string& key, const httplib::Request& req);
// The same with form field csrf_token only (the header is not looked at).
bool is_form_csrf_valid(Session& session, const std::string& key, const httplib::Request& req);

std::string _ensure_invoice_templates_csrf_token();
std::string _ensure_drafts_csrf_token();
std::string _ensure_clear_db_csrf_token();
std::string _ensure_shutdown_csrf_token();
bool _is_invoice_templates_csrf_valid(const httplib::Request& req);
bool _is_drafts_csrf_valid(const httplib::Request& req);
bool _is_shutdown_csrf_valid(const httplib::Request& req);
bool _is_clear_db_csrf_valid(const httplib::Request& req);

// Runs before every request: the three stable tokens every page may use.
void ensure_stable_csrf_tokens(Session& session);

}  // namespace web
