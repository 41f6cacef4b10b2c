// Browser sessions: a value map per browser, held in memory and found through a signed cookie.
// The pre-routing step binds the request's session to the handling thread; handlers reach it
// with current_session().
#pragma once
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace web {

struct FlashMessage {
  std::string category;
  std::string text;
};

// One browser's values. Every access takes the session's own lock.
class Session {
 public:
  std::string get(const std::string& key, const std::string& fallback = "") const;
  bool has(const std::string& key) const;
  void set(const std::string& key, const std::string& value);
  void remove(const std::string& key);
  // Empties the session, tokens and flash messages included.
  void clear();
  // Sets each value (or removes the key, for nothing) at once, only while `key` still holds
  // `expected`; tells whether it did.
  bool change_if(const std::string& key, const std::string& expected,
                 const std::vector<std::pair<std::string, std::optional<std::string>>>& changes);
  void flash(const std::string& text, const std::string& category = "message");
  // Takes every waiting flash message, in the order they were added.
  std::vector<FlashMessage> take_flashes();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> values_;
  std::vector<FlashMessage> flashes_;
};

constexpr const char* SESSION_COOKIE = "tavir_session";

// The in-memory store, keyed by session id; idle sessions are dropped after a long idle time.
// Sessions are made only for the program's owner (the browser that opened the launch
// address), so a page or another user sending requests without it adds nothing here.
class SessionStore {
 public:
  explicit SessionStore(std::string secret,
                        std::chrono::seconds idle_limit = std::chrono::hours(12));

  struct Lookup {
    std::shared_ptr<Session> session;
    // Set when a new session was made: the cookie value to send back.
    std::optional<std::string> new_cookie;
  };
  // The session of a cookie value; nullptr for a missing, foreign or badly signed cookie and
  // for a session no longer kept.
  std::shared_ptr<Session> find(const std::string& cookie_value);
  // A new, empty session and its cookie value.
  Lookup create();
  // find, else create.
  Lookup find_or_create(const std::string& cookie_value);

  // "id.signature" for a session id (exposed for tests).
  std::string sign(const std::string& id) const;
  size_t size() const;

 private:
  void drop_idle_locked(std::chrono::steady_clock::time_point now);

  struct Entry {
    std::shared_ptr<Session> session;
    std::chrono::steady_clock::time_point last_used;
  };
  std::string secret_;
  std::chrono::seconds idle_limit_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> sessions_;
  std::chrono::steady_clock::time_point last_sweep_;
};

// The session bound to the request being handled on this thread (a throwaway one outside a request).
Session& current_session();
// The same session, for work that goes on after the request (a background job).
std::shared_ptr<Session> current_session_ptr();
void bind_current_session(std::shared_ptr<Session> session);
void unbind_current_session();

// Value of one cookie from a Cookie header, or empty text.
std::string cookie_value(const std::string& cookie_header, const std::string& name);

}  // namespace web
