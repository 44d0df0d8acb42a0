// The background work of the desktop program: a thread of its own for each piece, its answer
// carried back to the GTK main loop.
#pragma once

#include <glib.h>

#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "host/external/preview.h"

namespace vmx::host {

// Runs one piece of work at a time (the preview queue never asks for more); Run waits for the
// previous thread to end, which it has once its answer has been delivered. The end of the object
// waits for a running piece and drops its answer.
class ThreadWork final : public BackgroundWork {
 public:
  ThreadWork() = default;
  ~ThreadWork() override;
  ThreadWork(const ThreadWork&) = delete;
  ThreadWork& operator=(const ThreadWork&) = delete;

  void Run(std::function<SiteAnswer()> work, std::function<void(SiteAnswer)> done) override;

 private:
  static gboolean OnDone(gpointer self);

  std::thread thread_;
  std::function<void(SiteAnswer)> done_;  // the main loop's thread only
  std::mutex mutex_;                      // guards what the thread hands over:
  std::optional<SiteAnswer> answer_;
  guint source_ = 0;  // the main loop's call of OnDone, once the thread has added it
};

}  // namespace vmx::host
