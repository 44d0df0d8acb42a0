// Group commit for the request server: jobs that finish close together share the disk's flushes.
// Each job waits for its own syncs on a thread of its own, beside the others that wait: the file
// system folds data syncs that are under way at the same moment into one journal commit, and a
// folder is synced once for every job whose rename came before that sync started (the others
// wait for it, then share the next), so a burst of jobs costs about one flush of their data and
// one of their folder, and a lone job waits for nobody. (Measured against a leader that syncs a
// gathered batch one file after the other, this carried about twice the jobs per second, because
// a batch's syncs then no longer run in turn.)
// The workers meanwhile compile the next jobs: a job gives up its compute slot when it starts
// waiting (JobSync). The group also keeps the files that jobs displace, to be the next jobs'
// temporary files (SparePool); the server gives them up when it has been idle a moment.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "compiler/frame/replacing_file.h"

namespace vmx {

class GroupSync final : public SyncGroup {
 public:
  bool sync_data(int fd) override;
  bool sync_folder(const std::string& folder) override;
  SparePool* spares() override { return &spares_; }

 private:
  SparePool spares_;
  struct Folder {
    uint64_t started = 0;    // syncs begun, numbered from 1
    uint64_t finished = 0;   // the number of the last one ended
    uint64_t succeeded = 0;  // the number of the last one that succeeded
    bool running = false;
    size_t users = 0;
    std::condition_variable done;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Folder> folders_;
};

// One job's view of the shared GroupSync: tells its pool when the job stops computing and starts
// waiting for the disk, so that another job may compile meanwhile and finish in time to share
// the same flush.
class JobSync final : public SyncGroup {
 public:
  JobSync(SyncGroup& shared, std::function<void()> on_wait)
      : shared_(shared), on_wait_(std::move(on_wait)) {}
  bool sync_data(int fd) override {
    if (on_wait_) std::exchange(on_wait_, nullptr)();
    return shared_.sync_data(fd);
  }
  bool sync_folder(const std::string& folder) override { return shared_.sync_folder(folder); }
  SparePool* spares() override { return shared_.spares(); }

 private:
  SyncGroup& shared_;
  std::function<void()> on_wait_;
};

}  // namespace vmx
