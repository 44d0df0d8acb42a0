// The replace-on-commit output: nothing reaches the destination before commit, links stay links,
// replaced files keep their permission bits, devices and FIFOs are written in place (and only the
// one examined), and compiles of one output at once neither fail nor remove it.
#include "compiler/frame/replacing_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>

#include "compiler/base/log.h"
#include "compiler/base/result_codes.h"
#include "compiler/frame/maker.h"
#include "compiler/testing/child.h"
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

// A link is followed only where the kernel would follow it: in a sticky folder that everybody may
// write, only a link of the user's own or of the folder's owner. A link someone else planted
// there fails the compile as a plain open would, and the file it points at stays.
TEST(ReplacingFile, LinksOfOthersInASharedStickyFolderAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to give a link to another user";
  const uid_t nobody = 65534;
  const struct {
    mode_t folder;
    uid_t owner;
    bool followed;
  } cases[] = {
      {01777, nobody, false},  // planted in a /tmp-like folder
      {01777, 0, true},        // our own link there
      {00777, nobody, true},   // not sticky: the kernel follows it too
      {01775, nobody, true},   // sticky but not writable by all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.folder) + " " + std::to_string(c.owner));
    testing::TempDir dir;
    fs::create_directories(dir / "shared");
    ASSERT_EQ(::chmod((dir / "shared").c_str(), c.folder), 0);
    write_file(dir / "victim", "precious");
    write_file(dir / "a.xml", testing::definition("<element width='10' height='10'/>",
                                                  "<action name='flip' id='1'/>"));
    fs::create_symlink(dir / "victim", dir / "shared/out.vmf");
    ASSERT_EQ(::lchown((dir / "shared/out.vmf").c_str(), c.owner, c.owner), 0);

    testing::RunResult r =
        testing::run_vmxmk({"-if", dir / "a.xml", "-o", dir / "shared/out.vmf"}, dir.path());
    if (c.followed) {
      EXPECT_EQ(r.status, 0) << r.output;
      EXPECT_NE(read_file(dir / "victim"), "precious");
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.output.find("Make: create file (" + (dir / "shared/out.vmf") + ") failed!\n"),
                std::string::npos)
          << r.output;
      EXPECT_EQ(read_file(dir / "victim"), "precious");
    }
  }
}

// A compile holds a lock on its temporary file; the next compile of the same output removes the
// temporaries nobody holds (a killed compile's), never one that a running compile writes.
TEST(ReplacingFile, AKilledCompilesTemporaryIsRemovedByTheNext) {
  testing::TempDir dir;
  write_file(dir / "a.xml", testing::definition("<element width='10' height='10'/>",
                                                "<action name='flip' id='1'/>"));
  write_file(dir / "a.jpg", "");
  fs::resize_file(dir / "a.jpg", 512u << 20);
  auto temporaries = [&] {
    std::vector<std::string> found;
    for (const std::string& name : names_in(dir.path()))
      if (name.find(kTemporaryInfix) != std::string::npos) found.push_back(name);
    return found;
  };
  {
    testing::Child compile({"-if", dir / "a.xml", "-o", dir / "a.vmf"}, dir.path(), VMXMK_PATH);
    for (int i = 0; i < 20000 && temporaries().empty(); ++i) ::usleep(500);
    ASSERT_EQ(temporaries().size(), 1u) << "never saw the compile's temporary file";
    compile.kill();
  }
  std::vector<std::string> dead = temporaries();
  ASSERT_EQ(dead.size(), 1u);

  // A live one of another writer stays.
  std::unique_ptr<ReplacingFile> live = ReplacingFile::open(dir / "a.vmf");
  ASSERT_TRUE(live);
  ASSERT_EQ(temporaries().size(), 1u) << "the dead one went, ours came";
  {
    int fd = ::open((dir / temporaries()[0]).c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the one there is held: ours";
    ::close(fd);
  }
  fs::resize_file(dir / "a.jpg", 1000);
  testing::RunResult r =
      testing::run_vmxmk({"-if", dir / "a.xml", "-o", dir / "a.vmf"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(temporaries().size(), 1u) << "the live one stays";
  live.reset();
  EXPECT_EQ(temporaries().size(), 0u);
  EXPECT_EQ(fs::file_size(dir / "a.vmf"), 253u + 40 + 12 + 1000);
}

// Temporary files are found by name, not by reading the folder, while few writers of one output
// work at once; beyond that, further writers still get temporaries of their own, and dead ones
// of any name are still removed.
TEST(ReplacingFile, ManyWritersOfOneOutputEachGetATemporaryAndTheDeadAreRemoved) {
  testing::TempDir dir;
  const std::string output = dir / "out.vmf";
  // Left by killed compiles: one under a name of the kind taken first, one under any other.
  write_file(output + std::string(kTemporaryInfix) + "000003", "dead");
  write_file(output + std::string(kTemporaryInfix) + "Zq9xYw", "dead");
  std::vector<std::unique_ptr<ReplacingFile>> writers;
  for (int i = 0; i < 20; ++i) {
    writers.push_back(ReplacingFile::open(output));
    ASSERT_TRUE(writers.back());
    put(*writers.back(), std::to_string(i));
  }
  EXPECT_EQ(names_in(dir.path()).size(), 20u) << "each writer's, and no dead one";
  for (size_t i = 0; i < writers.size(); i += 2) ASSERT_TRUE(writers[i]->commit());
  writers.clear();
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.vmf"});
  EXPECT_EQ(read_file(output), "18");
}

// A group that keeps displaced files for reuse, as the request server's does, with plain syncs.
class KeepingGroup final : public SyncGroup {
 public:
  bool sync_data(int fd) override { return ::fdatasync(fd) == 0; }
  bool sync_folder(const std::string&) override { return true; }
  SparePool* spares() override { return &pool; }
  SparePool pool;
};

std::vector<std::string> temporaries_in(const fs::path& dir) {
  std::vector<std::string> found;
  for (const std::string& name : names_in(dir))
    if (name.find(kTemporaryInfix) != std::string::npos) found.push_back(name);
  return found;
}

// The file a commit displaces becomes the next temporary file in its folder: it is cut to what
// the next writer wrote, takes the mode of the file it replaces, and is removed on release.
TEST(ReplacingFile, ADisplacedFileIsReusedCutToTheNewContent) {
  testing::TempDir dir;
  KeepingGroup group;
  write_file(dir / "a.vmf", "the old content of a, long");
  write_file(dir / "b.vmf", "old b");
  fs::permissions(dir / "b.vmf", fs::perms(0640));

  std::unique_ptr<ReplacingFile> file = ReplacingFile::open(dir / "a.vmf", &group);
  ASSERT_TRUE(file);
  put(*file, "new a");
  ASSERT_TRUE(file->commit(5));
  file.reset();
  EXPECT_EQ(read_file(dir / "a.vmf"), "new a");
  std::vector<std::string> spare = temporaries_in(dir.path());
  ASSERT_EQ(spare.size(), 1u);
  EXPECT_EQ(read_file(dir / spare[0]), "the old content of a, long");
  {
    int fd = ::open((dir / spare[0]).c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "a spare is held, so no compile removes it";
    ::close(fd);
  }

  // Written through the spare, then without the length: cut at the descriptor's offset.
  file = ReplacingFile::open(dir / "b.vmf", &group);
  ASSERT_TRUE(file);
  EXPECT_EQ(temporaries_in(dir.path()), spare) << "no new temporary file";
  put(*file, "B");
  ASSERT_TRUE(file->commit());
  file.reset();
  EXPECT_EQ(read_file(dir / "b.vmf"), "B");
  EXPECT_EQ(fs::status(dir / "b.vmf").permissions(), fs::perms(0640));
  EXPECT_EQ(read_file(dir / spare[0]), "old b");

  // A new file has nothing to displace and takes no spare.
  file = ReplacingFile::open(dir / "c.vmf", &group);
  ASSERT_TRUE(file);
  EXPECT_EQ(temporaries_in(dir.path()).size(), 2u);
  ASSERT_TRUE(file->commit());
  file.reset();

  group.pool.release();
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.vmf", "b.vmf", "c.vmf"}));
}

// A destination written again gets back the file its own last commit displaced, which is most
// often of the size the new content has, rather than whichever spare came last.
TEST(ReplacingFile, ADestinationGetsBackTheFileItDisplaced) {
  testing::TempDir dir;
  KeepingGroup group;
  // Both written at once, so that each displaces its own old file into the pool.
  std::vector<std::unique_ptr<ReplacingFile>> first;
  for (const char* name : {"a.vmf", "b.vmf"}) {
    write_file(dir / name, std::string("old ") + name);
    first.push_back(ReplacingFile::open(dir / name, &group));
    ASSERT_TRUE(first.back());
    put(*first.back(), "new");
  }
  for (auto& file : first) ASSERT_TRUE(file->commit());
  for (const char* name : {"a.vmf", "b.vmf"}) {
    std::unique_ptr<ReplacingFile> file = ReplacingFile::open(dir / name, &group);
    ASSERT_TRUE(file);
    char held[16];
    ssize_t size = ::pread(file->fd(), held, sizeof held, 0);
    EXPECT_EQ(std::string(held, size > 0 ? size_t(size) : 0), std::string("old ") + name);
  }
}

// Reuse never reaches a file anybody else can see: one with other names is left to them, and
// whatever took the destination's place during the compile ends as a rename would leave it.
TEST(ReplacingFile, OnlyAFileWithNoOtherNameIsKeptAndAFolderInTheWayStays) {
  testing::TempDir dir;
  KeepingGroup group;

  write_file(dir / "linked.vmf", "shared");
  fs::create_hard_link(dir / "linked.vmf", dir / "other-name");
  std::unique_ptr<ReplacingFile> file = ReplacingFile::open(dir / "linked.vmf", &group);
  ASSERT_TRUE(file);
  put(*file, "new");
  ASSERT_TRUE(file->commit());
  file.reset();
  EXPECT_TRUE(group.pool.empty());
  EXPECT_EQ(read_file(dir / "other-name"), "shared");
  EXPECT_EQ(read_file(dir / "linked.vmf"), "new");

  // A large one is not held on to: the disk space is the user's.
  write_file(dir / "large.vmf", std::string(SparePool::kMaxSpareBytes + 1, 'x'));
  file = ReplacingFile::open(dir / "large.vmf", &group);
  ASSERT_TRUE(file && file->commit());
  file.reset();
  EXPECT_TRUE(group.pool.empty());
  EXPECT_TRUE(temporaries_in(dir.path()).empty());

  // Attributes of its own (a note a user set, an access list) stay with it, not with a later frame.
  if (::setxattr((dir / "linked.vmf").c_str(), "user.note", "mine", 4, 0) == 0) {
    file = ReplacingFile::open(dir / "linked.vmf", &group);
    ASSERT_TRUE(file && file->commit());
    file.reset();
    EXPECT_TRUE(group.pool.empty());
    EXPECT_TRUE(temporaries_in(dir.path()).empty());
  }

  // Replaced during the compile by a link: the link goes, its target stays.
  write_file(dir / "target", "target");
  file = ReplacingFile::open(dir / "linked.vmf", &group);
  ASSERT_TRUE(file);
  fs::remove(dir / "linked.vmf");
  fs::create_symlink(dir / "target", dir / "linked.vmf");
  put(*file, "newer");
  ASSERT_TRUE(file->commit());
  file.reset();
  EXPECT_FALSE(fs::is_symlink(dir / "linked.vmf"));
  EXPECT_EQ(read_file(dir / "linked.vmf"), "newer");
  EXPECT_EQ(read_file(dir / "target"), "target");
  EXPECT_TRUE(group.pool.empty());

  // Replaced by a folder: the commit fails as a rename would, and the folder stays.
  file = ReplacingFile::open(dir / "linked.vmf", &group);
  ASSERT_TRUE(file);
  fs::remove(dir / "linked.vmf");
  fs::create_directory(dir / "linked.vmf");
  write_file(dir / "linked.vmf/inside", "kept");
  put(*file, "lost");
  EXPECT_FALSE(file->commit());
  file.reset();
  EXPECT_EQ(read_file(dir / "linked.vmf/inside"), "kept");
  EXPECT_TRUE(temporaries_in(dir.path()).empty());

  // A spare removed by hand is passed over.
  write_file(dir / "a.vmf", "a");
  write_file(dir / "b.vmf", "b");
  file = ReplacingFile::open(dir / "a.vmf", &group);
  ASSERT_TRUE(file && file->commit());
  file.reset();
  ASSERT_EQ(temporaries_in(dir.path()).size(), 1u);
  fs::remove(dir / temporaries_in(dir.path())[0]);
  file = ReplacingFile::open(dir / "b.vmf", &group);
  ASSERT_TRUE(file);
  put(*file, "bb");
  ASSERT_TRUE(file->commit());
  file.reset();
  EXPECT_EQ(read_file(dir / "b.vmf"), "bb");
  group.pool.release();
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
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

// What stands at an in-place output is examined before it is opened; whatever is swapped in
// between (here before open_in_place, which open calls with what it examined) is not written,
// followed or cut, and what was examined and still stands is written.
TEST(ReplacingFile, AnInPlaceOutputSwappedAfterItWasExaminedIsNotWritten) {
  enum Swap { kNone, kLink, kLinkToNothing, kHardLink, kOtherFifo };
  const struct {
    const char* name;
    bool examined;  // a FIFO stood there when it was examined
    Swap swap;
  } cases[] = {
      {"unchanged", true, kNone},
      {"a link to a file", true, kLink},
      {"a second name of a file", true, kHardLink},
      {"another FIFO", true, kOtherFifo},
      {"nothing, then a link to no file", false, kLinkToNothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    write_file(dir / "victim", "precious");
    const std::string out = dir / "out.vmf";
    struct stat examined {};
    if (c.examined) {
      ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
      ASSERT_EQ(::lstat(out.c_str(), &examined), 0);
    }
    // Made beside it and renamed over it, so that the new entry cannot get the examined FIFO's
    // inode number back.
    const std::string swapped = dir / "swapped";
    if (c.swap == kLink) fs::create_symlink(dir / "victim", swapped);
    if (c.swap == kLinkToNothing) fs::create_symlink(dir / "created", swapped);
    if (c.swap == kHardLink) fs::create_hard_link(dir / "victim", swapped);
    if (c.swap == kOtherFifo) {
      ASSERT_EQ(::mkfifo(swapped.c_str(), 0600), 0);
    }
    if (c.swap != kNone) fs::rename(swapped, out);

    std::unique_ptr<ReplacingFile> file =
        ReplacingFile::open_in_place(out, c.examined ? &examined : nullptr);
    if (c.swap == kNone) {
      ASSERT_TRUE(file);
      put(*file, "bytes");
      EXPECT_TRUE(file->commit());
    } else {
      EXPECT_FALSE(file);
    }
    EXPECT_EQ(read_file(dir / "victim"), "precious");
    EXPECT_FALSE(fs::exists(dir / "created"));
  }
}

// Compiles of one output at once, each in a process of its own: none fails, and the output is
// there throughout and complete at the end. A compile once took another's live temporary file
// for a dead one and removed it, and the failing compile then removed the output.
TEST(ReplacingFile, ConcurrentCompilesOfOneOutputAllSucceed) {
  constexpr int kProcesses = 8;
  constexpr int kRounds = 60;
  testing::TempDir dir;
  const std::string out = dir / "out.vmf";
  std::unique_ptr<TiXmlDocument> definition = testing::parse(testing::definition(
      "<element width='10' height='10'/>", "<action name='flip' id='1'/>"));
  auto compile = [&] {
    StringLog log;
    return FrameMaker(ImageLimits{}, log).make(*definition, out, std::nullopt);
  };
  ASSERT_EQ(compile(), kOk);
  const std::string expected = read_file(out);

  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int round = 0; round < kRounds; ++round) failures += compile() != kOk;
      ::_exit(std::min(failures, 100));
    }
    children.push_back(pid);
  }
  int absent = 0, failed = 0, unfinished = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (pid_t pid : children) {
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      struct stat st;
      absent += ::lstat(out.c_str(), &st) != 0;
      ::usleep(100);  // a look every so often, leaving the processor to the compiles
    }
    if (ended != pid) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ++unfinished;
    } else {
      failed += WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
  }
  EXPECT_EQ(unfinished, 0);
  EXPECT_EQ(failed, 0) << "compiles that failed";
  EXPECT_EQ(absent, 0) << "times the output was seen missing";
  EXPECT_EQ(read_file(out), expected);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.vmf"});
}

}  // namespace
}  // namespace vmx
