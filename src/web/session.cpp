/*
 * Keeps browser sessions in memory and ties each one to a cookie of the form id.signature.
 * SessionStore checks the signature before it looks the id up, so the map is reached only with ids
 * signed with this store's secret. Request code passes the session it found to
 * bind_current_session, and handlers on the same thread then read it through a thread-local
 * pointer. The store's mutex guards the map and the sweep time, while each Session guards its own
 * values, so work on one session doesn't hold up look-ups of others.
 */
#include "web/session.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "core/base64.h"

namespace web {
namespace {

thread_local std::shared_ptr<Session> t_current;

std::string random_id() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("RAND_bytes failed");
  return core::base64url_encode(std::string_view(reinterpret_cast<char*>(bytes), sizeof bytes), false);
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace

std::string Session::get(const std::string& key, const std::string& fallback) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

bool Session::has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return values_.count(key) > 0;
}

void Session::set(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  values_[key] = value;
}

void Session::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  values_.erase(key);
}

void Session::clear() {
  std::lock_guard lock(mutex_);
  values_.clear();
  flashes_.clear();
}

// The comparison and the writes share one lock, so of two threads expecting the same value, only
// the first succeeds if its changes replace that value. A missing key fails even when `expected`
// is empty.
bool Session::change_if(const std::string& key, const std::string& expected,
                        const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end() || it->second != expected) return false;
  for (const auto& [name, value] : changes) {
    if (value) values_[name] = *value;
    else values_.erase(name);
  }
  return true;
}

void Session::flash(const std::string& text, const std::string& category) {
  std::lock_guard lock(mutex_);
  flashes_.push_back({category.empty() ? "message" : category, text});
}

std::vector<FlashMessage> Session::take_flashes() {
  std::lock_guard lock(mutex_);
  std::vector<FlashMessage> out;
  out.swap(flashes_);
  return out;
}

SessionStore::SessionStore(std::string secret, std::chrono::seconds idle_limit)
    : secret_(std::move(secret)), idle_limit_(idle_limit), last_sweep_(std::chrono::steady_clock::now()) {}

std::string SessionStore::sign(const std::string& id) const {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
       reinterpret_cast<const unsigned char*>(id.data()), id.size(), mac, &len);
  return id + "." + core::base64url_encode(std::string_view(reinterpret_cast<char*>(mac), len), false);
}

std::shared_ptr<Session> SessionStore::find(const std::string& cookie) {
  auto now = std::chrono::steady_clock::now();
  // The base64url alphabet has no dot, so the first dot ends the id.
  size_t dot = cookie.find('.');
  if (dot == std::string::npos || dot == 0) return nullptr;
  std::string id = cookie.substr(0, dot);
  std::string expected = sign(id);
  // CRYPTO_memcmp takes the same time wherever the bytes differ, but needs equal lengths, hence
  // the size check before it.
  if (expected.size() != cookie.size() || CRYPTO_memcmp(expected.data(), cookie.data(), cookie.size()) != 0)
    return nullptr;
  std::lock_guard lock(mutex_);
  drop_idle_locked(now);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return nullptr;
  it->second.last_used = now;
  return it->second.session;
}

SessionStore::Lookup SessionStore::create() {
  auto now = std::chrono::steady_clock::now();
  std::string fresh = random_id();
  auto session = std::make_shared<Session>();
  std::lock_guard lock(mutex_);
  drop_idle_locked(now);
  sessions_[fresh] = {session, now};
  return {session, sign(fresh)};
}

SessionStore::Lookup SessionStore::find_or_create(const std::string& cookie) {
  // find has released the mutex by the time create locks it; holding it across both would
  // deadlock, as std::mutex is not recursive.
  if (auto session = find(cookie)) return {session, std::nullopt};
  return create();
}

// The caller must hold mutex_. Sweeps run at least five minutes apart, on a find or create call,
// so an entry can stay somewhat past the idle limit.
void SessionStore::drop_idle_locked(std::chrono::steady_clock::time_point now) {
  if (now - last_sweep_ < std::chrono::minutes(5)) return;
  last_sweep_ = now;
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    // erase returns the next iterator; the erased one can't be advanced.
    if (now - it->second.last_used > idle_limit_) it = sessions_.erase(it);
    else ++it;
  }
}

size_t SessionStore::size() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

Session& current_session() { return *current_session_ptr(); }

std::shared_ptr<Session> current_session_ptr() {
  // The throwaway session is in no store and stays with the thread until another is bound or it is
  // unbound.
  if (!t_current) t_current = std::make_shared<Session>();
  return t_current;
}

void bind_current_session(std::shared_ptr<Session> session) { t_current = std::move(session); }
void unbind_current_session() { t_current.reset(); }

std::string cookie_value(const std::string& header, const std::string& name) {
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string part = trim(header.substr(pos, end - pos));
    size_t eq = part.find('=');
    // Only the first equals sign splits, so "a=1; b=x=y" gives "x=y" for b.
    if (eq != std::string::npos && part.substr(0, eq) == name) return part.substr(eq + 1);
    pos = end + 1;
  }
  return "";
}

}  // namespace web
