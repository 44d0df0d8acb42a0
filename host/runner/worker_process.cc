// Worker children through posix_spawn, a socket pair, prlimit and a pidfd.
#include "host/runner/worker_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace vmx::host {
namespace {

WorkerEnding EndingOf(int status) {
  if (WIFSIGNALED(status)) return {true, WTERMSIG(status)};
  if (WIFEXITED(status)) return {false, WEXITSTATUS(status)};
  return {false, 1};
}

int MillisecondsUntil(WorkerClock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - WorkerClock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, 24 * 3600 * 1000));
}

// A limit both soft and hard, never above the hard limit the host itself has.
bool Bound(pid_t pid, __rlimit_resource resource, rlim_t soft, rlim_t hard) {
  rlimit old{};
  if (prlimit(pid, resource, nullptr, &old) != 0) return false;
  rlimit limit{std::min(soft, old.rlim_max), std::min(hard, old.rlim_max)};
  return prlimit(pid, resource, &limit, nullptr) == 0;
}

}  // namespace

WakePipe::WakePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    read_fd_ = fds[0];
    write_fd_ = fds[1];
  }
}

WakePipe::~WakePipe() {
  if (read_fd_ >= 0) close(read_fd_);
  if (write_fd_ >= 0) close(write_fd_);
}

void WakePipe::Wake() {
  char byte = 1;
  // A full pipe wakes the reader already.
  while (write_fd_ >= 0 && write(write_fd_, &byte, 1) < 0 && errno == EINTR) {
  }
}

void WakePipe::Drain() {
  char buffer[64];
  while (read_fd_ >= 0 && (read(read_fd_, buffer, sizeof buffer) > 0 || errno == EINTR)) {
  }
}

std::unique_ptr<WorkerProcess> WorkerProcess::Start(const std::string& program,
                                                    const std::vector<std::string>& args,
                                                    uint64_t address_space, std::string* failure) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    *failure = std::strerror(errno);
    return nullptr;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  int error = posix_spawn_file_actions_init(&actions);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  // The web engine's and GLib's descriptors are not all close-on-exec; a renderer needs none.
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid = 0;
  if (error == 0) {
    error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (error != 0) {
    close(fds[0]);
    *failure = std::strerror(error);
    return nullptr;
  }
  int pid_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  std::unique_ptr<WorkerProcess> process(new WorkerProcess(pid, fds[0], pid_fd));
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  // Before any work reaches it: what it does with a request is bounded from the first byte.
  if (address_space > 0 && !Bound(pid, RLIMIT_AS, address_space, address_space)) {
    *failure = std::string("its address space cannot be bounded: ") + std::strerror(errno);
    return nullptr;
  }
  // A design that crashes it may be drawn again at every change: no core file each time.
  Bound(pid, RLIMIT_CORE, 0, 0);
  return process;
}

WorkerProcess::~WorkerProcess() {
  close(socket_fd_);  // a worker waiting for work ends on its own; Kill makes sure
  Kill();
  if (pid_fd_ >= 0) close(pid_fd_);
}

bool WorkerProcess::AllowCpu(uint32_t seconds) {
  std::optional<uint64_t> used = CpuSecondsUsed(pid_);
  if (!used) return false;
  return Bound(pid_, RLIMIT_CPU, *used + seconds, RLIM_INFINITY);
}

WorkerWait WorkerProcess::Wait(bool write, int wake_fd, WorkerClock::time_point deadline) {
  for (;;) {
    pollfd fds[2] = {{socket_fd_, static_cast<short>(write ? POLLOUT : POLLIN), 0},
                     {wake_fd, POLLIN, 0}};
    int n = poll(fds, wake_fd >= 0 ? 2 : 1, MillisecondsUntil(deadline));
    if (n < 0 && errno == EINTR) continue;
    if (n > 0 && wake_fd >= 0 && (fds[1].revents & POLLIN)) return WorkerWait::kWoken;
    // An error or a hang-up is "ready": the next Send or Receive says what it is.
    if (n > 0 && fds[0].revents) return WorkerWait::kReady;
    if (n < 0) return WorkerWait::kReady;
    if (WorkerClock::now() >= deadline) return WorkerWait::kDeadline;
  }
}

ptrdiff_t WorkerProcess::Send(std::string_view bytes) {
  for (;;) {
    // Not SIGPIPE when the child has gone: the host lives on.
    ssize_t n = send(socket_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

ptrdiff_t WorkerProcess::Receive(char* into, size_t size) {
  for (;;) {
    ssize_t n = recv(socket_fd_, into, size, MSG_DONTWAIT);
    if (n > 0) return n;
    if (n == 0) return -1;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

bool WorkerProcess::HasEnded() {
  if (ending_) return true;
  int status = 0;
  pid_t done;
  while ((done = waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (done == pid_) {
    ending_ = EndingOf(status);
  } else if (done < 0) {
    ending_ = WorkerEnding{false, 1};  // not our child any more: nothing left to wait for
  }
  return ending_.has_value();
}

WorkerEnding WorkerProcess::Reap(WorkerClock::time_point deadline) {
  while (!HasEnded()) {
    if (WorkerClock::now() >= deadline) return Kill();
    // Without a pidfd the end is looked for every 10 ms.
    pollfd ended{pid_fd_, POLLIN, 0};
    int wait_ms =
        pid_fd_ >= 0 ? MillisecondsUntil(deadline) : std::min(10, MillisecondsUntil(deadline));
    if (pid_fd_ >= 0) {
      poll(&ended, 1, wait_ms);
    } else {
      poll(nullptr, 0, wait_ms);
    }
  }
  return *ending_;
}

WorkerEnding WorkerProcess::Kill() {
  if (!HasEnded()) {
    kill(pid_, SIGKILL);
    int status = 0;
    pid_t done;
    while ((done = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    ending_ = done == pid_ ? EndingOf(status) : WorkerEnding{true, SIGKILL};
  }
  return *ending_;
}

std::optional<uint64_t> CpuSecondsUsed(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // The name in parentheses may hold blanks and parentheses; the fields follow the last ")".
  size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(name_end + 1));
  std::string field;
  uint64_t user = 0, system = 0;
  // Fields 3 to 13, then utime (14) and stime (15), in clock ticks.
  for (int i = 3; i <= 13; ++i) fields >> field;
  if (!(fields >> user >> system)) return std::nullopt;
  long ticks = sysconf(_SC_CLK_TCK);
  if (ticks <= 0) return std::nullopt;
  uint64_t per_second = static_cast<uint64_t>(ticks);
  return (user + system + per_second - 1) / per_second;
}

}  // namespace vmx::host
