// Group commit for the request server: jobs that finish close together share one flush of their
// frame files' data and one sync of each output folder, the way databases batch their log writes.
// A job waits for the flush that covers its file; while one flush runs, the jobs finishing meanwhile
// gather for the next, so the batches grow with the load and a lone job waits for nobody.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "compiler/frame/replacing_file.h"

namespace vmx {

// Callers that arrive while a flush runs are flushed together by one of them, the next leader.
class FlushBatch {
 public:
  struct Entry {
    int fd = -1;         // a file to sync, or
    std::string folder;  // a folder to sync
    bool ok = false;     // set by the flush
    bool done = false;
  };
  using Flush = std::function<void(std::vector<Entry*>& batch)>;

  explicit FlushBatch(Flush flush) : flush_(std::move(flush)) {}
  // Returns once a flush has covered `entry`; then entry.ok tells how it went.
  void join(Entry& entry);

 private:
  Flush flush_;
  std::mutex mutex_;
  std::condition_variable flushed_;
  std::vector<Entry*> waiting_;
  bool flushing_ = false;
};

class GroupSync final : public SyncGroup {
 public:
  GroupSync();
  // Starts writing back every file of the batch, then waits for each: the journal commit the
  // first wait forces carries the others too.
  bool sync_data(int fd) override;
  // One fsync for each distinct folder of the batch.
  bool sync_folder(const std::string& folder) override;

 private:
  FlushBatch data_;
  FlushBatch folders_;
};

// One job's view of the shared GroupSync: tells its pool when the job stops computing and starts
// waiting for the disk, so that another job may compile meanwhile and join the same flush.
class JobSync final : public SyncGroup {
 public:
  JobSync(SyncGroup& shared, std::function<void()> on_wait)
      : shared_(shared), on_wait_(std::move(on_wait)) {}
  bool sync_data(int fd) override {
    if (on_wait_) std::exchange(on_wait_, nullptr)();
    return shared_.sync_data(fd);
  }
  bool sync_folder(const std::string& folder) override { return shared_.sync_folder(folder); }

 private:
  SyncGroup& shared_;
  std::function<void()> on_wait_;
};

}  // namespace vmx
