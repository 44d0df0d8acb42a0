// A worker child the host talks to over a socket (the child's standard input and output), bounded
// by resource limits that the host sets on it before it is given any work. The operating system's
// side only: what is said and what is made of the child's end lives with the caller.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vmx::host {

using WorkerClock = std::chrono::steady_clock;

// How a child ended: its exit status, or the signal that ended it.
struct WorkerEnding {
  bool signalled = false;
  int number = 0;  // the status, or the signal's number
};

// Readiness of a worker's socket, waited for with a deadline and a way to be woken.
enum class WorkerWait { kReady, kWoken, kDeadline };

// A pipe that another thread writes a byte into to wake a waiting one.
class WakePipe {
 public:
  WakePipe();
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  void Wake();   // any thread
  void Drain();  // the waiting thread, before it looks at why it was woken
  int fd() const { return read_fd_; }

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
};

class WorkerProcess {
 public:
  // Starts `program` with `args`, the socket as standard input and output, the host's standard
  // error and no other descriptor, then bounds its address space to `address_space` bytes (0:
  // no bound) and its core files to none; its processor time is bounded per piece of work
  // (AllowCpu). nullptr with the reason in *failure when it cannot be started or bounded.
  static std::unique_ptr<WorkerProcess> Start(const std::string& program,
                                              const std::vector<std::string>& args,
                                              uint64_t address_space, std::string* failure);
  // Ends and reaps a child still running.
  ~WorkerProcess();
  WorkerProcess(const WorkerProcess&) = delete;
  WorkerProcess& operator=(const WorkerProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Lets the child use `seconds` more of processor time from now: its soft limit, whose signal
  // (SIGXCPU) ends it, set that far above what it has used. false when that cannot be done.
  bool AllowCpu(uint32_t seconds);

  // Waits until the socket can be written (`write`) or read, `wake_fd` is readable, or the
  // deadline has passed.
  WorkerWait Wait(bool write, int wake_fd, WorkerClock::time_point deadline);

  // Without blocking: bytes written or read, 0 when the socket would block; -1 when the other end
  // is gone (reading: the child closed it, or an error that will not go away).
  ptrdiff_t Send(std::string_view bytes);
  ptrdiff_t Receive(char* into, size_t size);

  // Waits until the child has ended or the deadline has passed, then kills it if it still runs,
  // and reaps it. Once reaped, the same ending every time.
  WorkerEnding Reap(WorkerClock::time_point deadline);
  // Ends it with SIGKILL and reaps it.
  WorkerEnding Kill();
  // Whether it has ended (reaped here then), without waiting.
  bool HasEnded();

 private:
  WorkerProcess(pid_t pid, int socket_fd, int pid_fd)
      : pid_(pid), socket_fd_(socket_fd), pid_fd_(pid_fd) {}

  pid_t pid_;
  int socket_fd_;
  int pid_fd_;  // -1 where the kernel gives none; then the end is waited for by polling
  std::optional<WorkerEnding> ending_;
};

// The processor time the process `pid` has used, in whole seconds rounded up; nullopt when it
// cannot be read.
std::optional<uint64_t> CpuSecondsUsed(pid_t pid);

}  // namespace vmx::host
