// The syncs of one job; see group_sync.h for how they are shared.
#include "compiler/service/group_sync.h"

#include <fcntl.h>
#include <unistd.h>

namespace vmx {

bool GroupSync::sync_data(int fd) { return ::fdatasync(fd) == 0; }

bool GroupSync::sync_folder(const std::string& folder) {
  std::unique_lock<std::mutex> lock(mutex_);
  Folder& state = folders_[folder];
  ++state.users;
  // The caller's rename is done: any sync of the folder that starts from now on covers it, and
  // one under way may have started before it and does not.
  const uint64_t needed = state.started + 1;
  while (state.finished < needed) {
    if (state.running) {
      state.done.wait(lock);
      continue;
    }
    state.running = true;
    const uint64_t mine = ++state.started;
    lock.unlock();
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    lock.lock();
    state.running = false;
    state.finished = mine;
    if (ok) state.succeeded = mine;
    state.done.notify_all();
  }
  bool ok = state.succeeded >= needed;
  // The table holds only folders in use.
  if (--state.users == 0) folders_.erase(folder);
  return ok;
}

}  // namespace vmx
