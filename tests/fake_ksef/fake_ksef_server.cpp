// The fake KSeF as a program:
//   fake_ksef [--port N] [--invoices FILE] [--nip NIP --token T] [--schemas DIR]
//                    [--log FILE] [--script-429 ENDPOINT:N[:RETRY_AFTER]]... [--delay ENDPOINT:MS]...
//                    [--token-lifetime MS] [--export-part-size BYTES] [--export-pending-polls N]
//                    [--limits 1] [--invoice-pending-polls N] [--drop-after ENDPOINT:N]...
// DIR: schemat_fa3.xsd with catalog.xml, to check sent invoices. --log appends every request as
// a JSON line. --script-429: the first N calls of the endpoint (a name of endpoint_named) answer
// 429, with that Retry-After when given. --delay: every call of the endpoint waits MS first.
// --token-lifetime: how long access tokens live. --limits 1: KSeF's documented rate limits.
// --invoice-pending-polls: status reads of each sent invoice that answer "in progress" before
// KSeF decides; SIGUSR1 ends that wait for every invoice. --drop-after: the first N calls of the
// endpoint are carried out, then the connection is dropped before the answer's body.
// Prints "port N" once it listens, then serves until it is stopped.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fake_ksef.h"

namespace {

// "ENDPOINT:A[:B]" split at the colons; the endpoint must be known and the rest numbers.
struct EndpointArgs {
  fake_ksef::Endpoint endpoint;
  std::vector<int> numbers;
};

EndpointArgs endpoint_args(const std::string& option, const std::string& text, size_t min, size_t max) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
  const auto endpoint = parts.empty() ? std::nullopt : fake_ksef::endpoint_named(parts[0]);
  if (!endpoint || parts.size() < 1 + min || parts.size() > 1 + max)
    throw std::invalid_argument("bad " + option + " " + text);
  EndpointArgs args{*endpoint, {}};
  for (size_t i = 1; i < parts.size(); ++i) args.numbers.push_back(std::stoi(parts[i]));
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string invoices, nip, token, schemas, log;
  std::vector<std::string> scripts_429, delays, drops;
  long long token_lifetime = 0, part_size = 0, pending_polls = -1;
  int invoice_pending_polls = 0;
  bool limits = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    if (name == "--port") port = std::atoi(argv[i + 1]);
    else if (name == "--invoices") invoices = argv[i + 1];
    else if (name == "--nip") nip = argv[i + 1];
    else if (name == "--token") token = argv[i + 1];
    else if (name == "--schemas") schemas = argv[i + 1];
    else if (name == "--log") log = argv[i + 1];
    else if (name == "--script-429") scripts_429.push_back(argv[i + 1]);
    else if (name == "--delay") delays.push_back(argv[i + 1]);
    else if (name == "--token-lifetime") token_lifetime = std::atoll(argv[i + 1]);
    else if (name == "--export-part-size") part_size = std::atoll(argv[i + 1]);
    else if (name == "--export-pending-polls") pending_polls = std::atoll(argv[i + 1]);
    else if (name == "--limits") limits = std::string(argv[i + 1]) == "1";
    else if (name == "--drop-after") drops.push_back(argv[i + 1]);
    else if (name == "--invoice-pending-polls") invoice_pending_polls = std::atoi(argv[i + 1]);
    else {
      std::cerr << "unknown option " << name << "\n";
      return 2;
    }
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the server threads inherit the mask
  try {
    fake_ksef::FakeKsef fake(port);
    if (!nip.empty() || !token.empty()) fake.set_credentials(nip, token);
    if (!invoices.empty()) fake.load_invoices_file(invoices);
    if (!schemas.empty()) fake.check_invoices_against_schema(schemas);
    if (!log.empty()) fake.log_requests_to(log);
    if (token_lifetime > 0) fake.set_access_token_lifetime(std::chrono::milliseconds(token_lifetime));
    if (part_size > 0) fake.set_export_part_size(static_cast<size_t>(part_size));
    if (pending_polls >= 0) fake.set_export_pending_polls(static_cast<int>(pending_polls));
    if (limits) fake.use_documented_limits();
    for (const auto& text : scripts_429) {
      const auto args = endpoint_args("--script-429", text, 1, 2);
      const auto retry_after = args.numbers.size() > 1 ? std::optional(args.numbers[1]) : std::nullopt;
      for (int n = 0; n < args.numbers[0]; ++n)
        fake.script(args.endpoint, fake_ksef::FakeResponse::too_many_requests(retry_after, "Too Many Requests"));
    }
    for (const auto& text : delays) {
      const auto args = endpoint_args("--delay", text, 1, 1);
      fake.set_answer_delay(args.endpoint, std::chrono::milliseconds(args.numbers[0]));
    }
    for (const auto& text : drops) {
      const auto args = endpoint_args("--drop-after", text, 1, 1);
      fake.drop_connection_after(args.endpoint, args.numbers[0]);
    }
    if (invoice_pending_polls > 0) fake.set_invoice_pending_polls(invoice_pending_polls);
    std::cout << "port " << fake.port() << std::endl;
    for (int received = 0; sigwait(&signals, &received) == 0 && received == SIGUSR1;) fake.set_invoice_pending_polls(0);
  } catch (const std::exception& e) {
    std::cerr << "fake_ksef: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
