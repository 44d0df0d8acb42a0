// MemoryProgram through memfd_create, sealed, reopened read-only.
#include "host/runner/memory_program.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vmx::host {
namespace {

// Newer kernels can refuse to execute memory files unless they are made executable on purpose
// (vm.memfd_noexec); older ones know neither flag and refuse it as invalid.
#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool SameFile(int fd, const std::string& path) {
  struct stat by_fd, by_path;
  return fstat(fd, &by_fd) == 0 && stat(path.c_str(), &by_path) == 0 &&
         by_fd.st_dev == by_path.st_dev && by_fd.st_ino == by_path.st_ino;
}

}  // namespace

std::unique_ptr<MemoryProgram> MemoryProgram::Make(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return nullptr;
  constexpr unsigned kFlags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
  int writer = memfd_create("vmxmk", kFlags | MFD_EXEC);
  if (writer < 0 && errno == EINVAL) writer = memfd_create("vmxmk", kFlags);
  if (writer < 0) return nullptr;
  std::string own = "/proc/self/fd/" + std::to_string(writer);
  // Sealed, the bytes can change no more, whoever gets hold of the descriptor.
  bool ok = WriteAll(writer, bytes) &&
            fcntl(writer, F_ADD_SEALS,
                  F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
  // Kept only read-only: a program is not run while a descriptor may still write it (ETXTBSY).
  int fd = ok ? open(own.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  close(writer);
  if (fd < 0) return nullptr;
  // Another process's numbers (a /proc of another PID namespace) would name another file.
  std::string path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
  if (!SameFile(fd, path)) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<MemoryProgram>(new MemoryProgram(fd, std::move(path)));
}

MemoryProgram::~MemoryProgram() { close(fd_); }

}  // namespace vmx::host
