// The external object's dispatch and its three methods.
#include "host/external/external.h"

#include <iterator>

#include "host/runner/ascii.h"
#include "host/runner/runner.h"

namespace vmx::host {

// A linear, case-blind scan returns the first matching row's position plus one, so "finishmake"
// gives 2. Because ids start at 1, 0 and kDispIdUnknown fall outside the table.
int32_t CExternal::GetIdOfName(std::string_view name) {
  for (size_t i = 0; i < std::size(kMethods); ++i) {
    if (EqualsIgnoringAsciiCase(kMethods[i].name, name)) return static_cast<int32_t>(i + 1);
  }
  return kDispIdUnknown;
}

std::span<const ExternalMethod> CExternal::Methods() { return kMethods; }

CallOutcome CExternal::Invoke(std::string_view name, std::span<const std::string> args) {
  return Invoke(GetIdOfName(name), args);
}

CallOutcome CExternal::Invoke(int32_t id, std::span<const std::string> args) {
  // Ids outside 1..table size are refused before indexing, and the argument count is checked next,
  // so each run function may index its arguments without further checks.
  if (id < 1 || static_cast<size_t>(id) > std::size(kMethods)) {
    return {CallStatus::kUnknownMethod, 0};
  }
  const ExternalMethod& method = kMethods[id - 1];
  if (args.size() != method.arguments) return {CallStatus::kWrongArgumentCount, 0};
  return {CallStatus::kOk, (this->*method.run)(args)};
}

// Takes its two arguments and does nothing but answer 0.
int32_t CExternal::ShowDialog(std::span<const std::string>) { return 0; }

int32_t CExternal::FinishMake(std::span<const std::string> args) {
  return vmx::host::FinishMake(seams_, args[0], args[1], &last_outcome_);
}

int32_t CExternal::FinishMakeBat(std::span<const std::string> args) {
  // Outside batch mode the runner answers -1 and leaves the last outcome as it was.
  return vmx::host::FinishMakeBat(seams_, batch_mode_, args[0], args[1], args[2],
                                  &last_outcome_);
}

}  // namespace vmx::host
