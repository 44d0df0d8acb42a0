// Child processes with deadlines, and cutting a file under its reader.
#include "compiler/testing/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace vmx::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Reads the exit code as a signed byte, so exit(255) gives -1; a death by signal gives -1000 minus
// the signal, e.g. -1009 for SIGKILL.
int status_code(int status) {
  return WIFEXITED(status) ? int(int8_t(WEXITSTATUS(status))) : -1000 - WTERMSIG(status);
}

// The read position of `pid`'s descriptor for `path`, or -1 when it has none open.
long long read_position(pid_t pid, const fs::path& path) {
  // Compares each descriptor's link target with `path` exactly, so callers pass a canonical path;
  // the first match's "pos:" line from fdinfo is the answer.
  std::error_code ec;
  fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : fs::directory_iterator(fds, ec)) {
    if (fs::read_symlink(entry.path(), ec) != path) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" +
                       entry.path().filename().string());
    std::string key;
    long long value;
    while (info >> key >> value)
      if (key == "pos:") return value;
  }
  return -1;
}

// Whether `pid` has come to a stop (state T in /proc/<pid>/stat).
bool stopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The process name in parentheses may itself hold spaces or ')', so the state letter is found
  // two past the last ')'.
  size_t name_end = line.rfind(')');
  return name_end != std::string::npos && name_end + 2 < line.size() &&
         (line[name_end + 2] == 'T' || line[name_end + 2] == 't');
}

}  // namespace

Child::Child(const std::vector<std::string>& args, const std::string& cwd,
             const std::string& argv0, const std::function<void()>& in_child) {
  int fds[2];
  // The read end carries O_CLOEXEC so the child does not inherit it; dup2 onto descriptor 1 clears
  // that flag for the copy the program writes to.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(fds[1], 1);
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    // Runs after the chdir and before exec, so it can prepare the child's own state.
    if (in_child) in_child();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(argv0.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(VMXMK_PATH, argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  output_ = fds[0];
}

Child::~Child() {
  if (pid_ > 0) kill();
  if (output_ >= 0) ::close(output_);
}

// Collects output until the child closes it, then reaps it; one deadline covers both phases, and
// passing it kills the child and yields nullopt.
std::optional<RunResult> Child::wait(std::chrono::milliseconds limit) {
  Clock::time_point end = Clock::now() + limit;
  std::string output;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) {
      kill();
      return std::nullopt;
    }
    pollfd p{output_, POLLIN, 0};
    // A timeout or poll error just loops back to the deadline check.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, size_t(n));
  }
  // Output closed: the process is ending (or handed its descriptor on, which vmxmk never does).
  for (;;) {
    int status;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return RunResult{status_code(status), output};
    }
    if (Clock::now() >= end) {
      kill();
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int Child::kill() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return status_code(status);
}

// Waits until the child's read position is strictly inside the file, stops the child, checks again
// and halves the file at that point: size 1000, position 400 leaves 200 bytes, below what was
// already read.
bool truncate_mid_read(pid_t pid, const std::string& path, std::chrono::milliseconds limit) {
  fs::path file = fs::canonical(path);
  long long size = static_cast<long long>(fs::file_size(file));
  Clock::time_point end = Clock::now() + limit;
  while (Clock::now() < end) {
    long long position = read_position(pid, file);
    // -1 or 0 means reading has not started yet; a position at or past the size means the read is
    // over and it is too late to cut.
    if (position <= 0 || position >= size) {
      if (position >= size) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    ::kill(pid, SIGSTOP);
    // Waits at most about a second for the stop to take effect.
    for (int i = 0; i < 5000 && !stopped(pid); ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    // The position may have moved on before the signal landed.
    position = read_position(pid, file);
    bool cut = position > 0 && position < size;
    if (cut) fs::resize_file(file, static_cast<uintmax_t>(position / 2));
    ::kill(pid, SIGCONT);
    return cut;
  }
  return false;
}

}  // namespace vmx::testing
