/*
 * Sets the address option of a listening socket and tests a host and port by really binding and
 * listening there, with one version for Winsock and one for POSIX. The test passes its own socket
 * through prepare_listening_socket before bind, where the option takes effect, so it meets the
 * same conditions as any socket prepared that way. Failing to resolve, create, bind or listen
 * gives false.
 */
#include "platform/server_socket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32

void prepare_listening_socket(NativeSocket socket) {
  BOOL yes = TRUE;
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
             sizeof yes);
}

bool can_listen_on(const std::string& host, int port) {
  WSADATA wsa;
  // Winsock must be started before getaddrinfo or socket; a successful start is counted and needs
  // the WSACleanup at the end.
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* res = nullptr;
  bool ok = false;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) == 0) {
    SOCKET s = socket(res->ai_family, res->ai_socktype, res->ai_protocol);
    if (s != INVALID_SOCKET) {
      prepare_listening_socket(s);
      ok = bind(s, res->ai_addr, static_cast<int>(res->ai_addrlen)) == 0 && listen(s, 1) == 0;
      closesocket(s);
    }
    freeaddrinfo(res);
  }
  WSACleanup();
  return ok;
}

#else

void prepare_listening_socket(NativeSocket socket) {
  int yes = 1;
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

bool can_listen_on(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0) return false;
  bool ok = false;
  // SOCK_CLOEXEC keeps the descriptor out of a program executed meanwhile, which could otherwise
  // hold the port after the close below.
  const int fd = socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC, res->ai_protocol);
  if (fd >= 0) {
    prepare_listening_socket(fd);
    ok = bind(fd, res->ai_addr, res->ai_addrlen) == 0 && listen(fd, 1) == 0;
    close(fd);
  }
  freeaddrinfo(res);
  return ok;
}

#endif

}  // namespace platform
