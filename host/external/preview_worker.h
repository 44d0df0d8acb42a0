// The designer's previews drawn out of the host's process: a long-lived worker process (the
// preview worker program, "--preview-worker") draws them one at a time, bounded in address space
// and processor time by resource limits and in wall time by the host, which kills it when the
// time is up. A worker that crashes, aborts, runs out of memory or time, or answers with anything
// but a well-formed answer costs the host nothing but that preview: the page gets the usual error
// answer saying why, and a new worker is started for the next one. One that stays alive keeps the
// image library started and its memory warm, so a preview after each keystroke stays fast.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/external/preview.h"
#include "host/runner/worker_process.h"

namespace vmx::host {

// The private argument that makes the worker program serve requests on its standard input.
inline constexpr std::string_view kPreviewWorkerArgument = "--preview-worker";
// The environment variable that replaces the limits (PreviewLimitsOf): for tests and for users
// whose designs need more.
inline constexpr const char* kPreviewLimitsVariable = "TRELVAN_PREVIEW_LIMITS";

#ifdef __SANITIZE_ADDRESS__
// AddressSanitizer reserves terabytes of address space for its shadow at the start: a worker
// built with it cannot start under any bound on it.
inline constexpr uint64_t kDefaultPreviewAddressMiB = 0;
#else
inline constexpr uint64_t kDefaultPreviewAddressMiB = 4096;
#endif

struct PreviewLimits {
  uint64_t address_space_mib = kDefaultPreviewAddressMiB;  // of its whole address space; 0: none
  uint32_t cpu_seconds = 30;   // of processor time per preview, all threads together
  uint32_t wall_seconds = 30;  // per preview, from its request to its answer
};

// "address=MIB,cpu=SECONDS,wall=SECONDS", any of them in any order, each a whole number above 0:
// `defaults` with those replaced. nullopt for any other text.
std::optional<PreviewLimits> PreviewLimitsOf(std::string_view text, PreviewLimits defaults = {});

// What the page is told of a worker that ended while it drew.
std::string WorkerEndingMessage(const WorkerEnding& ending, const PreviewLimits& limits);

// An overtaken drawing is left this long from its start to finish before its worker is killed:
// most previews take less, and a new worker (its start and the image library's) costs more than
// the rest of a short drawing.
inline constexpr std::chrono::milliseconds kOvertakenGrace{1000};

class PreviewWorker final : public PreviewDrawer {
 public:
  // `program`: the worker program's path.
  PreviewWorker(std::string program, PreviewLimits limits);
  PreviewWorker(const PreviewWorker&) = delete;
  PreviewWorker& operator=(const PreviewWorker&) = delete;

  SiteAnswer Draw(const PreviewRequest& request, const std::atomic<bool>& overtaken) override;
  void Wake() override { wake_.Wake(); }

  // From any thread, at the program's end: a drawing under way is given up at once, and none
  // is drawn after it.
  void Stop();

  // The running worker's process id, 0 while there is none.
  pid_t pid() const { return pid_.load(); }

 private:
  enum class Waited { kReady, kGivenUp, kTimedOut };
  // Starts a worker unless one runs; the reason when none can be started.
  std::optional<std::string> Started();
  Waited WaitFor(bool write, const std::atomic<bool>& overtaken, WorkerClock::time_point start);
  // Ends the worker (killed unless it has ended), the next drawing starts another.
  WorkerEnding Discard(bool kill, WorkerClock::time_point deadline);
  SiteAnswer Failure(const std::string& message);

  std::string program_;
  PreviewLimits limits_;
  WakePipe wake_;
  std::atomic<bool> stopping_{false};
  std::unique_ptr<WorkerProcess> process_;  // the drawing thread's
  std::atomic<pid_t> pid_{0};
  uint64_t next_id_ = 1;
};

}  // namespace vmx::host
