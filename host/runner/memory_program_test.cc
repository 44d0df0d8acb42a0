// Tests of the program held in memory: its bytes, its seals, and a child started from it.
#include "host/runner/memory_program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>

#include "host/runner/posix_platform.h"
#include "host/runner/testing/fake_env.h"
#include "host/runner/testing/temp_folder.h"

namespace vmx::host {
namespace {

using testing::FakeEnv;
using testing::ReadText;
using testing::TempFolder;

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::string text = ReadText(path);
  return {text.begin(), text.end()};
}

TEST(MemoryProgramTest, HoldsTheBytesSealedAndRuns) {
  const std::vector<uint8_t> program = FileBytes(VMXMK_PATH);
  ASSERT_GT(program.size(), 1000u);
  std::unique_ptr<MemoryProgram> memory = MemoryProgram::Make(program);
  ASSERT_NE(memory, nullptr) << "this machine has memory files and /proc";
  EXPECT_TRUE(memory->path().starts_with("/proc/" + std::to_string(getpid()) + "/fd/"))
      << memory->path();
  EXPECT_EQ(FileBytes(memory->path()), program);

  // Nobody changes it, not even through a descriptor opened for writing.
  int writer = open(memory->path().c_str(), O_WRONLY | O_CLOEXEC);
  if (writer >= 0) {
    EXPECT_LT(write(writer, "x", 1), 0);
    EXPECT_NE(ftruncate(writer, 0), 0);
    close(writer);
  }
  EXPECT_EQ(FileBytes(memory->path()), program);

  // The child gets no descriptor of it, yet starts from it: the compiler without arguments shows
  // its usage and ends with -1.
  TempFolder tmp;
  PosixPlatform platform({}, FakeEnv({{"TMPDIR", tmp.path()}}));
  ChildResult result = platform.RunChild(memory->path(), {});
  EXPECT_EQ(result.exit_code, 255) << result.explanation;

  EXPECT_EQ(MemoryProgram::Make({}), nullptr);
}

TEST(MemoryProgramTest, ThePlatformMakesItOnceAndKeepsIt) {
  const std::vector<uint8_t> program = FileBytes(VMXMK_PATH);
  PosixPlatform platform(program, FakeEnv({}));
  std::string first = platform.CompilerInMemory();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(platform.CompilerInMemory(), first);
  EXPECT_EQ(FileBytes(first), program);

  PosixPlatform carries_nothing({}, FakeEnv({}));
  EXPECT_EQ(carries_nothing.CompilerInMemory(), "");
}

}  // namespace
}  // namespace vmx::host
