// A program held in an anonymous file in memory, so that it can be started where no folder the
// host may write to lets programs run (temporary folders mounted "noexec").
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace vmx::host {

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
  // (children get only the standard streams) and stays close-on-exec. Valid while this object
  // lives.
  const std::string& path() const { return path_; }

 private:
  MemoryProgram(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  int fd_;
  std::string path_;
};

}  // namespace vmx::host
