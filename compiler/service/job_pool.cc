// A fixed set of threads; a count of compute slots; a queue scanned in arrival order.
#include "compiler/service/job_pool.h"

#include <algorithm>

namespace vmx {
namespace {

// Threads beyond the workers, for jobs that wait for a shared flush: the more jobs wait
// together, the fewer flushes the disk sees.
constexpr size_t kWaitingThreads = 32;
constexpr size_t kMaxWorkers = 256;

}  // namespace

size_t worker_count(int32_t setting) {
  if (setting >= 1) return std::min<size_t>(static_cast<size_t>(setting), kMaxWorkers);
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMaxWorkers);
}

JobPool::JobPool(size_t workers, Run run) : run_(std::move(run)), workers_(std::max<size_t>(workers, 1)) {
  size_t threads = workers_ == 1 ? 1 : workers_ + kWaitingThreads;
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

JobPool::~JobPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void JobPool::submit(Job job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(job));
    ++unfinished_;
  }
  changed_.notify_all();
}

void JobPool::wait_idle() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return unfinished_ == 0; });
}

void JobPool::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    auto startable = queue_.end();
    changed_.wait(lock, [&] {
      startable = queue_.end();
      if (computing_ < workers_) {
        startable = std::find_if(queue_.begin(), queue_.end(),
                                 [this](const Job& j) { return !running_.contains(j.seqid); });
      }
      return startable != queue_.end() || (stopping_ && queue_.empty());
    });
    if (startable == queue_.end()) return;
    Job job = std::move(*startable);
    queue_.erase(startable);
    running_.insert(job.seqid);
    ++computing_;
    bool computing = true;
    lock.unlock();

    auto stop_computing = [&] {
      std::lock_guard<std::mutex> guard(mutex_);
      if (!computing) return;
      computing = false;
      --computing_;
      changed_.notify_all();
    };
    run_(job, stop_computing);

    lock.lock();
    if (computing) --computing_;
    running_.erase(running_.find(job.seqid));
    --unfinished_;
    changed_.notify_all();
  }
}

}  // namespace vmx
