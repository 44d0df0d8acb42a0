// "Did you mean" picks likely slips and nothing else.
#include "compiler/check/suggest.h"

#include <gtest/gtest.h>

namespace vmx::check {
namespace {

TEST(Suggest, ClosestKnownName) {
  constexpr std::string_view kNames[] = {"radius", "threshold", "KSize", "bBlurHorizontal"};
  struct Case {
    const char* typed;
    const char* expected;
  } cases[] = {
      {"raduis", "radius"},       // swapped neighbours
      {"Radius", "radius"},       // case only
      {"radiuss", "radius"},      // one insertion
      {"ksize", "KSize"},         // case
      {"treshold", "threshold"},  // one deletion
      {"bBlurHorizontl", "bBlurHorizontal"},
      {"colour", ""},  // nothing close
      {"ra", ""},      // too short to guess
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(closest(c.typed, kNames), c.expected);
  }
}

}  // namespace
}  // namespace vmx::check
