// PosixPlatform: the real files and processes of the runner; LookupEnvironment: the environment.
#pragma once

#include <sys/types.h>

#include <memory>
#include <span>

#include "host/runner/child_process.h"
#include "host/runner/env.h"
#include "host/runner/platform.h"

namespace vmx::host {

// A program held in an anonymous file in memory, so that it can be started where no folder the
// host may write to lets programs run (temporary folders mounted "noexec").
class MemoryProgram {
 public:
  // `bytes` copied into a new memory file, sealed against every change, and checked to be
  // reachable by its path. nullptr where the system has no memory files, none can be made, or
  // /proc does not show this process's descriptors.
  static std::unique_ptr<MemoryProgram> Make(std::span<const uint8_t> bytes);
  ~MemoryProgram();
  MemoryProgram(const MemoryProgram&) = delete;
  MemoryProgram& operator=(const MemoryProgram&) = delete;

  // The path a child is started with: "/proc/PID/fd/N" of this process. It names the file
  // through this process's table, not the child's, so the descriptor need not be handed down
  // (children get only the standard streams) and stays close-on-exec. A configuration file named
  // after the program (the path with ".ini") cannot exist there, as none could in a compile's new
  // folder. Valid while this object lives.
  const std::string& path() const { return path_; }

 private:
  MemoryProgram(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  int fd_;
  std::string path_;
};

// How a started child is waited for: this plain one blocks; the desktop's keeps its window alive
// and lets the user cancel.
class ChildWaiter {
 public:
  virtual ~ChildWaiter() = default;
  // Waits until the started child has ended; true when the user cancelled it (then it has been
  // ended).
  virtual bool Wait(ChildProcess& child) {
    child.Wait();
    return false;
  }

  // Takes over a child nobody waits for (the desktop's launcher, which may stay until the opened
  // program ends), so that no zombie is left: this one reaps it on a thread of its own.
  virtual void Reap(pid_t pid);
};

// OpenWithDefaultApp starts "xdg-open" as found on the PATH of `env`.
class PosixPlatform : public FilesAndProcesses {
 public:
  // `compiler_bytes` must outlive the platform, and `waiter` (the plain, blocking one when null)
  // too. `env` is where variables are looked up (XDG_RUNTIME_DIR, TMPDIR, XDG_CONFIG_HOME, HOME,
  // PATH).
  explicit PosixPlatform(std::span<const uint8_t> compiler_bytes, EnvLookup env = ProcessEnv(),
                         ChildWaiter* waiter = nullptr);

  std::optional<std::string> MakeCompileFolder(std::string* failure) override;
  void RemoveCompileFolder(const std::string& folder) override;
  uint32_t TickCount() override;
  std::span<const uint8_t> CompilerBytes() override { return compiler_bytes_; }
  std::string CompilerInMemory() override;
  bool WriteFile(const std::string& path, std::span<const uint8_t> bytes) override;
  bool WriteExecutable(const std::string& path, std::span<const uint8_t> bytes) override;
  bool PathExists(const std::string& path) override;
  PathKind KindOf(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  void DeleteFile(const std::string& path) override;
  std::optional<std::string> ReadFile(const std::string& path, size_t limit, int* error) override;
  int ReplaceFile(const std::string& path, std::string_view bytes, bool private_file) override;
  int MakePrivateFolder(const std::string& folder) override;
  ChildResult RunChild(const std::string& program, const std::vector<std::string>& args) override;
  std::string EditorInstallPath() override;
  void DebugOutput(const std::string& text) override;
  void OpenWithDefaultApp(const std::string& file_or_address) override;

 private:
  std::span<const uint8_t> compiler_bytes_;
  // Made at the first compile, then reused by every other; tried once.
  std::unique_ptr<MemoryProgram> memory_compiler_;
  bool memory_compiler_tried_ = false;
  EnvLookup env_;
  ChildWaiter plain_waiter_;
  ChildWaiter& waiter_;
};

// The environment of the process and the local site's place, for the application.
class LookupEnvironment : public Environment {
 public:
  explicit LookupEnvironment(EnvLookup env = ProcessEnv()) : env_(std::move(env)) {}

  std::optional<std::string> GetEnv(const std::string& name) override { return env_(name); }
  std::string LocalSiteBase() override { return local_site_base_; }

  // The file: address LocalSiteBase answers; "" until it is set.
  void set_local_site_base(std::string address) { local_site_base_ = std::move(address); }

 private:
  EnvLookup env_;
  std::string local_site_base_;
};

}  // namespace vmx::host
