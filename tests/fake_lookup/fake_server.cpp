/*
 * Each fake runs its own listener thread, and its handlers pass requests to take_canned, which
 * logs them and may hand back a queued answer. The mutex guards the queue and the log, because
 * tests script and read while server threads handle requests. Routes are registered before start,
 * which returns once the server is running.
 */
#include "fake_server.h"

#include <algorithm>
#include <stdexcept>

namespace fake_lookup {

FakeServer::~FakeServer() {
  // Stopping ends listen_after_bind, so the join can finish; the thread is not joinable if start
  // never ran or threw.
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void FakeServer::start(int port) {
  if (port == 0) {
    port_ = server_.bind_to_any_port("127.0.0.1");
  } else if (server_.bind_to_port("127.0.0.1", port)) {
    port_ = port;
  }
  // A failed fixed bind leaves port_ at 0 and a failed free-port bind gives a negative number.
  if (port_ <= 0) throw std::runtime_error("fake registry: cannot listen on 127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FakeServer::script(CannedAnswer answer) {
  std::lock_guard lock(mutex_);
  canned_.push_back(std::move(answer));
}

std::vector<LoggedRequest> FakeServer::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::optional<CannedAnswer> FakeServer::take_canned(const httplib::Request& req) {
  std::optional<CannedAnswer> answer;
  {
    std::lock_guard lock(mutex_);
    LoggedRequest logged{req.method, req.target, {}, req.body};
    for (const auto& [name, value] : req.headers) {
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      logged.headers[lower] = value;
    }
    log_.push_back(std::move(logged));
    if (!canned_.empty()) {
      answer = std::move(canned_.front());
      canned_.pop_front();
    }
  }
  // Slept outside the lock, so a slow answer does not hold up other requests.
  if (answer && answer->delay.count() > 0) std::this_thread::sleep_for(answer->delay);
  return answer;
}

void send_canned(httplib::Response& res, const CannedAnswer& answer) {
  res.status = answer.status;
  res.set_content(answer.body, answer.content_type);
}

}  // namespace fake_lookup
