// Child processes of the host: started with the standard streams only, the compiler's standard
// output read back for what it says about a failure.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vmx::host {

// What a child's standard output says about a failure: its last line that does not start with
// "@" (the compiler's progress lines do). Keeps at most kMaxLine bytes of a line, so a child that
// writes without end costs no memory.
class OutputTail {
 public:
  static constexpr size_t kMaxLine = 1024;

  void Append(std::string_view bytes);

  // The last such line, an unfinished one at the end included, without its line end; "" if none.
  std::string Explanation() const;

 private:
  std::string line_;  // the line being received
  std::string last_;  // the last finished line that counts
};

// Starts `program` with the argument vector program, `args`... (no shell), the host's environment,
// standard input and standard error, and as standard output `stdout_fd` (or the host's when -1).
// Every other descriptor is closed in the child, whatever the libraries of the host left open.
// 0 and the child's id in *pid, or the errno value of the failure.
int SpawnWithStandardStreams(const std::string& program, const std::vector<std::string>& args,
                             int stdout_fd, pid_t* pid);

// Waits for the child to end. Its exit status, 128 + the signal's number when a signal ended it,
// or 1 when the status cannot be read.
int WaitForExitCode(pid_t pid);

// One running child whose standard output comes back through a pipe. Destroying it ends and
// reaps a child that is still running, so none outlives its caller or stays a zombie.
class ChildProcess {
 public:
  // nullptr, with the reason in *failure, when the program cannot be started.
  static std::unique_ptr<ChildProcess> Start(const std::string& program,
                                             const std::vector<std::string>& args,
                                             std::string* failure);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The read end of the child's standard output (non-blocking); -1 once it has ended.
  int output_fd() const { return output_fd_; }

  // The child was reaped elsewhere (the desktop's child watch) with this wait status: its exit
  // code is known, and the child is not waited for again.
  void Ended(int wait_status);

  // Reads what the child has written so far, without blocking. false once the output has ended.
  bool ReadOutput();

  // The exit code once the child has ended, without blocking; nullopt while it runs.
  std::optional<int> Poll();

  // Blocks until the output has ended and the child with it; its exit code.
  int Wait();

  // Asks the child to end (SIGTERM), or ends it (SIGKILL). Nothing once it has been reaped.
  void Terminate();
  void Kill();

  std::string Explanation() const { return tail_.Explanation(); }

 private:
  ChildProcess(pid_t pid, int output_fd) : pid_(pid), output_fd_(output_fd) {}
  void CloseOutput();

  pid_t pid_;
  int output_fd_;
  std::optional<int> exit_code_;
  OutputTail tail_;
};

}  // namespace vmx::host
