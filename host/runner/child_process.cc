// Child processes through posix_spawn, with only the standard streams handed down.
#include "host/runner/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace vmx::host {
namespace {

std::string_view WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool Counts(std::string_view line) { return !line.empty() && line[0] != '@'; }

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace

void OutputTail::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view piece = bytes.substr(0, end);
    line_.append(piece.substr(0, kMaxLine - std::min(kMaxLine, line_.size())));
    if (end == std::string_view::npos) return;
    std::string_view line = WithoutLineEnd(line_);
    if (Counts(line)) last_ = line;
    line_.clear();
    bytes.remove_prefix(end + 1);
  }
}

std::string OutputTail::Explanation() const {
  std::string_view unfinished = WithoutLineEnd(line_);
  return std::string(Counts(unfinished) ? unfinished : last_);
}

int SpawnWithStandardStreams(const std::string& program, const std::vector<std::string>& args,
                             int stdout_fd, pid_t* pid) {
  // The vector of pointers lives as long as the strings it points into: the caller's.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  int error = posix_spawn_file_actions_init(&actions);
  if (error != 0) return error;
  if (stdout_fd >= 0) error = posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  // The web engine's and GLib's descriptors (random device, /proc and cgroup files, sockets) are
  // not all close-on-exec; a compiler has no business with any of them.
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // posix_spawn reports a program that cannot be executed as an error, not as a child exiting 127.
  // A program written a moment ago is "busy" while a child that another thread started meanwhile
  // still holds a copy of the writer's descriptor; that lasts until the child's own exec.
  for (int attempt = 0; error == 0 || (error == ETXTBSY && attempt < 100); ++attempt) {
    if (attempt > 0) usleep(5'000);
    error = posix_spawn(pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    if (error != ETXTBSY) break;
  }
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

int WaitForExitCode(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 1;  // an exit code that cannot be read counts as a failure
  }
  return ExitCodeOf(status);
}

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& program,
                                                  const std::vector<std::string>& args,
                                                  std::string* failure) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    *failure = std::strerror(errno);
    return nullptr;
  }
  pid_t pid = 0;
  int error = SpawnWithStandardStreams(program, args, pipe_fds[1], &pid);
  close(pipe_fds[1]);
  if (error != 0) {
    close(pipe_fds[0]);
    *failure = std::strerror(error);
    return nullptr;
  }
  fcntl(pipe_fds[0], F_SETFL, fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid, pipe_fds[0]));
}

ChildProcess::~ChildProcess() {
  CloseOutput();
  if (!exit_code_) {
    Kill();
    WaitForExitCode(pid_);
  }
}

void ChildProcess::CloseOutput() {
  if (output_fd_ >= 0) close(output_fd_);
  output_fd_ = -1;
}

bool ChildProcess::ReadOutput() {
  char buffer[4096];
  while (output_fd_ >= 0) {
    ssize_t n = read(output_fd_, buffer, sizeof buffer);
    if (n > 0) {
      tail_.Append(std::string_view(buffer, static_cast<size_t>(n)));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return true;
    } else {
      CloseOutput();  // the end, or an error that will not go away
    }
  }
  return false;
}

std::optional<int> ChildProcess::Poll() {
  if (exit_code_) return exit_code_;
  int status = 0;
  pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    exit_code_ = ExitCodeOf(status);
  } else if (done < 0 && errno != EINTR) {
    exit_code_ = 1;
  }
  return exit_code_;
}

int ChildProcess::Wait() {
  while (ReadOutput()) {
    pollfd ready{output_fd_, POLLIN, 0};
    poll(&ready, 1, -1);
  }
  if (!exit_code_) exit_code_ = WaitForExitCode(pid_);
  return *exit_code_;
}

void ChildProcess::Ended(int wait_status) {
  if (!exit_code_) exit_code_ = ExitCodeOf(wait_status);
}

void ChildProcess::Terminate() {
  if (!exit_code_) kill(pid_, SIGTERM);
}

void ChildProcess::Kill() {
  if (!exit_code_) kill(pid_, SIGKILL);
}

}  // namespace vmx::host
