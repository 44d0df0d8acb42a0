// Tests of making and removing a compile's private folder.
#include "host/runner/compile_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "host/runner/testing/fake_env.h"
#include "host/runner/testing/temp_folder.h"

namespace vmx::host {
namespace {

namespace fs = std::filesystem;
using testing::FakeEnv;
using testing::TempFolder;

// The mode bits of the path itself, since lstat does not follow a link; a failed lstat leaves the
// zeroed struct, so the result is 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Each test gets a fresh temporary folder, and the effective user id is what MakeCompileFolder
// compares the runtime folder's owner against.
class CompileFolderTest : public ::testing::Test {
 protected:
  TempFolder tmp;
  uid_t uid = geteuid();
  std::string failure;
};

TEST_F(CompileFolderTest, EveryCompileGetsAFolderOfItsOwn) {
  std::string runtime = tmp / "run";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  // The trailing slash has to be stripped, or the folders' parent would not compare equal to
  // `runtime` below.
  auto env = FakeEnv({{"XDG_RUNTIME_DIR", runtime + "/"}, {"TMPDIR", tmp.path()}});

  std::optional<std::string> first = MakeCompileFolder(env, uid, &failure);
  std::optional<std::string> second = MakeCompileFolder(env, uid, &failure);
  ASSERT_TRUE(first && second);
  // mkdtemp picks a new name for each call, even for the same parent.
  EXPECT_NE(*first, *second);
  for (const std::string& folder : {*first, *second}) {
    EXPECT_EQ(fs::path(folder).parent_path(), runtime);
    EXPECT_TRUE(fs::path(folder).filename().string().starts_with("vimox-"));
    // Exactly 0700, whatever the umask, because MakeIn sets the mode with chmod after mkdtemp.
    EXPECT_EQ(ModeOf(folder), 0700u);
  }

  // Removal takes the files with it, and only removes a link, never what it leads to.
  testing::WriteText(*first + "/vimoxvmf.xml", "x");
  testing::WriteText(tmp / "kept", "x");
  // The link leads out of the folder to a file that removal must leave in place.
  ASSERT_EQ(symlink((tmp / "kept").c_str(), (*first + "/link").c_str()), 0);
  RemoveCompileFolder(*first);
  EXPECT_FALSE(fs::exists(*first));
  EXPECT_TRUE(fs::exists(tmp / "kept"));
  EXPECT_TRUE(fs::exists(*second));
}

TEST_F(CompileFolderTest, RuntimeDirOnlyWhenItIsPrivateAndAbsolute) {
  std::string runtime = tmp / "run";
  ASSERT_EQ(mkdir(runtime.c_str(), 0755), 0);
  // chmod sets exactly 0755, whatever the umask did to mkdir's mode, so group and others really do
  // have access.
  ASSERT_EQ(chmod(runtime.c_str(), 0755), 0);
  // Three ways the runtime folder is refused: not private, relative, and empty; each falls back to
  // TMPDIR.
  for (const std::string& value : {runtime, std::string("run"), std::string("")}) {
    SCOPED_TRACE(value);
    auto made = MakeCompileFolder(FakeEnv({{"XDG_RUNTIME_DIR", value}, {"TMPDIR", tmp.path()}}),
                                  uid, &failure);
    ASSERT_TRUE(made);
    EXPECT_EQ(fs::path(*made).parent_path(), tmp.path());
  }
}

TEST_F(CompileFolderTest, RefusesAParentOthersCouldRenameItIn) {
  // Writable by everyone and not sticky, so UnsafeParent refuses it; the failure is the parent, ":
  // ", and the reason.
  ASSERT_EQ(chmod(tmp.path().c_str(), 0777), 0);
  EXPECT_EQ(MakeCompileFolder(FakeEnv({{"TMPDIR", tmp.path()}}), uid, &failure), std::nullopt);
  EXPECT_EQ(failure, tmp.path() + ": writable by others");
  // Writable by all but sticky, like /tmp, is fine.
  ASSERT_EQ(chmod(tmp.path().c_str(), 01777), 0);
  EXPECT_TRUE(MakeCompileFolder(FakeEnv({{"TMPDIR", tmp.path()}}), uid, &failure));
}

TEST_F(CompileFolderTest, SaysWhyNoFolderCanBeMade) {
  testing::WriteText(tmp / "file", "");
  // stat succeeds on a regular file, so the reason is strerror(ENOTDIR); for a missing path, stat
  // itself fails with ENOENT.
  EXPECT_EQ(MakeCompileFolder(FakeEnv({{"TMPDIR", tmp / "file"}}), uid, &failure), std::nullopt);
  EXPECT_EQ(failure, tmp / "file" + ": Not a directory");
  EXPECT_EQ(MakeCompileFolder(FakeEnv({{"TMPDIR", tmp / "missing"}}), uid, &failure),
            std::nullopt);
  EXPECT_EQ(failure, tmp / "missing" + ": No such file or directory");
}

}  // namespace
}  // namespace vmx::host
