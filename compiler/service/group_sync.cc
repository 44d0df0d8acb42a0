// Leader-follower batching of fdatasync and folder fsync.
#include "compiler/service/group_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace vmx {

void FlushBatch::join(Entry& entry) {
  std::unique_lock<std::mutex> lock(mutex_);
  waiting_.push_back(&entry);
  while (!entry.done) {
    if (flushing_) {
      flushed_.wait(lock);
      continue;
    }
    // Lead: flush everything that gathered, ourselves included.
    flushing_ = true;
    std::vector<Entry*> batch;
    batch.swap(waiting_);
    lock.unlock();
    flush_(batch);
    lock.lock();
    for (Entry* e : batch) e->done = true;
    flushing_ = false;
    flushed_.notify_all();
  }
}

GroupSync::GroupSync()
    : data_([](std::vector<FlushBatch::Entry*>& batch) {
        // Writing back all of them first lets the file system allocate and commit them in one
        // journal transaction; the waits that follow then find little left to do.
        for (FlushBatch::Entry* e : batch)
          (void)::sync_file_range(e->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        for (FlushBatch::Entry* e : batch) e->ok = ::fdatasync(e->fd) == 0;
      }),
      folders_([](std::vector<FlushBatch::Entry*>& batch) {
        std::map<std::string, bool> synced;
        for (FlushBatch::Entry* e : batch) {
          auto [at, fresh] = synced.try_emplace(e->folder, false);
          if (fresh) {
            int fd = ::open(e->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            at->second = fd >= 0 && ::fsync(fd) == 0;
            if (fd >= 0) ::close(fd);
          }
          e->ok = at->second;
        }
      }) {}

bool GroupSync::sync_data(int fd) {
  FlushBatch::Entry entry;
  entry.fd = fd;
  data_.join(entry);
  return entry.ok;
}

bool GroupSync::sync_folder(const std::string& folder) {
  FlushBatch::Entry entry;
  entry.folder = folder;
  folders_.join(entry);
  return entry.ok;
}

}  // namespace vmx
