// Temporary file, fsync, rename.
#include "compiler/frame/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace vmx {
namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

enum class Resolved { kFile, kUnresolved, kRefused };

// Whether the kernel would follow the link `st` in `folder` for us: in a sticky folder that
// everybody may write (/tmp), only a link of our own or of the folder's owner is followed, so
// that nobody can plant a link there that makes us overwrite a file of ours elsewhere.
bool may_follow(const struct stat& link, const std::string& folder) {
  struct stat f;
  if (::stat(folder.c_str(), &f) != 0) return false;
  bool shared = (f.st_mode & S_ISVTX) && (f.st_mode & S_IWOTH);
  return !shared || link.st_uid == ::geteuid() || link.st_uid == f.st_uid;
}

// Follows symbolic links from `path` to the name that finally stands for a file, existing or
// not; `st` receives that file's status and `exists` whether there is one.
Resolved resolve(std::string path, std::string& resolved, struct stat& st, bool& exists) {
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return Resolved::kUnresolved;
      resolved = path;
      exists = false;
      return Resolved::kFile;
    }
    if (!S_ISLNK(st.st_mode)) {
      resolved = path;
      exists = true;
      return Resolved::kFile;
    }
    if (!may_follow(st, folder_of(path))) {
      errno = EACCES;
      return Resolved::kRefused;
    }
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return Resolved::kUnresolved;
    target.resize(static_cast<size_t>(n));
    path = target.front() == '/' ? target : folder_of(path) + "/" + target;
  }
  errno = ELOOP;
  return Resolved::kUnresolved;
}

// Temporary names end in one of kSlots numbered suffixes ("000000" upward), the first that is
// free, so that the ones killed compiles left are found by trying those names; reading the
// folder instead cost a compile 19 ms in a folder of 100,000 frames. Only when every numbered
// name is taken (more compiles of one output at once, or temporaries that cannot be removed) is a
// random suffix used, and then the folder is read for dead ones.
constexpr int kSlots = 8;

std::string slot_name(const std::string& destination, int slot) {
  std::string suffix = std::to_string(slot);
  return destination + std::string(kTemporaryInfix) + std::string(6 - suffix.size(), '0') + suffix;
}

// Removes the temporary file `name` (in the folder open as `folder`, or the working folder) if it
// is dead: a compile holds a lock on its temporary file while it writes it, so one nobody holds
// was left by a compile that was killed.
void remove_if_dead(int folder, const char* name) {
  int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
    ::unlinkat(folder, name, 0);
  ::close(fd);
}

// Every dead temporary file of `destination`, whatever its suffix.
void remove_all_dead_temporaries(const std::string& destination) {
  std::string folder = folder_of(destination);
  size_t slash = destination.rfind('/');
  std::string prefix = (slash == std::string::npos ? destination : destination.substr(slash + 1)) +
                       std::string(kTemporaryInfix);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix))
      remove_if_dead(::dirfd(dir), entry->d_name);
  }
  ::closedir(dir);
}

// Whether `path` still names the file open as `fd`: a cleaner may have taken a temporary for
// dead in the moment between its creation and its lock.
bool still_named(int fd, const std::string& path) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace

std::unique_ptr<ReplacingFile> ReplacingFile::open(const std::string& path, SyncGroup* group) {
  // An empty path names no file: a plain open refuses it, and so must we, rather than create a
  // temporary file in the working folder and fail only at the rename.
  if (path.empty()) return open_in_place(path);
  std::string destination;
  struct stat st;
  bool exists = false;
  Resolved how = resolve(path, destination, st, exists);
  if (how == Resolved::kRefused) return nullptr;
  if (how == Resolved::kUnresolved) return open_in_place(path);
  if (exists && !S_ISREG(st.st_mode)) return open_in_place(path);
  // Renaming needs only the folder's permission; a file its owner made read-only stays refused.
  if (exists && ::faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0) return nullptr;

  for (int slot = 0; slot < kSlots; ++slot)
    remove_if_dead(AT_FDCWD, slot_name(destination, slot).c_str());
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::minstd_rand random;
  for (int attempt = 0; attempt < kSlots + 100; ++attempt) {
    std::string temporary;
    if (attempt < kSlots) {
      temporary = slot_name(destination, attempt);
    } else {
      if (attempt == kSlots) {
        remove_all_dead_temporaries(destination);
        random.seed(std::random_device()());
      }
      temporary = destination + std::string(kTemporaryInfix);
      for (int i = 0; i < 6; ++i) temporary += kLetters[random() % (sizeof kLetters - 1)];
    }
    // 0666 under the umask: a new file gets the bits a plain open for writing would give it.
    int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    // Held until the file is renamed or removed; see remove_if_dead.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !still_named(fd, temporary)) {
      ::close(fd);
      continue;
    }
    if (exists) {
      ::fchmod(fd, st.st_mode & 07777);
      // Owner and group stay where we may keep them (as root, or a group of ours); where we may
      // not, the file is ours, as one we wrote anew would be. (A cast to void does not quiet the
      // unused-result warning that the hardened C library's declaration carries.)
      [[maybe_unused]] const int kept = ::fchown(fd, st.st_uid, st.st_gid);
    }
    return std::unique_ptr<ReplacingFile>(new ReplacingFile(fd, temporary, destination, group));
  }
  // The folder takes no new file (read-only folder, name too long): write in place, as a plain
  // open would, without the protection of the rename.
  return open_in_place(path);
}

std::unique_ptr<ReplacingFile> ReplacingFile::open_in_place(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  return std::unique_ptr<ReplacingFile>(new ReplacingFile(fd, "", path, nullptr));
}

ReplacingFile::~ReplacingFile() {
  // Removed while still locked, so that no cleaner races us for it.
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

bool ReplacingFile::commit() {
  int fd = fd_;
  fd_ = -1;
  // In place there is nothing to rename; syncing a device or FIFO means nothing.
  if (in_place()) return ::close(fd) == 0;
  // The descriptor, and with it the lock, is kept until the rename: an unlocked temporary file
  // may be removed by another compile of the same output at any moment.
  bool ok = group_ ? group_->sync_data(fd) : ::fsync(fd) == 0;
  if (!ok || ::rename(temporary_.c_str(), destination_.c_str()) != 0) {
    ::close(fd);
    return false;
  }
  committed_ = true;
  if (::close(fd) != 0) return false;
  // Alone, the folder is not synced: until it reaches the disk, a power loss may bring back the
  // old file, which is as good an outcome as the new one, and it would double the cost of a small
  // compile. A server's reply promises more (the file stands at its path after a power loss), and
  // there one folder sync serves every file the group finished together.
  if (group_) return group_->sync_folder(folder_of(destination_));
  return true;
}

}  // namespace vmx
