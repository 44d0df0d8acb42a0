// The real vmxmk as a child process with bounded waits, for tests that must show it ends (and
// ends promptly) however hostile its input, or that interfere with it while it runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compiler/testing/support.h"

namespace vmx::testing {

class Child {
 public:
  // Starts vmxmk with `args` in `cwd`, argument 0 `argv0`; standard output is captured.
  // `in_child`, when given, runs in the new process just before vmxmk replaces it.
  Child(const std::vector<std::string>& args, const std::string& cwd, const std::string& argv0,
        const std::function<void()>& in_child = {});
  // Kills the process if it still runs.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // Collects the output and the exit status; nothing when the process has not ended within
  // `limit` (it is then killed).
  std::optional<RunResult> wait(std::chrono::milliseconds limit);
  // Kills the process at once and waits for it; its status as RunResult::status.
  int kill();

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

// Waits until process `pid` has read part, but not all, of the regular file `path`, stops it
// there, cuts the file to half of what was read, and lets it go on: the file shrinks under a
// reader in the middle of its work. False (nothing changed) when the reader finished first or
// never opened the file within `limit`.
bool truncate_mid_read(pid_t pid, const std::string& path, std::chrono::milliseconds limit);

}  // namespace vmx::testing
