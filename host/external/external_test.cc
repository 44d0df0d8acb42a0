// Tests of the external object's method table and dispatch, through the recording fake platform.
#include "host/external/external.h"

#include <gtest/gtest.h>

#include "host/runner/testing/fake_platform.h"

namespace vmx::host {
namespace {

using testing::FakePlatform;
using Args = std::vector<std::string>;

// Arguments for FinishMake: a definition and a file address whose path, /p/a.jpg, the fixture
// marks as existing on the fake.
const Args kMake = {"<frame/>", "file:///p/a.jpg"};
// FinishMakeBat takes a frame name first, and the tests expect the made file named after it,
// beside the photo.
const Args kMakeBat = {"frame01", "<frame/>", "file:///p/a.jpg"};

class ExternalTest : public ::testing::Test {
 protected:
  // Both argument lists name this photo, so it is made to exist before any test runs.
  ExternalTest() { fake.existing.insert("/p/a.jpg"); }

  FakePlatform fake;
  // Both objects share one fake, so their runs and log lines pile up in fake.runs and fake.log in
  // call order.
  CExternal external{fake.runner(), false};
  CExternal batch{fake.runner(), true};  // started with "-bat"
};

// Only ASCII case is ignored: a shortened name, a trailing blank or the empty name gets -1, and
// known ids run from 1 to 3.
TEST_F(ExternalTest, NamesAreMatchedInAnyAsciiCase) {
  struct Case {
    std::string_view name;
    int32_t id;
  } cases[] = {
      {"ShowDialog", 1},    {"showdialog", 1},
      {"FinishMake", 2},    {"finishmake", 2},
      {"FINISHMAKE", 2},    {"FinishMakeBat", 3},
      {"finishMAKEbat", 3}, {"FinishMakeBa", -1},
      {"FinishMake ", -1},  {"", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CExternal::GetIdOfName(c.name), c.id);
  }
}

TEST_F(ExternalTest, MethodsReachTheRunner) {
  CallOutcome outcome = external.Invoke("finishmake", kMake);
  EXPECT_EQ(outcome.status, CallStatus::kOk);
  EXPECT_EQ(outcome.result, 0);
  ASSERT_EQ(fake.runs.size(), 1u);
  EXPECT_EQ(fake.runs[0][3], "/p/a.jpg");

  // Calling by id 3 goes the same way as calling by name, and the batch object's run is the second
  // one recorded.
  outcome = batch.Invoke(3, kMakeBat);
  EXPECT_EQ(outcome.result, 0);
  ASSERT_EQ(fake.runs.size(), 2u);
  EXPECT_EQ(fake.runs[1][5], "/p/frame01.vmf");
}

// Whatever the child's exit code, Invoke's result stays 0. The failure shows only in the log and
// in LastOutcome, which holds code 5 here for an exit code of 7.
TEST_F(ExternalTest, ResultsDoNotCarryTheOutcomeTheObjectKeeps) {
  fake.child.exit_code = 7;
  EXPECT_EQ(external.Invoke("FinishMake", kMake).result, 0);
  EXPECT_EQ(fake.log.back(), "error 场景制作产生错误 5!");
  EXPECT_EQ(external.LastOutcome().state, MakeState::kFailed);
  EXPECT_EQ(external.LastOutcome().path, "/home/u/out.vmf");
  EXPECT_EQ(external.LastOutcome().code, 5);

  // An empty second argument gives code 1, logged at debug level rather than error.
  EXPECT_EQ(batch.Invoke("FinishMakeBat", Args{"f", "", "x"}).result, 0);
  EXPECT_EQ(fake.log.back(), "debug 场景制作产生错误 1!");
  EXPECT_EQ(batch.LastOutcome().code, 1);

  fake.child.exit_code = 0;
  EXPECT_EQ(batch.Invoke("FinishMakeBat", kMakeBat).result, 0);
  EXPECT_EQ(batch.LastOutcome().state, MakeState::kMade);
  EXPECT_EQ(batch.LastOutcome().path, "/p/frame01.vmf");
}

// The -1 comes with no log line and leaves LastOutcome untouched.
TEST_F(ExternalTest, BatchMethodOutsideBatchModeAnswersMinusOneAlone) {
  CallOutcome outcome = external.Invoke("FinishMakeBat", kMakeBat);
  EXPECT_EQ(outcome.status, CallStatus::kOk);
  EXPECT_EQ(outcome.result, -1);
  EXPECT_TRUE(fake.log.empty());
  EXPECT_EQ(external.LastOutcome().state, MakeState::kNone);
}

TEST_F(ExternalTest, ShowDialogDoesNothing) {
  CallOutcome outcome = external.Invoke("ShowDialog", Args{"a", "b"});
  EXPECT_EQ(outcome.status, CallStatus::kOk);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_TRUE(fake.log.empty());
}

// Unknown names, ids 0 and 4, and argument counts of one, three or zero where two are needed are
// all refused before anything is logged.
TEST_F(ExternalTest, CallsOutsideTheTableRunNothing) {
  EXPECT_EQ(external.Invoke("Navigate", kMake).status, CallStatus::kUnknownMethod);
  EXPECT_EQ(external.Invoke(0, kMake).status, CallStatus::kUnknownMethod);
  EXPECT_EQ(external.Invoke(4, kMake).status, CallStatus::kUnknownMethod);
  EXPECT_EQ(external.Invoke("FinishMake", Args{"<frame/>"}).status,
            CallStatus::kWrongArgumentCount);
  EXPECT_EQ(external.Invoke("FinishMake", kMakeBat).status, CallStatus::kWrongArgumentCount);
  EXPECT_EQ(external.Invoke("ShowDialog", Args{}).status, CallStatus::kWrongArgumentCount);
  EXPECT_TRUE(fake.log.empty());
}

}  // namespace
}  // namespace vmx::host
