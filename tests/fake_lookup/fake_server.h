// What the fake registries share: a cpp-httplib server on 127.0.0.1 on a thread of its own, a
// queue of canned answers given instead of the normal ones, and a log of the requests.
#pragma once
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace fake_lookup {

// An answer given as it stands (bodies that are not XML or JSON, huge bodies, slow answers).
struct CannedAnswer {
  int status = 200;
  std::string body;
  std::string content_type = "text/plain";
  std::chrono::milliseconds delay{0};  // waited before answering
};

struct LoggedRequest {
  std::string method;
  std::string target;  // path and query string as sent
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class FakeServer {
 public:
  virtual ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Answers the next request with `answer` (queued, one per request).
  void script(CannedAnswer answer);
  std::vector<LoggedRequest> requests() const;

 protected:
  FakeServer() = default;
  // Binds to 127.0.0.1:port (0: a free port) and serves; derived classes register routes first.
  void start(int port);
  // Logs the request and gives the next canned answer, if any (after its delay).
  std::optional<CannedAnswer> take_canned(const httplib::Request& req);

  httplib::Server server_;
  mutable std::mutex mutex_;

 private:
  std::deque<CannedAnswer> canned_;
  std::vector<LoggedRequest> log_;
  std::thread thread_;
  int port_ = 0;
};

// Sends a canned answer.
void send_canned(httplib::Response& res, const CannedAnswer& answer);

}  // namespace fake_lookup
