// The real vmxmk against hostile input and interruptions: each case ends promptly with its result
// code and message and leaves nothing at the output path; a compile killed at any moment leaves
// the old frame file or the complete new one, never a partial one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <thread>

#include "compiler/frame/replacing_file.h"
#include "compiler/testing/child.h"
#include "compiler/testing/support.h"

namespace vmx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Child;
using testing::definition;
using testing::write_file;

const std::string kElement = "<element left='1' top='2' width='30' height='40'/>";
const std::string kAction = "<action name='negative' id='9'/>";

// A valid definition whose ignored child nests `levels` deep in all (the root counting 1).
std::string nested(int levels) {
  std::string open, close;
  for (int i = 2; i < levels; ++i) {
    open += "<a>";
    close += "</a>";
  }
  return "<frame><header><version>1</version></header><elements>" + kElement +
         "</elements><actions>" + kAction + "</actions><deep>" + open + close + "</deep></frame>";
}

std::string many_attributes(int count) {
  std::string xml = "<f";
  for (int i = 0; i < count; ++i) xml += " a" + std::to_string(i) + "='1'";
  return xml + "/>";
}

// Everything left in `dir` by a compile that did not finish: names with the temporary infix.
std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.find(kTemporaryInfix) != std::string::npos) names.push_back(name);
  }
  return names;
}

// Writes `bytes` into the FIFO `path` once a reader opens it; gives up after ten seconds.
std::thread feed_fifo(const std::string& path, const std::string& bytes) {
  return std::thread([path, bytes] {
    for (int i = 0; i < 10000; ++i) {
      int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      ::fcntl(fd, F_SETFL, 0);
      (void)!::write(fd, bytes.data(), bytes.size());
      ::close(fd);
      return;
    }
  });
}

TEST(HostileInput, EndsPromptlyWithItsCodeAndLeavesNoOutput) {
  const std::string kValid = definition(kElement, kAction);
  const struct Case {
    const char* what;
    std::function<void(const testing::TempDir&)> setup;  // def.xml, photo.jpg, vmxmk.ini
    int status;
    std::string message;  // expected in the output; "<dir>" stands for the folder
    bool photo = false;   // "-ii photo.jpg"
    bool cut_photo = false;
  } cases[] = {
      {"nesting 100", [&](auto& d) { write_file(d / "def.xml", nested(100)); }, 0,
       "@Make: crate frame("},
      {"nesting 500", [&](auto& d) { write_file(d / "def.xml", nested(500)); }, 0,
       "@Make: crate frame("},
      {"nesting 501", [&](auto& d) { write_file(d / "def.xml", nested(501)); }, 13,
       "load_definition: xml(def.xml) nests deeper than 500 levels!\n"},
      {"nesting 40,000",
       [&](auto& d) {
         std::string xml = "<f>";
         for (int i = 0; i < 40000; ++i) xml += "<a>";
         write_file(d / "def.xml", xml);
       },
       13, "load_definition: xml(def.xml) nests deeper than 500 levels!\n"},
      {"100,000 attributes",
       [&](auto& d) { write_file(d / "def.xml", many_attributes(100000)); }, 13,
       "load_definition: xml(def.xml) has more than 1000 attributes in one element!\n"},
      {"truncated UTF-8 tail",
       [&](auto& d) { write_file(d / "def.xml", "\xef\xbb\xbf<f>\xf0"); }, 14,
       "Make: xml lose 'header' node!\n"},
      {"photo is a FIFO",
       [&](auto& d) {
         write_file(d / "def.xml", kValid);
         ::mkfifo((d / "photo.jpg").c_str(), 0600);
       },
       1, "AppendImage: open file(photo.jpg) failed!\n", true},
      {"photo cut short while it is read",
       [&](auto& d) {
         write_file(d / "def.xml", kValid);
         write_file(d / "photo.jpg", "");
         fs::resize_file(d / "photo.jpg", 256u << 20);
       },
       1, "AppendImage: read file(photo.jpg) failed!\n", true, true},
      {"configuration file is a FIFO",
       [&](auto& d) {
         write_file(d / "def.xml", kValid);
         ::mkfifo((d / "vmxmk.ini").c_str(), 0600);
       },
       0, "@vxf_read_config: open config file failed(<dir>/vmxmk.ini).\n"},
      {"configuration file is /dev/zero",
       [&](auto& d) {
         write_file(d / "def.xml", kValid);
         fs::create_symlink("/dev/zero", d / "vmxmk.ini");
       },
       0, "@vxf_read_config: open config file failed(<dir>/vmxmk.ini).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<testing::RunResult> r;
    std::string dir_path;
    // Cutting the photo needs the compile caught in the middle of its read; a few tries at most.
    for (int attempt = 0; attempt < 3 && !r; ++attempt) {
      testing::TempDir dir;
      dir_path = dir.path().string();
      c.setup(dir);
      std::vector<std::string> args = {"-if", "def.xml", "-o", "out.vmf"};
      if (c.photo) args.insert(args.end(), {"-ii", "photo.jpg"});
      Child child(args, dir_path, dir / "vmxmk");
      if (c.cut_photo && !testing::truncate_mid_read(child.pid(), dir / "photo.jpg", 20s)) {
        child.wait(60s);
        continue;
      }
      r = child.wait(20s);
      ASSERT_TRUE(r) << "still running after 20 s";
      EXPECT_EQ(fs::exists(dir / "out.vmf"), c.status == 0);
      EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
    }
    ASSERT_TRUE(r) << "never caught the compile in the middle of its read";
    EXPECT_EQ(r->status, c.status) << r->output;
    std::string message = std::regex_replace(c.message, std::regex("<dir>"), dir_path);
    EXPECT_NE(r->output.find(message), std::string::npos) << r->output;
  }
}

TEST(HostileInput, DefinitionFromAPipe) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "def.xml").c_str(), 0600), 0);
  std::thread writer = feed_fifo(dir / "def.xml", definition(kElement, kAction));
  Child child({"-if", "def.xml", "-o", "out.vmf"}, dir.path(), dir / "vmxmk");
  std::optional<testing::RunResult> r = child.wait(20s);
  writer.join();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 0) << r->output;
  EXPECT_EQ(fs::file_size(dir / "out.vmf"), 253u + 40 + 12);
}

// kill -9 at spread-out moments of a compile that writes a large payload: afterwards the output
// path holds the old frame byte for byte or the complete new one, and anything else the killed
// run left behind carries the temporary infix.
TEST(HostileInput, KilledCompileLeavesTheOldFileOrTheNewOne) {
  testing::TempDir dir;
  write_file(dir / "def.xml", definition(kElement, kAction));
  write_file(dir / "photo.jpg", std::string(1 << 20, 'p'));
  fs::resize_file(dir / "photo.jpg", 64u << 20);
  std::vector<std::string> args = {"-if", "def.xml", "-ii", "photo.jpg", "-o", "out.vmf"};

  // The complete new frame, and how long one compile takes.
  auto start = std::chrono::steady_clock::now();
  std::optional<testing::RunResult> full = Child(args, dir.path(), dir / "vmxmk").wait(60s);
  auto duration = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(full && full->status == 0);
  const std::string complete = testing::read_file(dir / "out.vmf");
  const std::string old = "an older frame file";

  std::mt19937 random(12345);
  const std::regex temporary("out\\.vmf\\.vmxmk-[A-Za-z0-9]{6}");
  constexpr int kTries = 10;
  int interrupted = 0;
  for (int i = 0; i < kTries; ++i) {
    SCOPED_TRACE(i);
    write_file(dir / "out.vmf", old);
    Child child(args, dir.path(), dir / "vmxmk");
    std::uniform_real_distribution<double> moment(i, i + 1.0);
    std::this_thread::sleep_for(duration * moment(random) / kTries);
    if (child.kill() == -1000 - SIGKILL) ++interrupted;
    std::string now = testing::read_file(dir / "out.vmf");
    EXPECT_TRUE(now == old || now == complete) << now.size() << " bytes at the output path";
    for (const std::string& name : leftovers(dir.path())) {
      EXPECT_TRUE(std::regex_match(name, temporary)) << name;
      fs::remove(dir / name);
    }
  }
  EXPECT_GT(interrupted, 0) << "no try caught the compile running";
}

// Within the size bound, a definition's tree can still outgrow the memory a limit leaves: the
// compile says so and fails with a code (it used to abort on an uncaught exception), and leaves
// no output.
TEST(HostileInput, MemoryRunningOutIsReportedWithACode) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves more address space than any limit leaves";
#else
  testing::TempDir dir;
  // About 38 MB of text whose tree would take some 800 MB.
  write_file(dir / "def.xml", testing::many_actions(1'200'000));
  Child child({"-if", "def.xml", "-o", "out.vmf"}, dir.path(), dir / "vmxmk",
              [] { testing::limit_address_space(size_t(384) << 20); });
  std::optional<testing::RunResult> r = child.wait(120s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 1) << r->output;
  EXPECT_NE(r->output.find("load_definition: xml(def.xml) does not fit in memory!\n"),
            std::string::npos)
      << r->output;
  EXPECT_NE(r->output.find("main: out of memory!\n"), std::string::npos) << r->output;
  EXPECT_FALSE(fs::exists(dir / "out.vmf"));
  EXPECT_TRUE(leftovers(dir.path()).empty());
#endif
}

}  // namespace
}  // namespace vmx
