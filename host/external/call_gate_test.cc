// Tests of the one rule for when a page's call may run.
#include "host/external/call_gate.h"

#include <gtest/gtest.h>

#include <string>

namespace vmx::host {
namespace {

// A call's dialog runs a nested main loop: another call arriving there is refused, a close waits
// for the end of the call, and after it the next call runs.
TEST(CallGateTest, OneCallAtATimeAndWhatWaitsRunsAfterIt) {
  CallGate gate;
  std::string log;
  bool nested_ran = true;
  EXPECT_TRUE(gate.Run([&] {
    log += "call;";
    EXPECT_TRUE(gate.busy());
    nested_ran = gate.Run([&] { log += "nested;"; });
    gate.WhenIdle([&] { log += "close;"; });
    log += "end;";
  }));
  EXPECT_FALSE(nested_ran);
  EXPECT_EQ(log, "call;end;close;");
  EXPECT_FALSE(gate.busy());
  gate.WhenIdle([&] { log += "now;"; });
  EXPECT_TRUE(gate.Run([&] { log += "next;"; }));
  EXPECT_EQ(log, "call;end;close;now;next;");
}

// A call that throws still ends: the gate does not stay shut.
TEST(CallGateTest, AThrowingCallLeavesTheGateOpen) {
  CallGate gate;
  EXPECT_THROW(gate.Run([] { throw 1; }), int);
  EXPECT_FALSE(gate.busy());
  EXPECT_TRUE(gate.Run([] {}));
}

}  // namespace
}  // namespace vmx::host
