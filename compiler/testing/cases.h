// How many cases a property test runs in this build.
#pragma once

#include <algorithm>

namespace vmx::testing {

// A property test's full number of cases in an optimised build; a part of it where each case
// costs several times as much (the sanitizers, a debug build), as the build sets
// VMX_TEST_CASES_DIVISOR, but never fewer than `reaching`: the cases come from fixed seeds in a
// fixed order, and the first `reaching` of them take every branch of the generator that the whole
// run takes.
constexpr int scaled_cases(int full, int reaching) {
  return std::clamp(full / VMX_TEST_CASES_DIVISOR, std::min(reaching, full), full);
}

}  // namespace vmx::testing
