// Input files are regular files, opened without waiting for anything.
#include "compiler/base/open_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vmx {

int open_regular_file(const std::string& path) {
  // O_NONBLOCK keeps the open of a FIFO without writer from waiting; the type test follows.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  // Regular files ignore the flag, but clearing it leaves an ordinary descriptor behind.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::FILE* open_input(const std::string& path) {
  int fd = open_regular_file(path);
  if (fd < 0) return nullptr;
  std::FILE* in = ::fdopen(fd, "rb");
  if (!in) ::close(fd);
  return in;
}

}  // namespace vmx
