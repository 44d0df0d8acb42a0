// The command line: help, version, usage errors, and what photo and xml do at their edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "compiler/testing/support.h"
#include "compiler/testing/temp_dir.h"
#include "tool/cli.h"
#include "tool/test_support.h"

namespace vmx::tool {
namespace {

using vmx::testing::read_file;
using vmx::testing::TempDir;
using vmx::testing::write_file;

const char kFrame[] = R"(<frame><header><version>1</version></header>
<elements><element width="8" height="8" actions="1"/></elements>
<actions><action name="rotate" id="1"><angle>1.5</angle></action></actions></frame>)";

TEST(Cli, HelpVersionAndUsageErrors) {
  testing::Run help = testing::vmftool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: vmftool <command>", 0), 0u);
  EXPECT_EQ(testing::vmftool({"dump", "-h"}).out, help.out);
  testing::Run version = testing::vmftool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vmftool ", 0), 0u);

  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "usage: vmftool"},
      {{"frobnicate"}, "vmftool: unknown command 'frobnicate'"},
      {{"check"}, "vmftool: check needs at least one definition"},
      {{"dump", "a.vmf", "b.vmf"}, "vmftool: dump needs exactly one frame file"},
      {{"xml", "--json", "a.vmf"}, "vmftool: unknown option '--json'"},
      {{"photo", "a.vmf"}, "vmftool: photo needs a frame file and an output path"},
      {{"schema", "x"}, "vmftool: schema takes no arguments"},
      {{"check", "--markdown", "a.xml"}, "vmftool: unknown option '--markdown'"},
      {{"schema", "--json"}, "vmftool: unknown option '--json'"},
      {{"help", "frobnicate"}, "vmftool: unknown command 'frobnicate'"},
  };
  for (const Case& c : cases) {
    testing::Run run = testing::vmftool(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
  }
}

// "help COMMAND" gives that command's lines of the help, under its synopses; every command has
// some, and no other command's.
TEST(Cli, HelpForOneCommand) {
  std::string help = testing::vmftool({"--help"}).out;
  for (std::string_view name : command_names()) {
    testing::Run run = testing::vmftool({"help", std::string(name)});
    EXPECT_EQ(run.status, 0) << name;
    EXPECT_EQ(run.out.rfind("usage: vmftool " + std::string(name) + " ", 0), 0u) << run.out;
    std::string lines = run.out.substr(run.out.find("\n\n") + 2);
    EXPECT_NE(help.find(lines), std::string::npos) << name;
    for (std::string_view other : command_names()) {
      if (other == name) continue;
      EXPECT_EQ(lines.find("  " + std::string(other) + " "), std::string::npos) << other;
    }
  }
  EXPECT_EQ(testing::vmftool({"help", "render"}).out,
            "usage: vmftool render FRAME.vmf -o OUT\n"
            "       vmftool render DEF.xml [--photo P] -o OUT\n"
            "\n"
            "  render FRAME.vmf -o OUT     the frame drawn as the preview draws it: OUT.png, .webp\n"
            "  render DEF.xml [--photo P] -o OUT\n"
            "                              or .gif (animated when the design has several frames);\n"
            "                              --frame N draws frame N only, --scale F resizes,\n"
            "                              --size N makes the longer side N pixels at most\n");
}

// Every command is in the manual page and in the three completion files, each in the place where
// that file lists its commands and where it completes a command's arguments.
TEST(Cli, EveryCommandIsDocumentedAndCompleted) {
  const std::string dist = VMX_DIST_DIR;
  std::string man = read_file(dist + "/man/vmftool.1");
  std::string bash = read_file(dist + "/completion/vmftool");
  std::string zsh = read_file(dist + "/completion/_vmftool");
  std::string fish = read_file(dist + "/completion/vmftool.fish");
  auto line_of = [](const std::string& text, const std::string& start) {
    size_t at = text.find(start);
    return at == std::string::npos ? std::string()
                                    : text.substr(at, text.find('\n', at) - at) + " ";
  };
  std::string man_synopsis = man.substr(0, man.find(".SH DESCRIPTION"));
  ASSERT_NE(man.find(".SH COMMANDS"), std::string::npos);
  std::string man_commands = man.substr(man.find(".SH COMMANDS"));
  std::string bash_words = line_of(bash, "compgen -W '");
  std::replace(bash_words.begin(), bash_words.end(), '\'', ' ');
  std::string fish_words = line_of(fish, "set -l __vmftool_commands");
  for (std::string_view view : command_names()) {
    std::string name(view);
    EXPECT_NE(man_synopsis.find("\n.B " + name + "\n"), std::string::npos) << name << " synopsis";
    EXPECT_NE(man_commands.find(".TP\n.B " + name + " "), std::string::npos) << name << " entry";
    EXPECT_NE(bash_words.find(" " + name + " "), std::string::npos) << name << " bash words";
    EXPECT_NE(bash.find("\n    " + name + ")"), std::string::npos) << name << " bash case";
    EXPECT_NE(zsh.find("\n  '" + name + ":"), std::string::npos) << name << " zsh words";
    EXPECT_NE(zsh.find("\n  " + name + ")"), std::string::npos) << name << " zsh case";
    EXPECT_NE(fish_words.find(" " + name + " "), std::string::npos) << name << " fish words";
    EXPECT_NE(fish.find("-a " + name + " "), std::string::npos) << name << " fish command";
  }
}

// Under a memory limit, a record too large to hold fails the command with a message and status 1,
// not an abort. The record claims a gigabyte; the file holds it (sparse).
TEST(Cli, AnAllocationFailureIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own reservations do not fit a memory limit";
#endif
  TempDir dir("vmftool-test");
  std::string cwd = dir.path().string();
  ASSERT_EQ(testing::compile(cwd, kFrame, nullptr), 0);
  std::string frame = read_file(dir / "frame.vmf");
  const size_t action_at = 253 + 44;  // one element record with one action id
  const uint32_t huge = 1u << 30;
  for (int i = 0; i < 4; ++i) frame[action_at + size_t(i)] = char(huge >> (8 * i));
  write_file(dir / "frame.vmf", frame);
  std::filesystem::resize_file(dir / "frame.vmf", action_at + huge);
  for (const char* command : {"dump", "dump --json", "xml", "photo"}) {
    SCOPED_TRACE(command);
    testing::Run run = testing::run(
        "/bin/sh",
        {"-c", std::string("ulimit -v 300000; exec ") + VMFTOOL_PATH + " " + command +
                   " frame.vmf" + (std::string(command) == "photo" ? " out.jpg" : "")},
        cwd);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("vmftool: error: out of memory\n"), std::string::npos) << run.err;
  }
}

TEST(Cli, PhotoIsWrittenOrRefused) {
  TempDir dir("vmftool-test");
  std::string cwd = dir.path().string();
  std::string photo(200000, '\0');  // several buffers' worth
  for (size_t i = 0; i < photo.size(); ++i) photo[i] = char(i * 7);
  ASSERT_EQ(testing::compile(cwd, kFrame, &photo), 0);

  EXPECT_EQ(testing::vmftool({"photo", "frame.vmf", "out.bin"}, cwd).status, 0);
  EXPECT_EQ(read_file(dir / "out.bin"), photo);
  testing::Run to_stdout = testing::vmftool({"photo", "frame.vmf", "-"}, cwd);
  EXPECT_EQ(to_stdout.status, 0);
  EXPECT_EQ(to_stdout.out, photo);

  testing::Run onto_itself = testing::vmftool({"photo", "frame.vmf", "./frame.vmf"}, cwd);
  EXPECT_EQ(onto_itself.status, 1);
  EXPECT_EQ(onto_itself.err, "./frame.vmf: error: the output would overwrite the frame file\n");

  ASSERT_EQ(testing::compile(cwd, kFrame, nullptr), 0);
  testing::Run none = testing::vmftool({"photo", "frame.vmf", "none.bin"}, cwd);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "frame.vmf: error: the frame file holds no photo\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "none.bin"));

  testing::Run missing = testing::vmftool({"dump", "missing.vmf"}, cwd);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "missing.vmf: error: No such file or directory\n");
}

// A photo whose writing fails halfway (here past the file size limit) leaves the old output as
// it was, neither cut nor removed, and no temporary file beside it.
TEST(Cli, PhotoThatFailsHalfwayLeavesTheOldOutput) {
  TempDir dir("vmftool-test");
  std::string cwd = dir.path().string();
  std::string photo(200000, 'p');
  ASSERT_EQ(testing::compile(cwd, kFrame, &photo), 0);
  write_file(dir / "out.bin", "old");
  // The limit is in blocks of at least 512 bytes; SIGXFSZ ignored turns its signal into EFBIG.
  testing::Run run = testing::run(
      "/bin/sh",
      {"-c", std::string("trap '' XFSZ; ulimit -f 40; exec ") + VMFTOOL_PATH +
                 " photo frame.vmf out.bin"},
      cwd);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "out.bin: error: write failed\n");
  EXPECT_EQ(read_file(dir / "out.bin"), "old");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find("out.bin."), std::string::npos) << entry;
}

// check reads a definition as vmxmk does, to its first zero byte: an endless source ends like an
// empty file, and what follows a zero byte is not checked.
TEST(Cli, CheckStopsAtTheFirstZeroByte) {
  testing::Run zeros = testing::vmftool({"check", "/dev/zero"});
  EXPECT_EQ(zeros.status, 1);
  EXPECT_NE(zeros.out.find("/dev/zero: note: vmxmk would end with result code 13"),
            std::string::npos)
      << zeros.out;

  std::string after_zero = std::string(kFrame) + std::string(1, '\0') + "<junk";
  testing::Run piped = testing::vmftool({"check", "-"}, ".", after_zero);
  EXPECT_EQ(piped.status, 0) << piped.out;
  EXPECT_EQ(piped.out, "<stdin>: note: vmxmk would end with result code 0 (success) [result]\n");
}

// A stored float that no decimal text reads back to (a NaN) is named on standard error; the
// definition is written all the same.
TEST(Cli, XmlNamesValuesWithoutExactText) {
  TempDir dir("vmftool-test");
  std::string cwd = dir.path().string();
  ASSERT_EQ(testing::compile(cwd, kFrame, nullptr), 0);
  std::string bytes = read_file(dir / "frame.vmf");
  // The rotate record follows the 44-byte element record; its angle is at 13, scrambled.
  const uint8_t nan[4] = {0x00, 0x00, 0xc0, 0x7f};
  for (size_t i = 0; i < 4; ++i) bytes[253 + 44 + 13 + i] = char(nan[i] ^ 0x5A);
  write_file(dir / "nan.vmf", bytes);
  testing::Run run = testing::vmftool({"xml", "nan.vmf"}, cwd);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "nan.vmf: note: action record 1 (rotate, id 1): angle: no decimal text reads back as "
            "nan\n");
  EXPECT_NE(run.out.find(R"(<action name="rotate" id="1"/>)"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vmx::tool
