// CExternal: the page's external object, as a platform-free method table. The web view's bridge
// turns a script call into a method name and string arguments, and the integer result back.
//
// The application owns the one object and hands it to what needs it (the bridge's handler, the
// site object); tests build their own. Whether a call may run at all (one at a time) is decided
// before it reaches the object, by the bridge's CallGate.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/runner/platform.h"
#include "host/runner/runner.h"

namespace vmx::host {

class CExternal;

// One row of the method table: the name the page calls, its argument count and what runs it.
// The dispatch id of a row is its position, counting from 1.
struct ExternalMethod {
  std::string_view name;
  size_t arguments;
  int32_t (CExternal::*run)(std::span<const std::string> args);
};

// The id for a name the table lacks.
inline constexpr int32_t kDispIdUnknown = -1;

enum class CallStatus {
  kOk,                  // the method ran; `result` is its value
  kUnknownMethod,       // no method of that name or id
  kWrongArgumentCount,  // the method was not run
};

struct CallOutcome {
  CallStatus status = CallStatus::kOk;
  int32_t result = 0;
};

class CExternal {
 public:
  // `seams` are where the compile methods run; they must outlive the object. `batch_mode` is
  // fixed at start-up from the command line and read by "FinishMakeBat".
  CExternal(RunnerSeams seams, bool batch_mode) : seams_(std::move(seams)), batch_mode_(batch_mode) {}
  CExternal(const CExternal&) = delete;
  CExternal& operator=(const CExternal&) = delete;

  bool BatchMode() const { return batch_mode_; }

  // What became of the last FinishMake, or FinishMake in batch mode; kNone before the first.
  const MakeOutcome& LastOutcome() const { return last_outcome_; }

  // The method table, in id order; the page's bridge offers exactly these:
  //   "ShowDialog" 2 (ignored), "FinishMake" 2 (definition, photo address),
  //   "FinishMakeBat" 3 (name, definition, photo address).
  static std::span<const ExternalMethod> Methods();

  // The id of a method name, matched without regard to ASCII case; kDispIdUnknown if none.
  static int32_t GetIdOfName(std::string_view name);

  // Runs the method with string arguments (UTF-8).
  CallOutcome Invoke(int32_t id, std::span<const std::string> args);
  CallOutcome Invoke(std::string_view name, std::span<const std::string> args);

 private:
  int32_t ShowDialog(std::span<const std::string> args);
  int32_t FinishMake(std::span<const std::string> args);
  int32_t FinishMakeBat(std::span<const std::string> args);

  static constexpr ExternalMethod kMethods[] = {
      {"ShowDialog", 2, &CExternal::ShowDialog},
      {"FinishMake", 2, &CExternal::FinishMake},
      {"FinishMakeBat", 3, &CExternal::FinishMakeBat},
  };

  RunnerSeams seams_;
  const bool batch_mode_;
  MakeOutcome last_outcome_;
};

}  // namespace vmx::host
