// The replace-on-commit output: nothing reaches the destination before commit, links stay links,
// replaced files keep their permission bits, devices and FIFOs are written in place.
#include "compiler/frame/replacing_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "compiler/testing/support.h"

namespace vmx {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

void put(const ReplacingFile& file, const std::string& bytes) {
  ASSERT_EQ(::write(file.fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplacingFile, ReachesTheTargetOfALinkOnlyOnCommitWithItsMode) {
  testing::TempDir dir;
  write_file(dir / "frame.vmf", "old");
  fs::permissions(dir / "frame.vmf", fs::perms(0640));
  fs::create_symlink("frame.vmf", dir / "link.vmf");

  std::unique_ptr<ReplacingFile> file = ReplacingFile::open(dir / "link.vmf");
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->in_place());
  put(*file, "new");
  EXPECT_EQ(read_file(dir / "frame.vmf"), "old");
  std::vector<std::string> during = names_in(dir.path());
  ASSERT_EQ(during.size(), 3u);
  EXPECT_EQ(during[1].rfind("frame.vmf.vmxmk-", 0), 0u) << during[1];

  ASSERT_TRUE(file->commit());
  file.reset();
  EXPECT_EQ(read_file(dir / "frame.vmf"), "new");
  EXPECT_TRUE(fs::is_symlink(dir / "link.vmf"));
  EXPECT_EQ(fs::status(dir / "frame.vmf").permissions(), fs::perms(0640));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"frame.vmf", "link.vmf"}));
}

TEST(ReplacingFile, WithoutCommitTheTemporaryFileGoes) {
  testing::TempDir dir;
  write_file(dir / "frame.vmf", "old");
  {
    std::unique_ptr<ReplacingFile> file = ReplacingFile::open(dir / "frame.vmf");
    ASSERT_TRUE(file);
    put(*file, "partial");
  }
  EXPECT_EQ(read_file(dir / "frame.vmf"), "old");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"frame.vmf"});
}

TEST(ReplacingFile, NewFilesTakeTheUmaskAndReadOnlyFilesStayRefused) {
  testing::TempDir dir;
  mode_t old_mask = ::umask(027);
  std::unique_ptr<ReplacingFile> file = ReplacingFile::open(dir / "new.vmf");
  ::umask(old_mask);
  ASSERT_TRUE(file && file->commit());
  EXPECT_EQ(fs::status(dir / "new.vmf").permissions(), fs::perms(0640));

  // Only without the privilege to write anything anyway.
  if (::geteuid() != 0) {
    fs::permissions(dir / "new.vmf", fs::perms(0440));
    EXPECT_FALSE(ReplacingFile::open(dir / "new.vmf"));
  }
}

TEST(ReplacingFile, DevicesAndFifosAreWrittenInPlace) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.vmf").c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/null"), dir / "fifo.vmf"}) {
    SCOPED_TRACE(path);
    std::unique_ptr<ReplacingFile> file = ReplacingFile::open(path);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->in_place());
    put(*file, "bytes");
    EXPECT_TRUE(file->commit());
    EXPECT_FALSE(fs::is_regular_file(path));
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"fifo.vmf"});
}

}  // namespace
}  // namespace vmx
