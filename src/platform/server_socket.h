// The listening socket of the program's server: a port that another process listens on is
// never shared (no SO_REUSEPORT; SO_EXCLUSIVEADDRUSE on Windows), so a second server on the
// same port fails to start instead of taking part of the connections.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

#ifdef _WIN32
using NativeSocket = std::uintptr_t;
#else
using NativeSocket = int;
#endif

// Options for a listening socket before it is bound. On POSIX SO_REUSEADDR lets the program
// start again while connections of its previous run linger in TIME_WAIT; it never lets two
// sockets listen on one port.
void prepare_listening_socket(NativeSocket socket);

// True when a listening socket can be bound to host:port now (it is closed at once).
bool can_listen_on(const std::string& host, int port);

}  // namespace platform
