// The cheapest process that writes a file durably, the way a compile does: the floor for a
// small compile run as a process. Writes SIZE bytes to a temporary file beside OUTPUT, syncs it
// and renames it over OUTPUT.
//
//   trivial_writer OUTPUT [SIZE]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  size_t size = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 13;
  std::string temporary = std::string(argv[1]) + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return 1;
  std::vector<char> bytes(size, 'a');
  if (::write(fd, bytes.data(), size) != ssize_t(size) || ::fsync(fd) != 0) return 1;
  if (::rename(temporary.c_str(), argv[1]) != 0) return 1;
  return ::close(fd) == 0 ? 0 : 1;
}
