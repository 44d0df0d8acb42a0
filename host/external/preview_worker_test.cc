// Tests of the preview drawn in a worker process: a stand-in worker that misbehaves as asked shows
// what the page is told and that the next preview is drawn again; the real worker draws as the
// host itself would.
#include "host/external/preview_worker.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "host/external/testing/preview_standin.h"

namespace vmx::host {
namespace {

const std::atomic<bool> kNotOvertaken{false};
// Small enough for the stand-in's allocations to meet it; none where the sanitizer needs them all.
constexpr uint64_t kMiB = kDefaultPreviewAddressMiB == 0 ? 0 : 256;

PreviewRequest Asking(std::string text) { return {std::move(text), "", 64, 0}; }

std::string ErrorAnswer(std::string_view message) {
  return PreviewAnswer("render", 0, message).text;
}

TEST(PreviewLimits, ReadFromTheEnvironmentsText) {
  PreviewLimits defaults{4096, 30, 30};
  struct Case {
    std::string text;
    std::optional<PreviewLimits> limits;
  };
  const std::vector<Case> cases = {
      {"", defaults},
      {"cpu=2", PreviewLimits{4096, 2, 30}},
      {"wall=5,address=512", PreviewLimits{512, 30, 5}},
      {"cpu=0", std::nullopt},
      {"cpu=1,", std::nullopt},
      {"cpu", std::nullopt},
      {"cpu=-1", std::nullopt},
      {"cpu=1s", std::nullopt},
      {"disk=1", std::nullopt},
      {"address=99999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<PreviewLimits> limits = PreviewLimitsOf(c.text, defaults);
    ASSERT_EQ(limits.has_value(), c.limits.has_value());
    if (!limits) continue;
    EXPECT_EQ(limits->address_space_mib, c.limits->address_space_mib);
    EXPECT_EQ(limits->cpu_seconds, c.limits->cpu_seconds);
    EXPECT_EQ(limits->wall_seconds, c.limits->wall_seconds);
  }
}

// Whatever the worker does, the page gets an answer that says why, and the next preview is drawn
// by a worker that works: a new one when the old one had to end.
TEST(PreviewWorker, AWorkerThatFailsCostsOnlyItsPreview) {
  struct Case {
    const char* text;
    PreviewLimits limits;  // MiB, processor seconds, wall seconds
    std::string message;
    bool restarted;
  };
  const std::vector<Case> cases = {
      {"crash", {kMiB, 30, 60}, "the preview's worker ended with signal SIGILL", true},
      {"exit", {kMiB, 30, 60}, "the preview's worker ended with status 3", true},
      {"spin",
       {kMiB, 1, 600},
       "the preview's worker used more than its 1 s of processor time",
       true},
      {"sleep", {kMiB, 30, 3}, "the preview took longer than 3 s and its worker was stopped", true},
      // Refused by the bound on its address space, it says so itself and lives on.
      {"memory", {kMiB, 30, 60}, "not enough memory", false},
      {"garbage",
       {kMiB, 30, 60},
       "the preview's worker gave an answer that is not one: an unknown kind of answer",
       true},
      {"huge",
       {kMiB, 30, 60},
       "the preview's worker gave an answer that is not one: it is too long",
       true},
      {"other",
       {kMiB, 30, 60},
       "the preview's worker gave an answer that is not one: the answer to another request",
       true},
  };
  SiteAnswer image = PreviewAnswer(testing::StandInImage());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (kMiB == 0 && c.text == std::string_view("memory")) continue;
    PreviewWorker worker(PREVIEW_STANDIN_PATH, c.limits);
    EXPECT_EQ(worker.Draw(Asking("draw"), kNotOvertaken).text, image.text);
    pid_t first = worker.pid();
    SiteAnswer failed = worker.Draw(Asking(c.text), kNotOvertaken);
    EXPECT_TRUE(failed.ok);
    EXPECT_EQ(failed.text, ErrorAnswer(c.message));
    EXPECT_EQ(worker.Draw(Asking("draw"), kNotOvertaken).text, image.text);
    EXPECT_EQ(worker.pid() != first, c.restarted);
    // The worker that ended was reaped: no zombie is left of it.
    if (c.restarted) {
      EXPECT_EQ(waitpid(first, nullptr, WNOHANG), -1);
    }
  }
}

TEST(PreviewWorker, AnOvertakenDrawingIsGivenUpAndTheWorkerReplaced) {
  PreviewWorker worker(PREVIEW_STANDIN_PATH, {kMiB, 600, 600});
  std::atomic<bool> overtaken{true};
  worker.Draw(Asking("draw"), kNotOvertaken);
  pid_t first = worker.pid();
  EXPECT_EQ(worker.Draw(Asking("sleep"), overtaken).text, kSupersededAnswer);
  EXPECT_NE(worker.pid(), first);
  EXPECT_EQ(worker.Draw(Asking("draw"), kNotOvertaken).text,
            PreviewAnswer(testing::StandInImage()).text);
}

TEST(PreviewWorker, StopEndsADrawingUnderWay) {
  PreviewWorker worker(PREVIEW_STANDIN_PATH, {kMiB, 600, 600});
  worker.Draw(Asking("draw"), kNotOvertaken);
  pid_t first = worker.pid();
  SiteAnswer answer;
  std::thread drawing([&] { answer = worker.Draw(Asking("sleep"), kNotOvertaken); });
  worker.Stop();
  drawing.join();
  EXPECT_EQ(answer.text, kSupersededAnswer);
  EXPECT_EQ(worker.pid(), 0);  // none started again
  EXPECT_EQ(kill(first, 0), -1);
}

TEST(PreviewWorker, AMissingProgramIsSaid) {
  PreviewWorker worker("/nonexistent/trelvan-preview", {});
  EXPECT_EQ(worker.Draw(Asking("draw"), kNotOvertaken).text,
            ErrorAnswer("the preview's worker could not be started: No such file or directory"));
}

// The worker program draws exactly what the host would draw itself, and ends with its host.
TEST(PreviewWorker, TheRealWorkerDrawsAsTheHostWould) {
  std::string definition;
  {
    FILE* in = std::fopen(VMX_EXAMPLES_DIR "/sample.xml", "rb");
    ASSERT_NE(in, nullptr);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) definition.append(buffer, n);
    std::fclose(in);
  }
  PreviewRequest request{definition, VMX_EXAMPLES_DIR "/sample.jpg", 48, 0};
  pid_t pid = 0;
  {
    PreviewWorker worker(PREVIEW_WORKER_PATH, {});
    SiteAnswer answer = worker.Draw(request, kNotOvertaken);
    ASSERT_NE(answer.text.find("\"image\": \"data:image/png;base64,"), std::string::npos)
        << answer.text.substr(0, 300);
    EXPECT_EQ(answer.text, RenderPreview(request).text);
    pid = worker.pid();
  }
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace vmx::host
