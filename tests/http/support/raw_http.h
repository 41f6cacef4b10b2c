// Talking to a server over a plain socket, for tests of what goes over the connection itself:
// how many answers come back, their framing, and when the server closes.
#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

struct RawExchange {
  std::string received;  // every byte the server sent
  bool closed = false;   // the server closed the connection (false: `limit` ran out first)
};

// Connects to 127.0.0.1:port, sends `bytes` and reads until the server closes the connection
// or `limit` passes without it.
RawExchange raw_exchange(int port, const std::string& bytes, std::chrono::milliseconds limit);

// One answer of a received stream, split at its blank line.
struct RawAnswer {
  int status = 0;
  std::string head;  // status line and headers
  std::string body;  // everything after the blank line up to the next status line or the end
};
std::vector<RawAnswer> split_answers(const std::string& received);

// The value of a header of an answer's head (first occurrence, name in any case), or "".
std::string header_of(const RawAnswer& answer, const std::string& name);

}  // namespace testsupport
