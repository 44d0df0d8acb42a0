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
  running_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

JobPool::~JobPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  startable_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void JobPool::submit(Job job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(job));
    ++unfinished_;
  }
  startable_.notify_one();
}

void JobPool::wait_idle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return unfinished_ == 0; });
}

void JobPool::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    auto startable = queue_.end();
    startable_.wait(lock, [&] {
      startable = queue_.end();
      if (computing_ < workers_) {
        startable = std::find_if(queue_.begin(), queue_.end(),
                                 [this](const Job& j) {
                                   return std::find(running_.begin(), running_.end(), j.seqid) ==
                                          running_.end();
                                 });
      }
      return startable != queue_.end() || (stopping_ && queue_.empty());
    });
    if (startable == queue_.end()) return;
    Job job = std::move(*startable);
    queue_.erase(startable);
    running_.push_back(job.seqid);
    ++computing_;
    bool computing = true;
    // Several jobs may have become startable at once (a slot and a number freed together): the
    // next waiting thread looks for another.
    if (!queue_.empty() && computing_ < workers_) startable_.notify_one();
    lock.unlock();

    auto stop_computing = [&] {
      std::lock_guard<std::mutex> guard(mutex_);
      if (!computing) return;
      computing = false;
      --computing_;
      startable_.notify_one();
    };
    // The run answers its job whatever happens; nothing it lets escape may end this thread.
    try {
      run_(job, stop_computing);
    } catch (...) {
    }

    lock.lock();
    if (computing) --computing_;
    auto entry = std::find(running_.begin(), running_.end(), job.seqid);
    *entry = running_.back();
    running_.pop_back();
    --unfinished_;
    if (unfinished_ == 0) idle_.notify_all();
    // This thread looks for the next job itself; a job of the same number that waited for this
    // one may now start on another.
    if (!queue_.empty()) startable_.notify_one();
  }
}

}  // namespace vmx
