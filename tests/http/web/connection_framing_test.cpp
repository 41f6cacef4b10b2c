// What goes over the connection: a refused request's body is never read as a request of its
// own, every answer states its length, and requests too large or malformed are refused before
// their body is read.
#include <gtest/gtest.h>

#include "db/invoice_store.h"
#include "raw_http.h"
#include "test_server.h"
#include "web/app.h"

namespace {

using namespace std::chrono_literals;
using testsupport::RawAnswer;
using testsupport::TestServer;

constexpr const char* NUMBER = "5260001246-20250101-ABCDEF012345-01";

// The server reads a request in chunks of a few kB; the request it finds after answering
// begins wherever its reading stopped. The toggle is repeated from several offsets on and the
// body is long enough that data is still waiting after the first chunk.
std::string smuggling_body(int port, const std::string& cookie) {
  const std::string toggle = std::string("{\"ksef_number\":\"") + NUMBER + "\"}";
  const std::string inner = "POST /toggle_payment HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                            "\r\nCookie: " + cookie + "\r\nContent-Type: application/json\r\nContent-Length: " +
                            std::to_string(toggle.size()) + "\r\n\r\n" + toggle;
  std::string body;
  for (size_t offset : {1024u, 2048u, 4096u, 8192u, 16384u}) {
    body.resize(offset - 200, ' ');  // the outer request's head takes up to 200 bytes
    body += inner;
  }
  body += std::string(20000, ' ');
  return body;
}

std::string outer_request(int port, const std::string& host, const std::string& origin, const std::string& body) {
  return "POST /toggle_payment HTTP/1.1\r\nHost: " + host + "\r\n" + (origin.empty() ? "" : "Origin: " + origin + "\r\n") +
         "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  (void)port;
}

TEST(ConnectionFraming, RefusedRequestCarriesNoSecondRequestInItsBody) {
  TestServer server;
  const int port = server.port();
  db::save_invoice_to_db(NUMBER, "<Faktura/>", "2");
  const std::string cookie = server.client().cookie();
  const std::string own = "127.0.0.1:" + std::to_string(port);
  struct Case {
    std::string host, origin;
    int status;
  };
  for (const Case& c : {Case{"attacker.example:" + std::to_string(port), "", 421},
                        Case{own, "http://127.0.0.1:1", 403}, Case{own, "null", 403}}) {
    auto exchange = testsupport::raw_exchange(port, outer_request(port, c.host, c.origin, smuggling_body(port, cookie)), 10s);
    const auto answers = testsupport::split_answers(exchange.received);
    ASSERT_EQ(answers.size(), 1u) << c.host << " " << c.origin << "\n" << exchange.received.substr(0, 2000);
    EXPECT_EQ(answers[0].status, c.status);
    EXPECT_EQ(testsupport::header_of(answers[0], "Connection"), "close");
    EXPECT_TRUE(exchange.closed) << "the server must close instead of waiting for more requests";
  }
  EXPECT_EQ(db::get_invoices_batch({NUMBER}).payment_status.at(NUMBER), 0) << "a smuggled toggle went through";
}

// Sent with Connection: close, so a missing length would not stall the read here.
TEST(ConnectionFraming, EveryAnswerStatesItsLength) {
  TestServer server;
  const int port = server.port();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  const std::string owner = "Cookie: " + server.client().cookie() + "\r\n";
  struct Case {
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"GET /ksef-settings HTTP/1.1\r\n" + host + owner, 200},
      {"GET /no-such-page HTTP/1.1\r\n" + host + owner, 404},
      {"GET /ksef-settings HTTP/1.1\r\n" + host, 403},
      {"GET /static/custom_tab_borders.css HTTP/1.1\r\n" + host, 200},
      {"GET /static/no-such-file.css HTTP/1.1\r\n" + host, 404},
      {"GET /?launch=" + server.launch_token() + " HTTP/1.1\r\n" + host, 302},
      {"POST /toggle_payment HTTP/1.1\r\n" + host + owner + "Content-Length: 2\r\n\r\n{}", 400},
      {"GARBAGE\r\n", 400},
      {"BREW /coffee HTTP/1.1\r\n" + host + owner, 400},
  };
  for (const Case& c : cases) {
    auto exchange = testsupport::raw_exchange(port, c.request + "Connection: close\r\n\r\n", 10s);
    const auto answers = testsupport::split_answers(exchange.received);
    ASSERT_EQ(answers.size(), 1u) << c.request;
    EXPECT_EQ(answers[0].status, c.status) << c.request;
    EXPECT_EQ(testsupport::header_of(answers[0], "Content-Length"), std::to_string(answers[0].body.size()))
        << c.request << "\n" << answers[0].head;
  }
}

TEST(ConnectionFraming, OversizedOrUnframedBodyIsRefusedBeforeItIsRead) {
  TestServer server;
  const int port = server.port();
  const std::string head = "POST /toggle_payment HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nCookie: " + server.client().cookie() + "\r\nContent-Type: application/json\r\n";
  struct Case {
    std::string framing;
    int status;
    std::string text;
  };
  const Case cases[] = {
      // 300 MB announced, a few bytes sent: the answer must not wait for the rest.
      {"Content-Length: 314572800\r\n\r\n{\"ksef", 413, "Żądanie jest zbyt duże"},
      {"Content-Length: " + std::to_string(web::MAX_REQUEST_BODY_BYTES + 1) + "\r\n\r\n{", 413, "10 MB"},
      {"Transfer-Encoding: chunked\r\n\r\n5\r\n{\"ksef", 411, "Content-Length"},
      {"Content-Length: -1\r\n\r\n", 400, "Nieprawidłowe żądanie"},
  };
  for (const Case& c : cases) {
    auto exchange = testsupport::raw_exchange(port, head + c.framing, 10s);
    const auto answers = testsupport::split_answers(exchange.received);
    ASSERT_EQ(answers.size(), 1u) << c.framing << "\n" << exchange.received;
    EXPECT_EQ(answers[0].status, c.status) << c.framing;
    EXPECT_NE(answers[0].body.find(c.text), std::string::npos) << answers[0].body;
    EXPECT_TRUE(exchange.closed) << c.framing;
  }
}

TEST(ConnectionFraming, PathWithAControlCharacterIsRefused) {
  TestServer server;
  auto client = server.client();
  for (std::string path : {"/static/sync.js%00.html", "/static/sync.js%0d%0aX:%20y", "/%7f", "/pobierz_xml/A%09B"}) {
    auto r = client.get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 400) << path;
    EXPECT_NE(r->get_header_value("Content-Type"), "text/html") << path;
  }
  EXPECT_EQ(client.get("/static/sync.js")->status, 200);
}

}  // namespace
