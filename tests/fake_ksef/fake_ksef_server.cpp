// The fake KSeF as a program: `fake_ksef_server [--port N] [--invoices FILE] [--nip NIP --token T]
// [--schemas DIR]` (DIR: schemat_fa3.xsd with catalog.xml, to check sent invoices).
// Prints "port N" once it listens, then serves until it is stopped.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "fake_ksef.h"

int main(int argc, char** argv) {
  int port = 0;
  std::string invoices, nip, token, schemas;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    if (name == "--port") port = std::atoi(argv[i + 1]);
    else if (name == "--invoices") invoices = argv[i + 1];
    else if (name == "--nip") nip = argv[i + 1];
    else if (name == "--token") token = argv[i + 1];
    else if (name == "--schemas") schemas = argv[i + 1];
    else {
      std::cerr << "unknown option " << name << "\n";
      return 2;
    }
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the server threads inherit the mask
  try {
    fake_ksef::FakeKsef fake(port);
    if (!nip.empty() || !token.empty()) fake.set_credentials(nip, token);
    if (!invoices.empty()) fake.load_invoices_file(invoices);
    if (!schemas.empty()) fake.check_invoices_against_schema(schemas);
    std::cout << "port " << fake.port() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
  } catch (const std::exception& e) {
    std::cerr << "fake_ksef_server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
