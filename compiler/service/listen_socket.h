// The request server's listening socket when a service manager hands it over (socket
// activation): LISTEN_PID names the process meant, LISTEN_FDS counts the sockets passed from
// descriptor 3 on. The server then serves that socket instead of binding one of its own.
#pragma once

#include <sys/types.h>

#include <optional>

namespace vmx {

inline constexpr int kFirstInheritedFd = 3;

// Nothing when no socket was handed to `self` (the variables are missing, malformed or meant
// for another process); -1 when one was announced but descriptor 3 is no stream socket; else 3,
// made close-on-exec. Only the first of several sockets is served.
std::optional<int> inherited_listener(const char* listen_pid, const char* listen_fds, pid_t self);

// The same from this process's environment.
std::optional<int> inherited_listener();

// Whether `fd` is a socket that already listens (a manager's socket usually does).
bool is_listening(int fd);

}  // namespace vmx
