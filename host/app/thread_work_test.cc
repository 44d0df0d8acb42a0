// Tests of the desktop's background work: the work runs on another thread, its answer on the
// thread of the main loop, and an answer that comes after the end of the object is dropped.
#include "host/app/thread_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace vmx::host {
namespace {

// Runs the default main context until `done` or at least 60 s have passed (a loaded machine may
// keep the worker thread waiting for seconds).
void RunUntil(const bool& done) {
  for (int i = 0; i < 6000 && !done; ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (!done) g_usleep(10'000);
  }
}

TEST(ThreadWork, WorksAwayAndAnswersOnTheMainLoop) {
  ThreadWork work;
  std::thread::id main = std::this_thread::get_id();
  for (int round = 0; round < 3; ++round) {  // one thread after the other
    SCOPED_TRACE(round);
    std::thread::id worked;
    std::optional<std::thread::id> answered;
    std::optional<SiteAnswer> answer;
    bool done = false;
    work.Run(
        [&] {
          worked = std::this_thread::get_id();
          return SiteAnswer{true, "{\"round\": " + std::to_string(round) + "}"};
        },
        [&](SiteAnswer a) {
          answered = std::this_thread::get_id();
          answer = a;
          done = true;
        });
    RunUntil(done);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text, "{\"round\": " + std::to_string(round) + "}");
    EXPECT_NE(worked, main);
    EXPECT_EQ(answered, main);
  }
}

TEST(ThreadWork, TheEndWaitsForTheWorkAndDropsItsAnswer) {
  std::atomic<bool> finished = false;
  bool answered = false;
  {
    ThreadWork work;
    work.Run(
        [&] {
          g_usleep(100'000);
          finished = true;
          return SiteAnswer{true, "{}"};
        },
        [&](SiteAnswer) { answered = true; });
  }
  EXPECT_TRUE(finished);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace vmx::host
