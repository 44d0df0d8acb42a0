// Tests of the compiler runner through the recording fake platform.
#include "host/runner/runner.h"

#include <gtest/gtest.h>

#include <set>

#include "host/runner/site.h"
#include "host/runner/testing/fake_platform.h"

namespace vmx::host {
namespace {

using testing::FakePlatform;
using Log = std::vector<std::string>;

// The texts users see and quote, written out here rather than taken from the code's table: a
// reworded message is a changed contract, and these tests must say so.
constexpr std::string_view kMessage1 = "场景制作产生错误 1!";
constexpr std::string_view kMessage2 = "场景制作产生错误 2!";
constexpr std::string_view kMessage3 = "场景制作产生错误 3!";
constexpr std::string_view kMessage5 = "场景制作产生错误 5!";
constexpr std::string_view kMessage6 = "场景制作产生错误 6!";
constexpr std::string_view kApplyNow = "幻格制作完成，您是否要立即应用此场景？";
constexpr std::string_view kDownloadEditor =
    "幻格制作完成！但您的机器没有安装维墨图坊，您是否要立即下载维墨图坊并应用场景？";

const std::string kDef = "<frame/>";
const std::string kFolder = "/run/user/1000/vimox-a1b2c3";
const std::string kDefFile = kFolder + "/vimoxvmf.xml";
const std::string kCompiler = kFolder + "/vmxmk0.exe";
const std::string kPhoto = "/home/u/pics/a.jpg";
const std::string kPhotoAddress = "file://" + kPhoto;
const std::string kOut = "/home/u/out.vmf";

std::string Error(std::string_view text) { return "error " + std::string(text); }
std::string Error(std::string_view text, std::string_view below) {
  return "error " + std::string(text) + "\n" + std::string(below);
}
std::string Debug(std::string_view text) { return "debug " + std::string(text); }
std::string Ask(std::string_view text) { return "ask 提示: " + std::string(text); }
std::string RunLine(const std::string& photo, const std::string& out,
                    const std::string& compiler = kCompiler) {
  return "run " + compiler + " -if " + kDefFile + " -ii " + photo + " -o " + out;
}
const std::string kMadeFolder = "make_folder";
const std::string kRemovedFolder = "remove_folder " + kFolder;

class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest() { fake.existing.insert(kPhoto); }
  FakePlatform fake;
};

// The interactive form end to end: each platform and dialog call the fake records must come in
// exactly this order, with nothing between them.
TEST_F(RunnerTest, InteractiveCompileRunsEveryStepInOrder) {
  // 1,234,567 % 100 is 67, so TempCompilerName gives "vmxmk67.exe" for this compile's written
  // compiler.
  fake.tick_count = 1'234'567;
  // An existing file at the output path is of the file kind, so ClearOutput deletes it before the
  // run and "delete" is logged.
  fake.existing.insert(kOut);  // a stale output is removed before the compiler runs
  // With the editor program present under the registered folder, IsPhotoEditorInstalled is true
  // and the apply-now question follows the compile.
  fake.install_path = "/opt/vimox";
  fake.existing.insert("/opt/vimox/vimox.exe");

  EXPECT_EQ(FinishMake(fake.runner(), "<a>\n<b/>\n</a>", kPhotoAddress), 0);

  const std::string compiler = kFolder + "/vmxmk67.exe";
  // "save_dialog" comes after both writes because Compile asks for the output path only once
  // WriteTempFiles has succeeded; the folder is removed before the question because
  // CompileFolder's scope closes inside Compile, before MakeFrame asks.
  EXPECT_EQ(fake.log, (Log{
                          kMadeFolder,
                          "write " + kDefFile,
                          "write_exe " + compiler,
                          "save_dialog",
                          "delete " + kOut,
                          RunLine(kPhoto, kOut, compiler),
                          kRemovedFolder,  // before the question, which may wait long
                          Ask(kApplyNow),
                          "open " + kOut,
                      }));
  // Line feeds stay as they are, and the terminating zero goes with the text.
  EXPECT_EQ(fake.files[kDefFile], std::string("<a>\n<b/>\n</a>\0", 14));
  // MakeFrame sets each of these options before asking, and asks exactly once per make.
  ASSERT_EQ(fake.save_dialogs.size(), 1u);
  EXPECT_EQ(fake.save_dialogs[0].filter_name, ".vmf");
  EXPECT_EQ(fake.save_dialogs[0].filter_pattern, "*.vmf");
  EXPECT_EQ(fake.save_dialogs[0].default_extension, "vmf");
  EXPECT_TRUE(fake.save_dialogs[0].confirm_overwrite);
}

// The modulus keeps the name within "vmxmk0.exe" to "vmxmk99.exe": 0→0, 99→99, 100→0, 1,234,567→67
// and 4,294,967,295 (the largest uint32_t)→95.
TEST_F(RunnerTest, CompilerIsWrittenByteForByteUnderTheTickName) {
  fake.compiler_bytes = {0x7f, 'E', 'L', 'F', 0, 1, 2};
  // A cancelled save dialog ends the compile after the temporary files are written, so each round
  // stops before any run.
  fake.save_path = std::nullopt;  // stop before the compiler runs
  for (uint32_t tick : {0u, 99u, 100u, 1'234'567u, 4'294'967'295u}) {
    SCOPED_TRACE(tick);
    fake.tick_count = tick;
    FinishMake(fake.runner(), kDef, kPhotoAddress);
    std::string path = kFolder + "/vmxmk" + std::to_string(tick % 100) + ".exe";
    // Only the latest write_exe matters, since each round adds one more to the shared fake's log.
    EXPECT_EQ(fake.Logged("write_exe").back(), "write_exe " + path);
  }
  EXPECT_EQ(TempCompilerName(1'234'567), "vmxmk67.exe");
  // The literal is split because "\x7fELF" would read E and F as more hex digits; the length 7
  // keeps the zero byte that a C string would end on. The last round's tick gave remainder 95.
  EXPECT_EQ(fake.files[kFolder + "/vmxmk95.exe"], std::string("\x7f"
                                                              "ELF\0\1\2",
                                                              7));
}

// After a made frame, the editor check picks the question, and a "yes" opens either the frame file
// or the download page.
TEST_F(RunnerTest, AfterSuccessTheOfferDependsOnTheEditor) {
  // The address follows the site base the build was configured with; without one, the local
  // site's.
  std::string base = VMX_SITE_BASE;
  if (base.empty()) base = FakePlatform().local_site_base;
  while (base.ends_with('/')) base.pop_back();
  const std::string download = base + "/download.html";
  // tail is the expected end of the log, and the entry just before it must be the folder removal.
  struct Case {
    const char* trace;
    std::string install_path;  // "" when not registered
    bool editor_present;
    bool yes;
    std::optional<std::string> site_override;
    Log tail;
  } cases[] = {
      {"installed, yes", "/opt/vimox", true, true, {}, {Ask(kApplyNow), "open " + kOut}},
      {"installed, no", "/opt/vimox/", true, false, {}, {Ask(kApplyNow)}},
      {"registered, program missing",
       "/opt/vimox",
       false,
       true,
       {},
       {Ask(kDownloadEditor), "open " + download}},
      {"not registered, no", "", false, false, {}, {Ask(kDownloadEditor)}},
      // An empty registration looks for the program at the root, as the formatted name says.
      {"not registered, program at the root",
       "",
       true,
       true,
       {},
       {Ask(kApplyNow), "open " + kOut}},
      {"site from the environment",
       "",
       false,
       true,
       "http://mirror.example/vimox/",
       {Ask(kDownloadEditor), "open http://mirror.example/vimox/download.html"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    // A fresh fake per case keeps one case's log and answers out of the next.
    FakePlatform fake;
    fake.existing.insert(kPhoto);
    fake.install_path = c.install_path;
    if (c.editor_present) {
      // An empty registration joins to "/vimox.exe"; "/opt/vimox/" with its trailing slash still
      // finds "/opt/vimox/vimox.exe", so the join adds no second slash.
      fake.existing.insert(c.install_path.empty() ? "/vimox.exe" : "/opt/vimox/vimox.exe");
    }
    fake.answer_yes = c.yes;
    // The environment variable takes the place of the build's base; the expected address shows its
    // trailing slash is not doubled.
    if (c.site_override) fake.env[kSiteBaseVariable] = *c.site_override;

    EXPECT_EQ(FinishMake(fake.runner(), kDef, kPhotoAddress), 0);
    ASSERT_GE(fake.log.size(), c.tail.size());
    EXPECT_EQ(Log(fake.log.end() - c.tail.size(), fake.log.end()), c.tail);
    // The folder is gone before the question, which may wait on the user.
    EXPECT_EQ(fake.log[fake.log.size() - c.tail.size() - 1], kRemovedFolder);
  }
}

// Both forms check the same things first; the interactive one shows the message in a box.
TEST_F(RunnerTest, InputChecksStopBeforeAnythingIsWritten) {
  // 1,100 'x's make a path well past 1,023 bytes, which must reach the compiler whole.
  const std::string long_path = "/home/u/" + std::string(1100, 'x') + ".jpg";
  struct Case {
    std::string definition;
    std::string address;
    // The message text expected in the error box for this input.
    std::optional<std::string_view> error;  // nullopt: accepted
    std::string photo;  // the photo path the compiler receives; else the reason below the error
  } cases[] = {
      {"", "not an address", kMessage1, ""},  // only message 1
      {std::string("\0<frame/>", 9), kPhotoAddress, kMessage1, ""},
      {kDef, "FILE:///home/u/pics/a.jpg", std::nullopt, kPhoto},
      {kDef, "file:///home/u/My%20Pics/a+b.jpg", std::nullopt, "/home/u/My Pics/a b.jpg"},
      {kDef, "file:///home/u/%2541.jpg", std::nullopt, "/home/u/%41.jpg"},
      {kDef, "file:///home/u/%4G.jpg", std::nullopt, "/home/u/%4G.jpg"},
      {kDef, "file:///home/u/a.jp%67", std::nullopt, "/home/u/a.jpg"},
      // A zero byte, escaped or not, would have another file compiled: refused.
      {kDef, "file:///home/u/pics/a.jpg%00.png", kMessage3,
       "照片路径含有空字符：/home/u/pics/a.jpg\\0.png"},
      {kDef, std::string("file:///home/u/pics/a.jpg\0.png", 30), kMessage3,
       "照片路径含有空字符：/home/u/pics/a.jpg\\0.png"},
      {kDef, "file://" + long_path, std::nullopt, long_path},  // no silent cut at 1,023 bytes
      {kDef, "file://home/u/pics/a.jpg", kMessage2, ""},
      {kDef, "https://example.com/a.jpg", kMessage2, ""},
      {kDef, "", kMessage2, ""},
      {kDef, "file:///", kMessage3, "找不到照片：file:///"},
      {kDef, "file:///home/u/pics/missing.jpg", kMessage3, "找不到照片：/home/u/pics/missing.jpg"},
  };
  // Each case runs FinishMake on its own fake; accepted addresses must decode to a path listed as
  // existing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    FakePlatform fake;
    // The decoded forms show the decoding is a single pass: "%2541" becomes "%41", not "A"; "%4G"
    // is kept as written; "+" becomes a blank; "%67" becomes "g".
    fake.existing = {
        kPhoto,   "/home/u/My Pics/a b.jpg", "/home/u/%41.jpg", "/home/u/%4G.jpg", "/home/u/a.jpg",
        long_path};
    EXPECT_EQ(FinishMake(fake.runner(), c.definition, c.address), 0);
    // A failure without a reason shows the bare message in the box and nothing else is logged.
    if (c.error && c.photo.empty()) {
      EXPECT_EQ(fake.log, Log{Error(*c.error)});
    } else if (c.error) {
      // With a reason, ReportError first writes it to the debug output, then the box shows the
      // message with the reason on the line below.
      EXPECT_EQ(fake.log, (Log{Debug(c.photo), Error(*c.error, c.photo)}));
    } else {
      ASSERT_EQ(fake.runs.size(), 1u);
      // Index 3 of the argument vector is the value after "-ii", the photo path the compiler
      // receives.
      EXPECT_EQ(fake.runs[0][3], c.photo);
    }
  }
}

// The batch form writes the message first and its reason after it, both to the debug output; the
// third call yields message 3 followed by its reason.
TEST_F(RunnerTest, BatchReportsToDebugOutputOnly) {
  FinishMakeBat(fake.runner(), true, "f", "", kPhotoAddress);
  FinishMakeBat(fake.runner(), true, "f", kDef, "file://x");
  FinishMakeBat(fake.runner(), true, "f", kDef, "file:///");
  EXPECT_EQ(fake.log, (Log{Debug(kMessage1), Debug(kMessage2), Debug(kMessage3),
                           Debug("找不到照片：file:///")}));
}

// With batch mode off, FinishMakeBat returns -1 before checking anything, so even junk input logs
// nothing.
TEST_F(RunnerTest, BatchModeOffDoesNothing) {
  EXPECT_EQ(FinishMakeBat(fake.runner(), false, "frame01", kDef, kPhotoAddress), -1);
  EXPECT_EQ(FinishMakeBat(fake.runner(), false, "", "", "junk"), -1);
  EXPECT_TRUE(fake.log.empty());
}

TEST_F(RunnerTest, BatchWritesBesideThePhoto) {
  // A stale frame file beside the photo is deleted before the run, as for the interactive form.
  fake.existing.insert("/home/u/pics/frame01.vmf");
  EXPECT_EQ(FinishMakeBat(fake.runner(), true, "frame01", kDef, kPhotoAddress), 0);
  // No "save_dialog" here: the batch output path comes from the photo's folder and the name.
  EXPECT_EQ(fake.log, (Log{
                          kMadeFolder,
                          "write " + kDefFile,
                          "write_exe " + kCompiler,
                          "delete /home/u/pics/frame01.vmf",
                          RunLine(kPhoto, "/home/u/pics/frame01.vmf"),
                          kRemovedFolder,
                      }));

  // A photo at the root keeps the frame at the root, with a single slash.
  FakePlatform at_root;
  at_root.existing.insert("/a.jpg");
  FinishMakeBat(at_root.runner(), true, "frame01", kDef, "file:///a.jpg");
  // Index 5 of the argument vector is the value after "-o".
  EXPECT_EQ(at_root.runs.at(0)[5], "/frame01.vmf");
}

// The name becomes a file name in the photo's folder; one that would leave the folder, or that
// a zero byte would cut short, is refused before anything is written.
TEST_F(RunnerTest, BatchNamesStayInThePhotoFolder) {
  // Names with "/", a zero byte, or equal to "", "." or ".." fail IsPlainName; leading dots and
  // other characters pass.
  struct Case {
    std::string name;
    std::string refused_as;  // "" when accepted
  } cases[] = {
      {"", "名称“”无效"},
      {".", "名称“.”无效"},
      {"..", "名称“..”无效"},
      {"../../x", "名称“../../x”无效"},
      {"sub/x", "名称“sub/x”无效"},
      {"/tmp/x", "名称“/tmp/x”无效"},
      {std::string("a\0/x", 4), "名称“a\\0/x”无效"},
      {"..x", ""},
      {".hidden", ""},
      {"帧 01 (a;b)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    fake.existing.insert(kPhoto);
    EXPECT_EQ(FinishMakeBat(fake.runner(), true, c.name, kDef, kPhotoAddress), 0);
    if (c.refused_as.empty()) {
      ASSERT_EQ(fake.runs.size(), 1u);
      EXPECT_EQ(fake.runs[0][5], "/home/u/pics/" + c.name + ".vmf");
    } else {
      // A refused name logs exactly two debug lines, message 5 and its reason, and no folder is
      // made.
      ASSERT_EQ(fake.log.size(), 2u);
      EXPECT_EQ(fake.log[0], Debug(kMessage5));
      // The reason goes on past the quoted name, so only its start is compared.
      EXPECT_TRUE(fake.log[1].starts_with("debug " + c.refused_as)) << fake.log[1];
    }
  }
  // MakeFrameBat checks the name itself, so it refuses "../x" even without FinishMakeBat in front
  // of it.
  EXPECT_EQ(MakeFrameBat(fake.runner(), "../x", kDef, kPhoto), -1);
}

// Clearing the output path would delete the photo itself; the compile is refused instead, in
// both forms, also when the output reaches the photo through a link.
TEST_F(RunnerTest, OutputThatNamesThePhotoIsRefused) {
  const std::string link = "/home/u/link.vmf";
  const std::string photo_vmf = "/home/u/pics/x.vmf";
  struct Case {
    const char* trace;
    bool batch;
    std::string photo, save_path, name;
  } cases[] = {
      {"the photo chosen in the save dialog", false, kPhoto, kPhoto, ""},
      {"a link to the photo chosen", false, kPhoto, link, ""},
      {"a batch name equal to the photo's", true, photo_vmf, "", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    FakePlatform fake;
    // The link maps to the photo in the fake, so SameFile finds both a direct and a linked output
    // equal to the photo.
    fake.existing = {c.photo, link};
    fake.links[link] = kPhoto;
    fake.save_path = c.save_path;
    if (c.batch) {
      FinishMakeBat(fake.runner(), true, c.name, kDef, "file://" + c.photo);
    } else {
      FinishMake(fake.runner(), kDef, "file://" + c.photo);
    }
    // A batch photo named "x.vmf" with name "x" gives "/home/u/pics/x.vmf", the photo itself.
    const std::string output = c.batch ? photo_vmf : c.save_path;
    const std::string reason = "输出文件就是照片本身：" + output;
    // RunCompiler refuses before ClearOutput, so nothing runs, nothing is deleted and the photo
    // still exists.
    EXPECT_TRUE(fake.runs.empty());
    EXPECT_TRUE(fake.Logged("delete").empty());
    EXPECT_EQ(fake.existing.count(c.photo), 1u);
    EXPECT_EQ(fake.log.back(), c.batch ? Debug(reason) : Error(kMessage5, reason));
    // In both forms the reason reaches the debug output; only the interactive form adds the box.
    EXPECT_EQ(fake.Logged("debug").back(), Debug(reason));  // the reason on standard error
    // The compile folder was made and is removed once, even though nothing ran.
    EXPECT_EQ(fake.Logged("remove_folder").size(), 1u);
  }
}

TEST_F(RunnerTest, OnlyAFileOrALinkIsClearedFromTheOutputPath) {
  // A path of another kind, such as a folder, is not deleted by ClearOutput, neither before the
  // run nor after the failed one.
  fake.others.insert(kOut);  // a folder, say, that the user named
  // Exit code 1 is a failed run, so the output path is cleared again afterwards, still skipping
  // this kind.
  fake.child = {1, false, "Make: create frame(/home/u/out.vmf) failed! now delete."};
  FinishMake(fake.runner(), kDef, kPhotoAddress);
  EXPECT_TRUE(fake.Logged("delete").empty());
  EXPECT_EQ(fake.others.count(kOut), 1u);
  EXPECT_EQ(fake.runs.size(), 1u);  // the compiler decides what to do with it
}

// What the user sees after a failed run: message 5 with the compiler's own explanation (or the
// host's reason) below it; nothing is left at the output path or in the temporary folder.
TEST_F(RunnerTest, FailedRunsReportFiveWithTheirExplanation) {
  // The compiler's own last line, which the host passes on unchanged as the reason.
  const std::string why = "Make: vmf header version(2) was invalid!";
  struct Case {
    const char* trace;
    ChildResult child;
    std::string explanation;
  } cases[] = {
      {"exit code 3", {3, false, why}, why},
      {"usage shown (-1)", {255, false, ""}, ""},
      {"killed by a signal", {137, false, ""}, ""},
      {"cancelled", {143, true, ""}, "制作已取消"},
      {"cannot start", {std::nullopt, false, "Permission denied"}, "无法启动编译器：Permission denied"},
  };
  // Each failure is tried in both forms, each on a fresh fake.
  for (const Case& c : cases) {
    for (bool batch : {false, true}) {
      SCOPED_TRACE(std::string(c.trace) + (batch ? ", batch" : ", interactive"));
      FakePlatform fake;
      fake.existing.insert(kPhoto);
      fake.child = c.child;
      // The batch name "out" puts the output beside the photo.
      int32_t result = batch ? FinishMakeBat(fake.runner(), true, "out", kDef, "file://" + kPhoto)
                             : FinishMake(fake.runner(), kDef, kPhotoAddress);
      EXPECT_EQ(result, 0);
      // Batch writes message 5 and then any explanation to the debug output; the interactive form
      // writes the explanation to the debug output and then shows the box, with the explanation
      // below the message when there is one.
      Log tail;
      if (batch) tail.push_back(Debug(kMessage5));
      if (!c.explanation.empty()) tail.push_back(Debug(c.explanation));
      if (!batch) {
        tail.push_back(c.explanation.empty() ? Error(kMessage5)
                                             : Error(kMessage5, c.explanation));
      }
      ASSERT_GE(fake.log.size(), tail.size() + 1);
      EXPECT_EQ(Log(fake.log.end() - tail.size(), fake.log.end()), tail);
      // The folder is gone before the box comes up.
      EXPECT_EQ(fake.log[fake.log.size() - tail.size() - 1], kRemovedFolder);
      // Only the photo is left: no frame file at the output path and nothing of the temporary
      // folder.
      EXPECT_EQ(fake.existing, std::set<std::string>{kPhoto});
      // A failed make asks no question and opens nothing.
      EXPECT_TRUE(fake.Logged("ask").empty());
      EXPECT_TRUE(fake.Logged("open").empty());
    }
  }
  // The step functions themselves tell failure from success.
  FakePlatform fake;
  // MakeFrame takes its output from the fake's default save path and returns -1 when the compiler
  // exits 7; MakeFrameBat returns 0 once it exits 0.
  fake.child.exit_code = 7;
  EXPECT_EQ(MakeFrame(fake.runner(), kDef, kPhoto), -1);
  EXPECT_EQ(MakeFrameBat(fake.runner(), "f", kDef, kPhoto), -1);
  fake.child.exit_code = 0;
  EXPECT_EQ(MakeFrameBat(fake.runner(), "f", kDef, kPhoto), 0);
}

// Each case checks all five fields, including a cancel that still carries message 5 and a failure
// before the output was known, with path "".
TEST_F(RunnerTest, EachMakeRecordsItsOutcome) {
  const std::string beside = "/home/u/pics/f.vmf";
  struct Case {
    const char* trace;
    bool batch;
    std::string definition;
    std::string name;  // batch only
    std::optional<std::string> save_path;
    ChildResult child;
    MakeOutcome expected;
  } cases[] = {
      {"made", false, kDef, "", kOut, {0, false, ""}, {MakeState::kMade, kOut, 0, "", ""}},
      {"made beside the photo", true, kDef, "f", {}, {0, false, ""}, {MakeState::kMade, beside, 0, "", ""}},
      {"compiler failed",
       false,
       kDef,
       "",
       kOut,
       {15, false, "no elements"},
       {MakeState::kFailed, kOut, 5, std::string(kMessage5), "no elements"}},
      {"save dialog cancelled", false, kDef, "", std::nullopt, {0, false, ""}, {MakeState::kCancelled, "", 0, "", ""}},
      {"compile cancelled",
       true,
       kDef,
       "f",
       {},
       {143, true, ""},
       {MakeState::kCancelled, beside, 5, std::string(kMessage5), "制作已取消"}},
      {"empty definition",
       false,
       "",
       "",
       kOut,
       {0, false, ""},
       {MakeState::kFailed, "", 1, std::string(kMessage1), ""}},
      {"bad batch name",
       true,
       kDef,
       "..",
       {},
       {0, false, ""},
       {MakeState::kFailed, "", 5, std::string(kMessage5),
        "名称“..”无效：不能为空，不能是“.”或“..”，不能含有“/”或空字符"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    FakePlatform fake;
    fake.existing.insert(kPhoto);
    fake.save_path = c.save_path;
    fake.child = c.child;
    // The outcome starts with stale values in every field, so each field must be written by the
    // make.
    MakeOutcome outcome{MakeState::kMade, "stale", 9, "stale", "stale"};
    if (c.batch) {
      FinishMakeBat(fake.runner(), true, c.name, c.definition, kPhotoAddress, &outcome);
    } else {
      FinishMake(fake.runner(), c.definition, kPhotoAddress, &outcome);
    }
    EXPECT_EQ(outcome.state, c.expected.state);
    EXPECT_EQ(outcome.path, c.expected.path);
    EXPECT_EQ(outcome.code, c.expected.code);
    EXPECT_EQ(outcome.message, c.expected.message);
    EXPECT_EQ(outcome.reason, c.expected.reason);
  }
  // Outside batch mode the batch method does nothing, so the last outcome stands.
  FakePlatform fake;
  // With batch mode off nothing is recorded, so the earlier outcome remains.
  MakeOutcome outcome{MakeState::kMade, kOut, 0, "", ""};
  FinishMakeBat(fake.runner(), false, "f", kDef, kPhotoAddress, &outcome);
  EXPECT_EQ(outcome.path, kOut);
}

// Cancelling the save dialog reports nothing; the written temporary files are still removed with
// their folder.
TEST_F(RunnerTest, CancelledSaveDialogEndsSilently) {
  fake.save_path = std::nullopt;
  EXPECT_EQ(FinishMake(fake.runner(), kDef, kPhotoAddress), 0);
  EXPECT_EQ(fake.log, (Log{kMadeFolder, "write " + kDefFile, "write_exe " + kCompiler,
                           "save_dialog", kRemovedFolder}));
  // The step function reports the cancel as -1.
  EXPECT_EQ(MakeFrame(fake.runner(), kDef, kPhoto), -1);
}

TEST_F(RunnerTest, TemporaryFilesThatCannotBeWritten) {
  // The reasons shown when the temporary files fail; every case here reports message 6.
  const std::string no_folder = "无法建立临时文件夹：/run/user/1000: Permission denied";
  const std::string no_definition = "无法写入临时定义文件";
  struct Case {
    const char* trace;
    bool batch;
    // setup breaks one thing on the case's fresh fake before the make runs.
    std::function<void(FakePlatform&)> setup;
    Log log;
  } cases[] = {
      {"no private folder, interactive",
       false,
       [](FakePlatform& f) { f.compile_folder.reset(); },
       {kMadeFolder, Debug(no_folder), Error(kMessage6, no_folder)}},
      {"no private folder, batch",
       true,
       [](FakePlatform& f) { f.compile_folder.reset(); },
       {kMadeFolder, Debug(kMessage6), Debug(no_folder)}},
      {"definition file",
       false,
       [](FakePlatform& f) { f.unwritable.insert(kDefFile); },
       {kMadeFolder, "write " + kDefFile, kRemovedFolder, Debug(no_definition),
        Error(kMessage6, no_definition)}},
      {"compiler, interactive",
       false,
       [](FakePlatform& f) { f.unwritable.insert(kCompiler); },
       {kMadeFolder, "write " + kDefFile, "write_exe " + kCompiler, kRemovedFolder,
        Error(kMessage6)}},
      {"compiler, batch",
       true,
       [](FakePlatform& f) { f.unwritable.insert(kCompiler); },
       {kMadeFolder, "write " + kDefFile, "write_exe " + kCompiler, kRemovedFolder,
        Debug(kMessage6)}},
      {"no compiler carried",
       false,
       [](FakePlatform& f) { f.compiler_bytes.clear(); },
       {kMadeFolder, "write " + kDefFile, kRemovedFolder, Error(kMessage6)}},
  };
  // Without a private folder no "remove_folder" is logged, since there is no path to remove;
  // otherwise the folder goes before the report. A compiler that cannot be written carries no
  // reason, so its box shows message 6 alone; with no compiler bytes, WriteCompilerFile returns
  // false before any "write_exe".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    FakePlatform fake;
    fake.existing.insert(kPhoto);
    c.setup(fake);
    int32_t result = c.batch ? FinishMakeBat(fake.runner(), true, "f", kDef, kPhotoAddress)
                             : FinishMake(fake.runner(), kDef, kPhotoAddress);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(fake.log, c.log);
  }
}

// A compiler that runs from memory needs no file of its own; where it cannot be started, the
// copy written into the compile's folder is, and only that copy's failure is reported.
TEST_F(RunnerTest, CompilerInMemoryFirstThenTheWrittenCopy) {
  // The path the fake gives as the compiler in memory; a run from it needs no written copy.
  const std::string memory = "/proc/4242/fd/9";
  const std::string not_started = "无法启动编译器：Permission denied";
  struct Case {
    const char* trace;
    std::set<std::string> unstartable;
    std::set<std::string> unwritable;
    Log log;
  } cases[] = {
      {"from memory",
       {},
       {},
       {kMadeFolder, "write " + kDefFile, "save_dialog", RunLine(kPhoto, kOut, memory),
        kRemovedFolder, Ask(kDownloadEditor)}},
      {"memory refused, copy runs",
       {memory},
       {},
       {kMadeFolder, "write " + kDefFile, "save_dialog", RunLine(kPhoto, kOut, memory),
        "write_exe " + kCompiler, RunLine(kPhoto, kOut), kRemovedFolder, Ask(kDownloadEditor)}},
      {"both refused",
       {memory, kCompiler},
       {},
       {kMadeFolder, "write " + kDefFile, "save_dialog", RunLine(kPhoto, kOut, memory),
        "write_exe " + kCompiler, RunLine(kPhoto, kOut), kRemovedFolder, Debug(not_started),
        Error(kMessage5, not_started)}},
      {"memory refused, copy not written",
       {memory},
       {kCompiler},
       {kMadeFolder, "write " + kDefFile, "save_dialog", RunLine(kPhoto, kOut, memory),
        "write_exe " + kCompiler, kRemovedFolder, Error(kMessage6)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    FakePlatform fake;
    fake.existing.insert(kPhoto);
    fake.memory_compiler = memory;
    // No editor is installed on this fake, so each successful run ends with the download question,
    // answered "no".
    fake.answer_yes = false;
    fake.unstartable = c.unstartable;
    fake.unwritable = c.unwritable;
    // When the in-memory run cannot start, RunCompiler writes the copy and runs it; only the
    // copy's start failure is reported, and a copy that cannot be written becomes message 6
    // without a second run.
    EXPECT_EQ(FinishMake(fake.runner(), kDef, kPhotoAddress), 0);
    EXPECT_EQ(fake.log, c.log);
  }
}

// The arguments go to the child as a vector, so blanks, quotes and a "-o" inside a path each stay
// inside one argument.
TEST_F(RunnerTest, PathsWithBlanksAndQuotesStayWholeArguments) {
  const std::string photo = "/home/u/My \"Best\" Pics/a b.jpg";
  fake.existing.insert(photo);
  fake.save_path = "/home/u/out -o x.vmf";
  FinishMake(fake.runner(), kDef, "file://" + photo);
  ASSERT_EQ(fake.runs.size(), 1u);
  EXPECT_EQ(fake.runs[0], (Log{"-if", kDefFile, "-ii", photo, "-o", "/home/u/out -o x.vmf"}));
}

// The header's <name> is trimmed and used unless it holds "<" or "&"; else the photo's base name
// drops its last extension, but a leading dot counts as part of the name. "/" and control
// characters such as a line feed (below 0x20) become "_", and ".." gives "".
TEST(SuggestedFrameNameTest, TheDesignsNameElseThePhotos) {
  struct Case {
    const char* definition;
    const char* photo;
    const char* name;
  } cases[] = {
      {"<frame><header><name> 示例幻格 </name></header></frame>", "/p/photo.jpg", "示例幻格.vmf"},
      {"<frame><header><version>1</version></header></frame>", "/p/photo.jpg", "photo.vmf"},
      {"<frame><header><name></name></header></frame>", "/p/a.b.jpg", "a.b.vmf"},
      // Markup or references in the name, or a name outside the header: the photo's.
      {"<frame><header><name>a&amp;b</name></header></frame>", "/p/photo.jpg", "photo.vmf"},
      {"<frame><name>x</name><header/></frame>", "/p/photo", "photo.vmf"},
      {"<frame><header><name>a/b\nc</name></header></frame>", "/p/photo.jpg", "a_b_c.vmf"},
      {"<frame><header><name>..</name></header></frame>", "", ""},
      {"", "/p/.hidden", ".hidden.vmf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    EXPECT_EQ(SuggestedFrameName(c.definition, c.photo), c.name);
  }
}

// The interactive make passes SuggestedFrameName's result as the dialog's initial name.
TEST_F(RunnerTest, TheMakesSaveDialogOffersTheSuggestedName) {
  fake.save_path = std::nullopt;
  FinishMake(fake.runner(), "<frame><header><name>夏天</name></header></frame>", kPhotoAddress);
  ASSERT_EQ(fake.save_dialogs.size(), 1u);
  EXPECT_EQ(fake.save_dialogs[0].initial_name, "夏天.vmf");
}

}  // namespace
}  // namespace vmx::host
