// The request server's workers: jobs compiled several at a time, taken in the order they arrived.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "compiler/service/settings.h"

namespace vmx {

class JobPool {
 public:
  struct Job {
    int connection;     // answered by `run`
    uint32_t seqid;
    Settings settings;  // as they stood when the request arrived
  };
  // Compiles and answers one job. Calls `stop_computing` when the job only waits for the disk
  // any more, which lets another job start compiling.
  using Run = std::function<void(Job& job, const std::function<void()>& stop_computing)>;

  // At most `workers` jobs compute at once (at least 1). With one worker, jobs run strictly one
  // after the other, each to its reply; with more, further jobs may wait for the disk together.
  JobPool(size_t workers, Run run);
  // Finishes every job submitted, then stops the threads.
  ~JobPool();
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  // Jobs start in the order submitted, except that a job never starts while an earlier one of
  // the same number is still running: both would write the same file.
  void submit(Job job);
  // Returns once every job submitted so far has been answered.
  void wait_idle();

 private:
  void work();

  Run run_;
  size_t workers_;
  std::mutex mutex_;
  // Threads wait for a job they may start on `startable_`, one woken per job or slot that
  // appears (waking them all for each would cost dozens of switches a job); wait_idle waits on
  // `idle_`.
  std::condition_variable startable_;
  std::condition_variable idle_;
  std::deque<Job> queue_;
  // Numbers of the jobs started and not yet answered, one entry per job. Reserved for one job per
  // thread, so that starting a job allocates nothing: a worker must not fail for memory between
  // taking a job and answering it.
  std::vector<uint32_t> running_;
  size_t computing_ = 0;
  size_t unfinished_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The number of workers a setting asks for: below 1 means one per core.
size_t worker_count(int32_t setting);

}  // namespace vmx
