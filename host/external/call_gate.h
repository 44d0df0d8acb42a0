// CallGate: the one rule for when a call of a page's object may run. A call's dialogs and its
// compile run nested main loops, through which another call (from another frame, a worker's page,
// the site's object) or a close of the window could arrive in the middle of the first. So calls
// run one at a time, and what must not happen under a running call waits for its end.
#pragma once

#include <functional>
#include <vector>

namespace vmx::host {

class CallGate {
 public:
  // true while a call runs.
  bool busy() const { return busy_; }

  // Runs `call` and true when no call runs; false, running nothing, when one does. What waits for
  // the end of the call (WhenIdle) runs once it is over.
  bool Run(const std::function<void()>& call);

  // Runs `deferred` now when no call runs, else as soon as the running call has ended.
  void WhenIdle(std::function<void()> deferred);

 private:
  bool busy_ = false;
  std::vector<std::function<void()>> deferred_;
};

}  // namespace vmx::host
