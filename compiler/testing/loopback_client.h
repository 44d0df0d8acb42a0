// Loopback sockets for the request server's tests and its benchmark: the address, a socket bound
// to a free port, and a bounded TCP client.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace vmx::testing {

inline sockaddr_in loopback_address(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// A TCP socket bound to 127.0.0.1 on a port the system picks, which goes to `port`; -1 when
// that fails. Holding it keeps the port taken.
inline int bind_loopback(uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback_address(0);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Connects to 127.0.0.1:port; -1 when nothing listens. Every wait of the client is bounded by
// `seconds`, so a server that never answers fails the caller instead of hanging it.
inline int connect_to(uint16_t port, time_t seconds) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval limit{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address = loopback_address(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Everything the peer sends until it closes (or the wait runs out). With a receive timeout set,
// an interrupted receive is not restarted by the system (a sanitizer stopping every thread for a
// moment does that), so it is restarted here.
inline std::string read_to_end(int fd) {
  std::string reply;
  char buffer[64];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      reply.append(buffer, size_t(n));
    } else if (n == 0 || errno != EINTR) {
      return reply;
    }
  }
}

}  // namespace vmx::testing
