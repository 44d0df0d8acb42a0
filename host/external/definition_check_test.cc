// Tests of the designer's checks: what the page may ask, the checker's findings with the rule's
// words in the page's language, and the site object's row that runs them on the worker.
#include "host/external/definition_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "compiler/check/checker.h"
#include "host/external/site_object.h"
#include "host/runner/posix_platform.h"
#include "host/runner/testing/fake_platform.h"

namespace vmx::host {
namespace {

using testing::FakePlatform;
using Args = std::vector<std::string>;

// The sample's shape with a planted mistake: the filter's kernel has 3 of its 9 values.
constexpr std::string_view kShortKernel =
    "<frame>\n"
    "  <header><version>1</version><image_width>64</image_width>"
    "<image_height>48</image_height></header>\n"
    "  <elements><element left=\"0\" top=\"0\" width=\"64\" height=\"48\" actions=\"1,2\"/>"
    "</elements>\n"
    "  <actions>\n"
    "    <action name=\"round\" id=\"1\"><radius>8</radius></action>\n"
    "    <action name=\"filter\" id=\"2\"><KSize>3</KSize><kernel>1,2,3</kernel></action>\n"
    "  </actions>\n"
    "</frame>\n";

TEST(CheckRequest, RefusesWhatThePageMustNotAsk) {
  struct Case {
    const char* what;
    Args args;
  };
  const Case cases[] = {
      {"too few arguments", {"<frame/>"}},
      {"a language the words table lacks", {"<frame/>", "fr"}},
      {"no language", {"<frame/>", ""}},
      {"a zero byte in the text", {std::string("<frame/>\0", 9), "zh"}},
      {"a text that is not UTF-8", {"<frame>\xff</frame>", "zh"}},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(CheckRequestOf(c.args, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  std::string error;
  std::optional<CheckRequest> english = CheckRequestOf(Args{"<frame/>", "en"}, &error);
  ASSERT_TRUE(english) << error;
  EXPECT_EQ(english->language, PageLanguage::kEnglish);
}

// The answer carries the checker's own finding (rule, code, place, sentence) and the rule's words
// in the language asked for.
TEST(CheckDefinition, SaysWhatTheCheckerFindsInThePagesLanguage) {
  check::CheckResult expected = check::check_definition(kShortKernel);
  ASSERT_EQ(expected.diagnostics.list().size(), 1u);
  const check::Diagnostic& d = expected.diagnostics.list()[0];
  ASSERT_EQ(d.rule, "kernel-short");

  for (auto [language, words] : {std::pair{PageLanguage::kChinese, "卷积核的数不够"},
                                 std::pair{PageLanguage::kEnglish, "The kernel has too few values"}}) {
    SiteAnswer answer = CheckDefinition({std::string(kShortKernel), language});
    ASSERT_TRUE(answer.ok) << answer.text;
    for (const std::string& member : std::vector<std::string>{
             "\"rule\": \"kernel-short\"", "\"level\": \"error\"", "\"code\": 0",
          "\"line\": " + std::to_string(d.line), "\"column\": " + std::to_string(d.column),
          "\"words\": \"" + std::string(words) + "\"", "\"resultCode\": 0"}) {
      EXPECT_NE(answer.text.find(member), std::string::npos) << member << "\n" << answer.text;
    }
  }

  // A mistake that ends the compile: its code, and the code's meaning.
  SiteAnswer answer = CheckDefinition({"<frame><elements/><actions/></frame>", {}});
  ASSERT_TRUE(answer.ok);
  EXPECT_NE(answer.text.find("\"resultCode\": 14"), std::string::npos) << answer.text;
  EXPECT_NE(answer.text.find("\"resultMeaning\": \"no header\""), std::string::npos);
  EXPECT_NE(answer.text.find("\"words\": \"缺少 header 节点\""), std::string::npos);
}

// Work that runs when the test says so.
class ManualWork final : public BackgroundWork {
 public:
  void Run(std::function<SiteAnswer()> work, std::function<void(SiteAnswer)> done) override {
    pending.push_back({std::move(work), std::move(done)});
  }
  void Finish() {
    auto piece = std::move(pending.front());
    pending.erase(pending.begin());
    piece.second(piece.first());
  }
  std::vector<std::pair<std::function<SiteAnswer()>, std::function<void(SiteAnswer)>>> pending;
};

class NoDrawing final : public BackgroundWork {
 public:
  void Run(std::function<SiteAnswer()>, std::function<void(SiteAnswer)>) override {
    ADD_FAILURE() << "a check ran as a drawing";
  }
};

// The site object's rows: checks answer later, on the worker, the newest only; the preview's
// limits are the host's own.
TEST(SiteObjectCheck, ChecksOnTheWorkerAndAnswersTheNewestOnly) {
  FakePlatform fake;
  PosixPlatform files{{}};
  CExternal external{fake.runner(), false};
  ManualWork work;
  NoDrawing drawing;
  DrawInProcess drawer;
  SiteObject site(fake, files, external, "", drawing, drawer, work);

  EXPECT_FALSE(site.Invoke("checkDefinition", Args{std::string(kShortKernel), "zh"}).ok)
      << "answered at once though it answers later";
  EXPECT_FALSE(site.Invoke("checkDefinition", Args{std::string(kShortKernel), "xx"},
                           [](SiteAnswer) { ADD_FAILURE() << "a refused call answered later"; })
                   .ok);
  EXPECT_TRUE(work.pending.empty());

  std::vector<std::string> answers;
  auto keep = [&](SiteAnswer a) { answers.push_back(a.text); };
  EXPECT_TRUE(site.Invoke("checkDefinition", Args{"<frame/>", "zh"}, keep).pending);
  EXPECT_TRUE(site.Invoke("checkDefinition", Args{std::string(kShortKernel), "en"}, keep).pending);
  ASSERT_EQ(work.pending.size(), 1u);  // one check at a time
  work.Finish();                       // the first, overtaken by the second
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], kSupersededAnswer);
  ASSERT_EQ(work.pending.size(), 1u);
  work.Finish();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_NE(answers[1].find("\"rule\": \"kernel-short\""), std::string::npos) << answers[1];

  SiteAnswer limits = site.Invoke("previewLimits", {});
  ASSERT_TRUE(limits.ok);
  for (std::string member : {"\"minFit\": " + std::to_string(kMinPreviewFit),
                             "\"maxFit\": " + std::to_string(kMaxPreviewFit),
                             "\"maxPhotoBytes\": " + std::to_string(kMaxPreviewPhotoBytes)}) {
    EXPECT_NE(limits.text.find(member), std::string::npos) << limits.text;
  }
}

}  // namespace
}  // namespace vmx::host
