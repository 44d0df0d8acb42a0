// One job at a time, the newest next.
#include "host/external/latest_work.h"

#include <string>
#include <utility>

namespace vmx::host {

void LatestWork::Submit(std::function<SiteAnswer()> job, SiteReply reply) {
  // Every submission takes a new number, so a running job whose number is no longer newest_ is
  // answered as superseded in Finished.
  ++newest_;
  if (!running_) {
    Start({std::move(job), std::move(reply)});
    return;
  }
  // Only one job waits. The one it replaces is answered at once and never runs.
  if (waiting_) waiting_->reply({true, std::string(kSupersededAnswer)});
  waiting_ = Job{std::move(job), std::move(reply)};
}

void LatestWork::Start(Job job) {
  running_ = true;
  running_reply_ = std::move(job.reply);
  uint64_t number = newest_;
  // The weak pointer lets a completion that arrives after this object is destroyed skip Finished.
  work_.Run(std::move(job.run), [this, number, alive = std::weak_ptr<int>(alive_)](SiteAnswer a) {
    if (alive.lock()) Finished(number, std::move(a));
  });
}

void LatestWork::Finished(uint64_t number, SiteAnswer answer) {
  running_ = false;
  SiteReply reply = std::move(running_reply_);
  running_reply_ = nullptr;
  // For example, job 1 runs while 2 and 3 arrive: 2 is superseded in Submit, 1 is superseded here,
  // and 3 starts next.
  if (number != newest_) answer = {true, std::string(kSupersededAnswer)};
  if (reply) reply(std::move(answer));
  if (waiting_) {
    Job next = std::move(*waiting_);
    waiting_.reset();
    Start(std::move(next));
  }
}

}  // namespace vmx::host
