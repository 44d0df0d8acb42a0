// Tests of the real file and process operations, and one compile with the real compiler as child.
#include "host/runner/posix_platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "host/runner/texts.h"
#include "host/runner/runner.h"
#include "host/runner/testing/fake_env.h"
#include "host/runner/testing/scripted_posix_platform.h"
#include "host/runner/testing/temp_folder.h"

namespace vmx::host {
namespace {

namespace fs = std::filesystem;
using testing::FakeEnv;
using testing::ReadText;
using testing::ScriptedPosixPlatform;
using testing::TempFolder;
using testing::WriteText;

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

class PosixPlatformTest : public ::testing::Test {
 protected:
  TempFolder tmp;
  ScriptedPosixPlatform platform{{}, FakeEnv({{"TMPDIR", tmp.path()}})};
};

TEST_F(PosixPlatformTest, WritesHoldExactlyTheirBytes) {
  const std::string data = tmp / "data";
  const std::string program = tmp / "program";
  WriteText(data, std::string(1000, 'x'));

  EXPECT_TRUE(platform.WriteFile(data, Bytes(std::string("ab\n\0", 4))));
  EXPECT_TRUE(platform.WriteExecutable(program, Bytes("#!/bin/sh\n")));
  EXPECT_EQ(ReadText(data), std::string("ab\n\0", 4));  // no tail of the old file, no CR added
  EXPECT_EQ(ReadText(program), "#!/bin/sh\n");
  EXPECT_EQ(ModeOf(program), 0700u);
  // A program is only ever written under a new name: nothing prepared there is written through.
  EXPECT_FALSE(platform.WriteExecutable(program, Bytes("other")));
  EXPECT_EQ(ReadText(program), "#!/bin/sh\n");

  EXPECT_FALSE(platform.WriteFile(tmp / "missing/data", Bytes("a")));
  EXPECT_FALSE(platform.WriteExecutable(tmp / "missing/program", Bytes("a")));
}

TEST_F(PosixPlatformTest, WhatStandsAtAPath) {
  WriteText(tmp / "photo.jpg", "");
  ASSERT_EQ(symlink((tmp / "photo.jpg").c_str(), (tmp / "link").c_str()), 0);
  ASSERT_EQ(symlink((tmp / "missing").c_str(), (tmp / "dangling").c_str()), 0);
  ASSERT_EQ(link((tmp / "photo.jpg").c_str(), (tmp / "hard").c_str()), 0);
  ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0600), 0);
  WriteText(tmp / "other.jpg", "");

  struct Case {
    std::string name;
    PathKind kind;
    bool same_as_photo;
  } cases[] = {
      {"photo.jpg", PathKind::kFileOrLink, true}, {"link", PathKind::kFileOrLink, true},
      {"hard", PathKind::kFileOrLink, true},      {"dangling", PathKind::kFileOrLink, false},
      {"other.jpg", PathKind::kFileOrLink, false}, {"fifo", PathKind::kOther, false},
      {"", PathKind::kOther, false},  // the folder itself
      {"missing", PathKind::kNothing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.name.empty() ? tmp.path() : tmp / c.name;
    EXPECT_EQ(platform.KindOf(path), c.kind);
    EXPECT_EQ(platform.SameFile(path, tmp / "photo.jpg"), c.same_as_photo);
  }
  EXPECT_TRUE(platform.PathExists(tmp.path()));
  EXPECT_FALSE(platform.PathExists(""));
  platform.DeleteFile(tmp / "link");
  EXPECT_EQ(platform.KindOf(tmp / "link"), PathKind::kNothing);
  EXPECT_TRUE(platform.PathExists(tmp / "photo.jpg"));
}

TEST_F(PosixPlatformTest, ChildGetsItsArgumentsWholeAndItsExitCodeIsRead) {
  // The script exits 3 only when both arguments arrived unsplit and unchanged.
  const std::string check =
      "[ \"$#\" = 2 ] && [ \"$1\" = 'a \"b\" c' ] && [ \"$2\" = \"it's; \\$HOME\" ] && exit 3; "
      "exit 9";
  EXPECT_EQ(platform.RunChild("/bin/sh", {"-c", check, "sh", "a \"b\" c", "it's; $HOME"}).exit_code,
            3);
  EXPECT_EQ(platform.RunChild("/bin/sh", {"-c", "exit 0"}).exit_code, 0);
  ChildResult killed = platform.RunChild("/bin/sh", {"-c", "kill -9 $$"});
  EXPECT_EQ(killed.exit_code, 128 + 9);
  EXPECT_FALSE(killed.cancelled);

  ChildResult missing = platform.RunChild(tmp / "missing", {});
  EXPECT_EQ(missing.exit_code, std::nullopt);
  EXPECT_EQ(missing.explanation, "No such file or directory");
  WriteText(tmp / "not-executable", "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(platform.RunChild(tmp / "not-executable", {}).explanation, "Permission denied");
}

// The compiler's progress lines start with "@"; the line that explains a failure does not.
TEST_F(PosixPlatformTest, ChildExplainsItsFailureOnStandardOutput) {
  ChildResult result = platform.RunChild(
      "/bin/sh", {"-c",
                  "echo '@vxf_read_config: open config file failed'; echo 'Make: it failed!'; "
                  "echo '@Make end'; head -c 200000 /dev/zero | tr '\\0' '@'; echo; exit 3"});
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.explanation, "Make: it failed!");
}

TEST_F(PosixPlatformTest, OutputTailKeepsTheLastLineWithoutAt) {
  struct Case {
    std::vector<std::string> pieces;
    std::string explanation;
  } cases[] = {
      {{}, ""},
      {{"@only progress\n@more\n"}, ""},
      {{"first\nsecond\n@progress\n"}, "second"},
      {{"par", "ted li", "ne\r\n@x\n"}, "parted line"},
      {{"done\nunfinished"}, "unfinished"},
      {{"done\n@unfinished"}, "done"},
      {{"a\n\n\n"}, "a"},
      {{std::string(5000, 'x') + "\n"}, std::string(OutputTail::kMaxLine, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.pieces));
    OutputTail tail;
    for (const std::string& piece : c.pieces) tail.Append(piece);
    EXPECT_EQ(tail.Explanation(), c.explanation);
  }
}

// The host's libraries leave descriptors open that are not close-on-exec; the child sees none of
// them.
TEST_F(PosixPlatformTest, ChildGetsOnlyTheStandardStreams) {
  int inherited = open("/dev/null", O_RDONLY);  // deliberately not close-on-exec
  ASSERT_GT(inherited, 2);
  const std::string listing = tmp / "listing";
  ChildResult result =
      platform.RunChild("/bin/sh", {"-c", "exec ls -l /proc/self/fd > \"$0\"", listing});
  close(inherited);
  ASSERT_EQ(result.exit_code, 0);

  // Each line "... N -> target"; the one for the folder ls itself reads is no inheritance.
  std::set<int> fds;
  std::istringstream lines(ReadText(listing));
  for (std::string line; std::getline(lines, line);) {
    size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos || line.ends_with("/fd")) continue;
    size_t start = line.rfind(' ', arrow - 1) + 1;
    fds.insert(std::stoi(line.substr(start, arrow - start)));
  }
  EXPECT_EQ(fds, (std::set<int>{0, 1, 2}));
}

// "Open" hands the desktop's launcher exactly the text it was given.
TEST_F(PosixPlatformTest, OpenerReceivesTheTarget) {
  const std::string bin = tmp / "bin";
  std::filesystem::create_directories(bin);
  WriteText(bin + "/xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$0.part\"\n"
                               "mv \"$0.part\" \"$0.got\"\n");
  chmod((bin + "/xdg-open").c_str(), 0700);
  ScriptedPosixPlatform opener({}, FakeEnv({{"PATH", "/nowhere:" + bin}}));
  // Built in a temporary, as the runner builds the download page's address.
  opener.PosixPlatform::OpenWithDefaultApp(std::string("https://site.example") + "/下载 page.html");

  const std::string got = bin + "/xdg-open.got";
  // The opener runs detached; a loaded machine may take seconds to start it.
  for (int i = 0; i < 2400 && !std::filesystem::exists(got); ++i) usleep(25'000);
  EXPECT_EQ(ReadText(got), "1|https://site.example/下载 page.html|");
}

std::vector<uint8_t> BytesOf(const std::string& path) {
  std::string bytes = ReadText(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> BuiltCompiler() { return BytesOf(VMXMK_PATH); }

// The whole interactive path with real files and the real compiler as the child: written to the
// private temporary directory, started, waited for, its exit code judged.
TEST(RealCompilerTest, InteractiveCompileProducesTheFrameFile) {
  TempFolder tmp;
  const std::vector<uint8_t> compiler = BuiltCompiler();
  ASSERT_GT(compiler.size(), 1000u);
  ScriptedPosixPlatform platform(
      compiler, FakeEnv({{"TMPDIR", tmp.path()}, {"XDG_CONFIG_HOME", tmp / "cfg"}}));
  const std::string photo = tmp / "my photo.jpg";
  WriteText(photo, "not decoded, only carried");
  const std::string output = tmp / "out frame.vmf";
  WriteText(output, "stale");
  platform.save_path = output;
  const std::string definition =
      "<frame><header><version>1</version></header><elements>"
      "<element left=\"0\" top=\"0\" width=\"10\" height=\"10\" actions=\"1\"/></elements>"
      "<actions><action name=\"auto_contrast\" id=\"1\"/></actions></frame>";

  EXPECT_EQ(FinishMake(platform.runner(), definition, "file://" + photo), 0);

  EXPECT_EQ(platform.log, (std::vector<std::string>{
                              "save_dialog", "ask " + std::string(kQuestionDownloadEditor)}));
  std::string frame = ReadText(output);
  EXPECT_GT(frame.size(), 253u + 25u);  // header, records and the carried photo
  // The compile's folder is gone; the photo and the frame file are all that is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2);
}

TEST(RealCompilerTest, RejectedDefinitionIsMessageFiveWithTheCompilersWords) {
  TempFolder tmp;
  const std::vector<uint8_t> compiler = BuiltCompiler();
  ScriptedPosixPlatform platform(compiler, FakeEnv({{"TMPDIR", tmp.path()}}));
  WriteText(tmp / "a.jpg", "x");
  platform.save_path = tmp / "out.vmf";

  FinishMake(platform.runner(), "<frame><header><version>2</version></header></frame>",
             "file://" + tmp / "a.jpg");

  // The compiler's last line that is not progress: its own words on what became of the output.
  EXPECT_EQ(platform.log, (std::vector<std::string>{
                              "save_dialog", "error " + std::string(kErrorCompileFailed) +
                                                 "\nMake: create frame(" + tmp / "out.vmf" +
                                                 ") failed! now delete."}));
  EXPECT_FALSE(fs::exists(tmp / "out.vmf"));
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

// Two batches at once, each in its own thread with its own definition: every frame file is what
// its own definition makes, as no compile sees another's files.
TEST(RealCompilerTest, SimultaneousBatchesKeepTheirOwnDefinitions) {
  TempFolder tmp;
  const std::vector<uint8_t> compiler = BuiltCompiler();
  WriteText(tmp / "a.jpg", "the photo");
  auto definition = [](int batch) {
    return "<frame><header><version>1</version><name>batch " + std::to_string(batch) +
           "</name></header><elements><element left=\"0\" top=\"0\" width=\"10\" "
           "height=\"10\" actions=\"1\"/></elements><actions><action name=\"auto_contrast\" "
           "id=\"1\"/></actions></frame>";
  };
  constexpr int kFrames = 6;
  auto batch = [&](int which) {
    ScriptedPosixPlatform platform(compiler, FakeEnv({{"TMPDIR", tmp.path()}}));
    for (int i = 0; i < kFrames; ++i) {
      FinishMakeBat(platform.runner(), true, std::to_string(which) + "-" + std::to_string(i),
                    definition(which), "file://" + tmp / "a.jpg");
    }
  };
  std::thread first(batch, 1), second(batch, 2);
  first.join();
  second.join();

  // The same definitions compiled one at a time afterwards.
  ScriptedPosixPlatform alone(compiler, FakeEnv({{"TMPDIR", tmp.path()}}));
  for (int which : {1, 2}) {
    FinishMakeBat(alone.runner(), true, "alone" + std::to_string(which), definition(which),
                  "file://" + tmp / "a.jpg");
  }
  const std::string one = ReadText(tmp / "alone1.vmf"), two = ReadText(tmp / "alone2.vmf");
  ASSERT_NE(one, two);
  for (int i = 0; i < kFrames; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ReadText(tmp / ("1-" + std::to_string(i) + ".vmf")), one);
    EXPECT_EQ(ReadText(tmp / ("2-" + std::to_string(i) + ".vmf")), two);
  }
  // Only the photo and the frames: no compile's folder is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()),
            3 + 2 * kFrames);
}

// The compiler runs from memory where temporary folders are mounted "noexec".
TEST(MemoryProgramTest, HoldsTheBytesSealedAndRuns) {
  const std::vector<uint8_t> program = BuiltCompiler();
  ASSERT_GT(program.size(), 1000u);
  std::unique_ptr<MemoryProgram> memory = MemoryProgram::Make(program);
  ASSERT_NE(memory, nullptr) << "this machine has memory files and /proc";
  EXPECT_TRUE(memory->path().starts_with("/proc/" + std::to_string(getpid()) + "/fd/"))
      << memory->path();
  EXPECT_EQ(BytesOf(memory->path()), program);

  // Nobody changes it, not even through a descriptor opened for writing.
  int writer = open(memory->path().c_str(), O_WRONLY | O_CLOEXEC);
  if (writer >= 0) {
    EXPECT_LT(write(writer, "x", 1), 0);
    EXPECT_NE(ftruncate(writer, 0), 0);
    close(writer);
  }
  EXPECT_EQ(BytesOf(memory->path()), program);

  // The child gets no descriptor of it, yet starts from it: the compiler without arguments shows
  // its usage and ends with -1.
  TempFolder tmp;
  PosixPlatform platform({}, FakeEnv({{"TMPDIR", tmp.path()}}));
  ChildResult result = platform.RunChild(memory->path(), {});
  EXPECT_EQ(result.exit_code, 255) << result.explanation;

  EXPECT_EQ(MemoryProgram::Make({}), nullptr);
}

TEST(MemoryProgramTest, ThePlatformMakesItOnceAndKeepsIt) {
  const std::vector<uint8_t> program = BuiltCompiler();
  PosixPlatform platform(program, FakeEnv({}));
  std::string first = platform.CompilerInMemory();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(platform.CompilerInMemory(), first);
  EXPECT_EQ(BytesOf(first), program);

  PosixPlatform carries_nothing({}, FakeEnv({}));
  EXPECT_EQ(carries_nothing.CompilerInMemory(), "");
}

}  // namespace
}  // namespace vmx::host
