// The syncs of one job; see group_sync.h for how they are shared.
#include "compiler/service/group_sync.h"

#include <fcntl.h>
#include <unistd.h>

namespace vmx {

bool GroupSync::sync_data(int fd) { return ::fdatasync(fd) == 0; }

bool GroupSync::sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace vmx
