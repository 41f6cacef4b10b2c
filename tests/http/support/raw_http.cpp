/*
 * Sends prepared bytes to a loopback server and collects the raw reply, then cuts that reply into
 * answers and looks up their headers. A test passes the received text of raw_exchange to
 * split_answers and each resulting answer to header_of. Nothing here interprets Content-Length or
 * chunking, so the framing stays visible to the test.
 */
#include "raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace testsupport {

RawExchange raw_exchange(int port, const std::string& bytes, std::chrono::milliseconds limit) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    throw std::runtime_error("connect");
  }
  RawExchange out;
  // Sending may stop early when the server closes first; what it answered still counts.
  for (size_t off = 0; off < bytes.size();) {
    // MSG_NOSIGNAL makes a send to a closed connection return an error instead of raising SIGPIPE,
    // which would end the test program.
    const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[65536];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    // A timeout and a poll error both leave the loop with closed still false.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      out.closed = true;  // end of stream, or a reset after the answer
      break;
    }
    out.received.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::vector<RawAnswer> split_answers(const std::string& received) {
  std::vector<RawAnswer> answers;
  size_t at = received.find("HTTP/1.1 ");
  while (at != std::string::npos) {
    RawAnswer a;
    // The offset 9 is the length of "HTTP/1.1 ", so atoi starts at the status digits.
    a.status = std::atoi(received.c_str() + at + 9);
    const size_t blank = received.find("\r\n\r\n", at);
    const size_t head_end = blank == std::string::npos ? received.size() : blank;
    a.head = received.substr(at, head_end - at);
    const size_t body_start = blank == std::string::npos ? received.size() : blank + 4;
    const size_t next = received.find("HTTP/1.1 ", body_start);
    a.body = received.substr(body_start, (next == std::string::npos ? received.size() : next) - body_start);
    answers.push_back(std::move(a));
    at = next;
  }
  return answers;
}

std::string header_of(const RawAnswer& answer, const std::string& name) {
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  const std::string head = lower(answer.head);
  // The leading line break ties the name to the start of a line, so "Length" doesn't match inside
  // "Content-Length".
  const std::string key = "\r\n" + lower(name) + ":";
  const size_t at = head.find(key);
  if (at == std::string::npos) return "";
  const size_t start = head.find_first_not_of(' ', at + key.size());
  const size_t end = head.find("\r\n", start);
  // Lowercasing keeps the length, so positions found in the lowered copy also fit the original
  // head, whose case is returned.
  return answer.head.substr(start, (end == std::string::npos ? head.size() : end) - start);
}

}  // namespace testsupport
