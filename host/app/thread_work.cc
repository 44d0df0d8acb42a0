// Work on a thread, its answer on the main loop.
#include "host/app/thread_work.h"

#include <utility>

namespace vmx::host {

ThreadWork::~ThreadWork() {
  // The join comes first so the thread cannot add an idle source after this removal; removing the
  // source drops an answer not yet delivered.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  if (source_) g_source_remove(source_);
}

void ThreadWork::Run(std::function<SiteAnswer()> work, std::function<void(SiteAnswer)> done) {
  // done_ is replaced only after the join, because the previous thread's queued OnDone must
  // already have taken its callback.
  if (thread_.joinable()) thread_.join();
  done_ = std::move(done);
  thread_ = std::thread([this, work = std::move(work)] {
    SiteAnswer answer = work();
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(answer);
    source_ = g_idle_add(&ThreadWork::OnDone, this);
  });
}

gboolean ThreadWork::OnDone(gpointer self) {
  auto* work = static_cast<ThreadWork*>(self);
  std::optional<SiteAnswer> answer;
  {
    std::lock_guard<std::mutex> lock(work->mutex_);
    work->source_ = 0;
    answer = std::exchange(work->answer_, std::nullopt);
  }
  // done_ is taken and cleared before the call, so `done` may start another Run.
  std::function<void(SiteAnswer)> done = std::move(work->done_);
  work->done_ = nullptr;
  if (done && answer) done(std::move(*answer));
  return G_SOURCE_REMOVE;
}

}  // namespace vmx::host
