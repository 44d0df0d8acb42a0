// Work the page asks for again after every change (its checks): one job runs at a time away from
// the main loop, the newest waiting next; a job that a newer one has overtaken, waiting or done,
// is answered as superseded, so the page never shows an answer about a text it no longer holds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "host/external/preview.h"
#include "host/external/site_answer.h"

namespace vmx::host {

class LatestWork {
 public:
  explicit LatestWork(BackgroundWork& work) : work_(work) {}
  LatestWork(const LatestWork&) = delete;
  LatestWork& operator=(const LatestWork&) = delete;

  // `job` runs on the worker and touches nothing but what it holds.
  void Submit(std::function<SiteAnswer()> job, SiteReply reply);

 private:
  struct Job {
    std::function<SiteAnswer()> run;
    SiteReply reply;
  };
  void Start(Job job);
  void Finished(uint64_t number, SiteAnswer answer);

  BackgroundWork& work_;
  uint64_t newest_ = 0;  // the number of the latest job
  bool running_ = false;
  SiteReply running_reply_;
  std::optional<Job> waiting_;
  // Held by the work's answers: one that arrives after this object has gone finds it gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace vmx::host
