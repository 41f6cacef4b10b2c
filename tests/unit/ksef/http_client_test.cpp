// A transfer that fails below HTTP (nothing listens, the server hangs up or never answers) is
// told in Polish with the server's address: the message reaches the draft list and the pages.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "ksef/http_client.h"

namespace {

// A listening socket on 127.0.0.1; `on_client` gets each accepted connection's descriptor.
class RawServer {
 public:
  RawServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~RawServer() {
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }
  // Closed: the port stays free and nothing listens there any more.
  void close() {
    ::close(fd_);
    fd_ = -1;
  }
  // Takes one connection and hands its descriptor to `handle`, on a thread of its own.
  std::thread serve_one(std::function<void(int)> handle) {
    return std::thread([this, handle] {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client >= 0) handle(client);
    });
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

std::string failure_of(const ksef::HttpRequest& request) {
  try {
    ksef::HttpClient().perform(request);
  } catch (const ksef::KsefError& e) {
    return e.what();
  }
  return "no failure";
}

ksef::HttpRequest get(int port, int timeout_seconds = 30) {
  ksef::HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(port) + "/v2/sessions/online?x=1";
  request.timeout_seconds = timeout_seconds;
  return request;
}

TEST(HttpClientFailures, AreToldInPolishWithTheServer) {
  ksef::ksef_http_global_init();
  RawServer nobody;
  const int free_port = nobody.port();
  nobody.close();
  EXPECT_EQ(failure_of(get(free_port)), "Nie można połączyć się z serwerem 127.0.0.1:" + std::to_string(free_port) + ".");

  RawServer hangs_up;
  std::thread closing = hangs_up.serve_one([](int client) { ::close(client); });
  EXPECT_EQ(failure_of(get(hangs_up.port())),
            "Połączenie z serwerem 127.0.0.1:" + std::to_string(hangs_up.port()) + " zostało przerwane.");
  closing.join();

  RawServer silent;
  int held = -1;
  std::thread holding = silent.serve_one([&held](int client) { held = client; });
  EXPECT_EQ(failure_of(get(silent.port(), 1)),
            "Serwer 127.0.0.1:" + std::to_string(silent.port()) + " nie odpowiedział w ciągu 1 s.");
  holding.join();
  if (held >= 0) ::close(held);
}

}  // namespace
