// One call at a time, and what waits for it.
#include "host/external/call_gate.h"

#include <utility>

namespace vmx::host {

bool CallGate::Run(const std::function<void()>& call) {
  if (busy_) return false;
  busy_ = true;
  struct Done {
    bool& busy;
    ~Done() { busy = false; }
  } done{busy_};
  call();
  busy_ = false;
  std::vector<std::function<void()>> deferred = std::exchange(deferred_, {});
  for (std::function<void()>& run : deferred) run();
  return true;
}

void CallGate::WhenIdle(std::function<void()> deferred) {
  if (busy_) {
    deferred_.push_back(std::move(deferred));
  } else {
    deferred();
  }
}

}  // namespace vmx::host
