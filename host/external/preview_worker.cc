// The preview's worker process seen from the host: its limits, one request and its answer, and
// what its end means for the page.
#include "host/external/preview_worker.h"

#include <signal.h>
#include <string.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "host/external/preview_protocol.h"
#include "host/runner/texts.h"

namespace vmx::host {
namespace {

// A worker that has closed its end is given this long to be seen ending, so its own reason
// (a signal, a status) is told rather than the host's kill.
constexpr std::chrono::seconds kEndingGrace{2};

// Replaces only the first "%s". A pattern without one comes back unchanged.
std::string Fill(std::string_view pattern, std::string_view value) {
  std::string text(pattern);
  if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// from_chars accepts no sign or blank, and the whole text must be consumed, so "-1", " 5" and "1s"
// are refused. An overflowing number fails as out of range. Zero and anything above max are
// refused too.
std::optional<uint64_t> WholeAbove0(std::string_view text, uint64_t max) {
  uint64_t value = 0;
  auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || problem != std::errc() || end != text.data() + text.size()) return {};
  if (value == 0 || value > max) return {};
  return value;
}

}  // namespace

// Empty text gives the defaults unchanged. A name given twice keeps its last value.
std::optional<PreviewLimits> PreviewLimitsOf(std::string_view text, PreviewLimits defaults) {
  PreviewLimits limits = defaults;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (comma != std::string_view::npos && text.empty()) return std::nullopt;  // "cpu=1,"
    size_t equals = item.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view name = item.substr(0, equals);
    // Up to a terabyte of address space and a day of time: beyond, a number is a mistake.
    std::optional<uint64_t> value =
        WholeAbove0(item.substr(equals + 1), name == "address" ? 1u << 20 : 86400);
    // A value over its bound fails the whole text, as "address=99999999" does against the 1048576
    // MiB allowed.
    if (!value) return std::nullopt;
    if (name == "address") {
      limits.address_space_mib = *value;
    } else if (name == "cpu") {
      // The cast loses nothing, since cpu and wall were bounded by 86400 above.
      limits.cpu_seconds = static_cast<uint32_t>(*value);
    } else if (name == "wall") {
      limits.wall_seconds = static_cast<uint32_t>(*value);
    } else {
      return std::nullopt;
    }
  }
  return limits;
}

std::string WorkerEndingMessage(const WorkerEnding& ending, const PreviewLimits& limits) {
  // A worker that exited is told by its exit status.
  if (!ending.signalled) return Fill(kPreviewEndedWithStatus, std::to_string(ending.number));
  // SIGXCPU is the signal the kernel sends a process that goes over its processor-time limit, so
  // it is told as running out of time, with the configured bound.
  if (ending.number == SIGXCPU) return Fill(kPreviewOutOfCpu, std::to_string(limits.cpu_seconds));
  // sigabbrev_np gives the name without "SIG", or null for a number it does not know, which is
  // then told as a number.
  const char* name = sigabbrev_np(ending.number);
  return Fill(kPreviewEndedBySignal,
              name ? std::string("SIG") + name : std::to_string(ending.number));
}

PreviewWorker::PreviewWorker(std::string program, PreviewLimits limits)
    : program_(std::move(program)), limits_(limits) {}

void PreviewWorker::Stop() {
  stopping_ = true;
  wake_.Wake();
}

// A worker still running is kept. One that has ended is dropped and replaced, so every drawing
// starts with a live process.
std::optional<std::string> PreviewWorker::Started() {
  if (process_ && !process_->HasEnded()) return std::nullopt;
  process_.reset();
  pid_ = 0;
  std::string failure;
  // Shifting by 20 turns MiB into bytes; 0 stays 0, which means no bound.
  process_ = WorkerProcess::Start(program_, {std::string(kPreviewWorkerArgument)},
                                  limits_.address_space_mib << 20, &failure);
  if (!process_) return Fill(kPreviewNotStarted, failure);
  pid_ = process_->pid();
  return std::nullopt;
}

// A kill ends the worker at once. Reap waits until the deadline for it to end on its own, which is
// how its own status or signal reaches WorkerEndingMessage.
WorkerEnding PreviewWorker::Discard(bool kill, WorkerClock::time_point deadline) {
  WorkerEnding ending = kill ? process_->Kill() : process_->Reap(deadline);
  process_.reset();
  pid_ = 0;
  // The next preview finds a worker ready, as it would have found the one that ended.
  if (!stopping_) Started();
  return ending;
}

SiteAnswer PreviewWorker::Failure(const std::string& message) {
  return PreviewAnswer("render", 0, message);
}

// The target time is worked out again after every wake, so a Stop or an overtaking that comes
// during the wait takes effect at once. Stopping sets the target to start, which is already past.
PreviewWorker::Waited PreviewWorker::WaitFor(bool write, const std::atomic<bool>& overtaken,
                                             WorkerClock::time_point start) {
  WorkerClock::time_point deadline = start + std::chrono::seconds(limits_.wall_seconds);
  for (;;) {
    WorkerClock::time_point until = deadline;
    if (stopping_) until = start;
    if (overtaken) until = std::min(until, start + kOvertakenGrace);
    switch (process_->Wait(write, wake_.fd(), until)) {
      case WorkerWait::kReady:
        return Waited::kReady;
      case WorkerWait::kWoken:
        wake_.Drain();  // then the flags say whether it was for this drawing
        break;
      case WorkerWait::kDeadline:
        // Only reaching the wall deadline counts as a timeout. An earlier target came from
        // stopping or overtaking and means giving up. With wall=1, an overtaken drawing's start
        // plus 1 s equals the deadline and is reported as a timeout.
        return until == deadline ? Waited::kTimedOut : Waited::kGivenUp;
    }
  }
}

SiteAnswer PreviewWorker::Draw(const PreviewRequest& request, const std::atomic<bool>& overtaken) {
  // After Stop no worker is started, and one left over is killed.
  if (stopping_) {
    if (process_) Discard(/*kill=*/true, {});
    return {true, std::string(kSupersededAnswer)};
  }
  if (std::optional<std::string> failure = Started()) return Failure(*failure);
  // The processor-time bound is set again before each request. A worker that cannot have it set is
  // killed and not used.
  if (!process_->AllowCpu(limits_.cpu_seconds)) {
    Discard(/*kill=*/true, {});
    return Failure(Fill(kPreviewNotStarted, "its processor time cannot be bounded"));
  }
  // Each request gets a new id, so an answer left over from an earlier request is told apart.
  uint64_t id = next_id_++;
  std::string message = EncodeDrawRequest({id, request});
  WorkerClock::time_point start = WorkerClock::now();
  WorkerClock::time_point deadline = start + std::chrono::seconds(limits_.wall_seconds);

  // Until the worker has the request and has answered it whole: its bytes, then ours.
  std::string_view unsent = message;
  std::string answer;
  std::optional<size_t> length;
  char buffer[64 * 1024];
  // The whole request is written before anything is read. A worker that answers early is read only
  // once its request is fully sent.
  for (;;) {
    bool writing = !unsent.empty();
    Waited waited = WaitFor(writing, overtaken, start);
    if (waited == Waited::kGivenUp) {
      Discard(/*kill=*/true, {});
      return {true, std::string(kSupersededAnswer)};
    }
    if (waited == Waited::kTimedOut) {
      Discard(/*kill=*/true, {});
      return Failure(Fill(kPreviewOutOfTime, std::to_string(limits_.wall_seconds)));
    }
    ptrdiff_t n = writing ? process_->Send(unsent) : process_->Receive(buffer, sizeof buffer);
    // A failed send or receive means the worker closed its end. It is given kEndingGrace, never
    // past the wall deadline, to be reaped so its own reason is told.
    if (n < 0) {
      WorkerEnding ending =
          Discard(/*kill=*/false, std::min(deadline, WorkerClock::now() + kEndingGrace));
      return Failure(WorkerEndingMessage(ending, limits_));
    }
    if (writing) {
      unsent.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    answer.append(buffer, static_cast<size_t>(n));
    // The length is read once, as soon as the whole header has arrived. Later chunks only add to
    // the body.
    if (!length && (length = MessageLength(answer))) {
      // Checked before the body is read, so a worker that announces a huge answer is killed rather
      // than buffered.
      if (*length > kMaxPreviewAnswerBytes) {
        Discard(/*kill=*/true, {});
        return Failure(Fill(kPreviewBadAnswer, "it is too long"));
      }
      answer.reserve(kPreviewMessageHeader + *length);
    }
    if (!length || answer.size() < kPreviewMessageHeader + *length) continue;
    std::string error;
    std::optional<DrawAnswer> drawn;
    // A request has one answer, so any byte beyond it is refused, and the worker is killed.
    if (answer.size() > kPreviewMessageHeader + *length) {
      error = "more than one answer";
    } else {
      drawn = DecodeDrawAnswer(std::string_view(answer).substr(kPreviewMessageHeader), &error);
      if (drawn && drawn->id != id) error = "the answer to another request";
    }
    if (!error.empty()) {
      Discard(/*kill=*/true, {});
      return Failure(Fill(kPreviewBadAnswer, error));
    }
    // A whole, valid answer that was overtaken is dropped, but the worker that gave it is kept for
    // the next drawing.
    if (overtaken) return {true, std::string(kSupersededAnswer)};
    return PreviewAnswer(drawn->drawing);
  }
}

}  // namespace vmx::host
