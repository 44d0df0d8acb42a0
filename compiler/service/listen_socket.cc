// Socket activation: reading LISTEN_PID and LISTEN_FDS, checking descriptor 3.
#include "compiler/service/listen_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace vmx {
namespace {

// A plain decimal number, nothing else; -1 otherwise.
long long decimal(const char* text) {
  std::string_view digits = text;
  if (digits.empty() || digits.size() > 18) return -1;
  long long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<int> inherited_listener(const char* listen_pid, const char* listen_fds, pid_t self) {
  if (!listen_pid || !listen_fds) return std::nullopt;
  if (decimal(listen_pid) != static_cast<long long>(self) || decimal(listen_fds) < 1)
    return std::nullopt;
  int type = 0;
  socklen_t length = sizeof type;
  if (::getsockopt(kFirstInheritedFd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 ||
      type != SOCK_STREAM)
    return -1;
  // Handed over without it; a compile must never pass the listener on to a child.
  ::fcntl(kFirstInheritedFd, F_SETFD, FD_CLOEXEC);
  return kFirstInheritedFd;
}

std::optional<int> inherited_listener() {
  return inherited_listener(std::getenv("LISTEN_PID"), std::getenv("LISTEN_FDS"), ::getpid());
}

bool is_listening(int fd) {
  int listening = 0;
  socklen_t length = sizeof listening;
  return ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening;
}

}  // namespace vmx
