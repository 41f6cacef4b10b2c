/*
 * Opens an address through the system's own launcher and tests whether a TCP port accepts
 * connections, with separate code for Windows and for POSIX systems. Both probes start a
 * non-blocking connect, wait for the socket to become writable within the timeout, and then read
 * the socket's error to learn how the attempt ended. On POSIX the launcher runs in a child
 * process, and its exit status decides the result.
 */
#include "platform/browser.h"

#include "platform/process_state.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstring>
#include <string>

namespace platform {

#ifdef _WIN32

namespace {
std::wstring widen(const std::string& s) {
  // MultiByteToWideChar reports an error for a length of zero, so empty text is answered first.
  // The first call below only measures, and the second fills the buffer.
  if (s.empty()) return L"";
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}
}  // namespace

bool open_url_in_browser(const std::string& url) {
  auto r = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW returns a value above 32 on success; smaller values are error codes.
  return r > 32;
}

bool can_connect(const std::string& host, int port, int timeout_ms) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return false;
  bool ok = false;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s != INVALID_SOCKET) {
    u_long nonblocking = 1;
    ioctlsocket(s, FIONBIO, &nonblocking);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    // inet_pton reads numeric addresses only and does not look up names, so "localhost" is
    // replaced by its address.
    inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &addr.sin_addr);
    connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fd_set wr;
    FD_ZERO(&wr);
    FD_SET(s, &wr);
    // The timeout is split into seconds and microseconds: 1500 ms become 1 s and 500000 µs.
    timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    if (select(0, nullptr, &wr, nullptr, &tv) == 1) {
      int err = 0;
      int len = sizeof err;
      getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
      ok = err == 0;
    }
    closesocket(s);
  }
  WSACleanup();
  return ok;
}

#else

bool open_url_in_browser(const std::string& url) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    reset_for_started_program();
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, STDIN_FILENO);
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
    }
    execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
    // Reached only when exec fails. _exit skips the exit handlers and stream buffers copied from
    // the parent, and the status 127 makes the parent return false.
    _exit(127);
  }
  // xdg-open hands over to the browser and returns; reap it so that no zombie stays.
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool can_connect(const std::string& host, int port, int timeout_ms) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0) return false;
  bool ok = false;
  // A name can have several addresses, IPv6 as well as IPv4; they are tried in the resolver's
  // order until one accepts.
  for (addrinfo* ai = res; ai && !ok; ai = ai->ai_next) {
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    int rc = connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (rc == 0) {
      ok = true;
    } else if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, timeout_ms) == 1) {
        // Writability only says that the attempt is over, and a refused connection gets here too;
        // SO_ERROR tells the two apart.
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        ok = err == 0;
      }
    }
    close(fd);
  }
  freeaddrinfo(res);
  return ok;
}

#endif

}  // namespace platform
