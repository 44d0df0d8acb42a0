// Temporary file, fsync, rename.
#include "compiler/frame/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

namespace vmx {
namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

enum class Resolved { kFile, kUnresolved, kRefused };

// Whether the entry `st` in `folder` may be trusted as the user's: in a sticky folder that
// everybody may write (/tmp), only an entry of our own or of the folder's owner is. A link of
// anybody else's there is not followed, so that nobody can plant one that makes us overwrite a
// file of ours elsewhere, and a FIFO or file of anybody else's is not written, so that nobody can
// plant one to receive what we write. The kernel applies these rules itself where it is told to;
// we may not count on that.
bool trusted_where_shared(const struct stat& st, const std::string& folder) {
  struct stat f;
  if (::stat(folder.c_str(), &f) != 0) return false;
  bool shared = (f.st_mode & S_ISVTX) && (f.st_mode & S_IWOTH);
  return !shared || st.st_uid == ::geteuid() || st.st_uid == f.st_uid;
}

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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
    if (!trusted_where_shared(st, folder_of(path))) {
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
//
// The lock is taken on the file that was open, but the removal goes by name, and the name may
// have moved on meanwhile: another cleaner removed that file and a compile made its new temporary
// file under the same name, or its compile renamed it over the output and let go of its lock.
// Removing by name then would take a live compile's file, whose rename would fail, and the
// failing compile would remove the output. So the name is removed only while it still names the
// file we hold locked. Between that check and the removal the name cannot change: every program
// here removes or renames a temporary file's name only while holding the lock on the file it
// names (its own, a spare, or a dead one checked as here), and that lock is ours.
void remove_if_dead(int folder, const char* name) {
  int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held, named;
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_inode(held, named))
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
  return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && same_inode(a, b);
}

// Removes a spare we hold (and so its name, unless somebody else's file took that name).
void remove_spare(const SparePool::Spare& spare) {
  if (still_named(spare.fd, spare.path)) ::unlink(spare.path.c_str());
  ::close(spare.fd);
}

// Whether the file carries no extended attributes beyond the security label that every file has
// where the system labels them: a reused file must not bring one frame's access list or notes to
// another frame, which a file written anew would not have.
bool without_attributes(int fd) {
  char names[256];
  ssize_t size = ::flistxattr(fd, names, sizeof names);
  if (size < 0) return errno == ENOTSUP;
  for (std::string_view list(names, static_cast<size_t>(size)); !list.empty();) {
    std::string_view name = list.substr(0, list.find('\0'));
    if (name != "security.selinux") return false;
    list.remove_prefix(std::min(list.size(), name.size() + 1));
  }
  return true;
}

// The replaced file keeps its permission bits; owner and group stay where we may keep them (as
// root, or a group of ours); where we may not, the file is ours, as one we wrote anew would be.
// Only what differs is changed: a reused file mostly has them already, and setting them, even to
// what they were, marks its inode as changed, so that syncing its data would write the inode too.
// (A cast to void does not quiet the unused-result warning that the hardened C library's
// declaration of fchown carries.)
void take_over_owner_and_mode(int fd, const struct stat& replaced) {
  const mode_t mode = replaced.st_mode & 07777;
  struct stat now;
  bool known = ::fstat(fd, &now) == 0;
  if (!known || (now.st_mode & 07777) != mode) ::fchmod(fd, mode);
  if (!known || now.st_uid != replaced.st_uid || now.st_gid != replaced.st_gid) {
    [[maybe_unused]] const int kept = ::fchown(fd, replaced.st_uid, replaced.st_gid);
  }
}

}  // namespace

std::optional<SparePool::Spare> SparePool::take(const std::string& folder,
                                                const std::string& destination) {
  for (;;) {
    Spare spare;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = spares_.find(folder);
      if (found == spares_.end()) return std::nullopt;
      std::vector<Spare>& list = found->second;
      // The file this destination displaced last, when it is here: a job done again is most
      // often the same size, and a file rewritten over its own blocks at its own length gives
      // its sync no new length or blocks to write.
      auto mine = std::find_if(list.rbegin(), list.rend(),
                               [&](const Spare& s) { return s.displaced_from == destination; });
      if (mine != list.rend()) std::swap(*mine, list.back());
      spare = std::move(list.back());
      list.pop_back();
      if (list.empty()) spares_.erase(found);
      --count_;
    }
    // Removed or replaced by hand meanwhile: its content could never reach the destination.
    if (still_named(spare.fd, spare.path)) return spare;
    ::close(spare.fd);
  }
}

void SparePool::keep(const std::string& folder, Spare spare, int64_t size) {
  if (size <= kMaxSpareBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ < kMaxSpares) {
      spares_[folder].push_back(std::move(spare));
      ++count_;
      return;
    }
  }
  remove_spare(spare);
}

bool SparePool::empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_ == 0;
}

void SparePool::release() {
  std::unordered_map<std::string, std::vector<Spare>> spares;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    spares.swap(spares_);
    count_ = 0;
  }
  for (const auto& [folder, list] : spares)
    for (const Spare& spare : list) remove_spare(spare);
}

std::unique_ptr<ReplacingFile> ReplacingFile::open(const std::string& path, SyncGroup* group) {
  // An empty path names no file: a plain open refuses it, and so must we, rather than create a
  // temporary file in the working folder and fail only at the rename.
  if (path.empty()) return open_in_place(path, nullptr);
  std::string destination;
  struct stat st;
  bool exists = false;
  Resolved how = resolve(path, destination, st, exists);
  // Unresolved: a name on the way cannot be looked at (a folder we may not search, too many
  // links, a name too long), which opening it would have run into too.
  if (how != Resolved::kFile) return nullptr;
  if (exists && !S_ISREG(st.st_mode)) return open_in_place(destination, &st);
  // Renaming needs only the folder's permission; a file its owner made read-only stays refused.
  if (exists && ::faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0) return nullptr;

  SparePool* spares = group && exists ? group->spares() : nullptr;
  if (spares) {
    std::optional<SparePool::Spare> spare = spares->take(folder_of(destination), destination);
    if (spare) {
      take_over_owner_and_mode(spare->fd, st);
      std::unique_ptr<ReplacingFile> file(
          new ReplacingFile(spare->fd, std::move(spare->path), destination, group));
      file->spares_ = spares;
      file->reused_ = true;
      return file;
    }
  }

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
    if (exists) take_over_owner_and_mode(fd, st);
    std::unique_ptr<ReplacingFile> file(new ReplacingFile(fd, temporary, destination, group));
    file->spares_ = spares;
    return file;
  }
  // The folder takes no new file (read-only folder, name too long): write in place, as a plain
  // open would, without the protection of the rename.
  return open_in_place(destination, exists ? &st : nullptr);
}

std::unique_ptr<ReplacingFile> ReplacingFile::open_in_place(const std::string& path,
                                                            const struct stat* examined) {
  if (examined && (S_ISFIFO(examined->st_mode) || S_ISREG(examined->st_mode)) &&
      !trusted_where_shared(*examined, folder_of(path))) {
    errno = EACCES;
    return nullptr;
  }
  // Without O_TRUNC, as cutting a file before knowing it to be the one examined would destroy a
  // stranger's file swapped in; nonblocking, so that opening a FIFO or device swapped in cannot
  // hold us (a FIFO opened for reading and writing never waits anyway).
  int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (!examined) flags |= O_CREAT | O_EXCL;
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  struct stat opened;
  bool ok = ::fstat(fd, &opened) == 0;
  if (ok && examined &&
      ((opened.st_mode & S_IFMT) != (examined->st_mode & S_IFMT) || !same_inode(opened, *examined)))
    ok = false, errno = EAGAIN;
  int status = ok ? ::fcntl(fd, F_GETFL) : -1;
  ok = ok && status >= 0 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0;
  ok = ok && (!S_ISREG(opened.st_mode) || opened.st_size == 0 || ::ftruncate(fd, 0) == 0);
  if (!ok) {
    int error = errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  return std::unique_ptr<ReplacingFile>(new ReplacingFile(fd, "", path, nullptr));
}

ReplacingFile::~ReplacingFile() {
  // Removed while still locked: see remove_if_dead.
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

bool ReplacingFile::commit(int64_t length) {
  if (fd_ < 0) return false;
  // In place there is nothing to rename; syncing a device or FIFO means nothing.
  if (in_place()) return ::close(std::exchange(fd_, -1)) == 0;
  // Until the rename, the descriptor stays open, and with it the lock: an unlocked temporary file
  // may be taken for dead and removed by another compile of the same output at any moment, and
  // its name then given to that compile's own temporary file. On failure the destructor removes
  // the name before it lets go.
  // A spare still holds its former content beyond what was written now.
  if (reused_) {
    off_t end = length >= 0 ? static_cast<off_t>(length) : ::lseek(fd_, 0, SEEK_CUR);
    struct stat st;
    // Cut only when the length differs: cutting to the same length still marks the inode as
    // changed, and its sync would then write it.
    if (end < 0 || ::fstat(fd_, &st) != 0 || (st.st_size != end && ::ftruncate(fd_, end) != 0))
      return false;
  }
  if (!(group_ ? group_->sync_data(fd_) : ::fsync(fd_) == 0)) return false;
  // Swapping fails where the file system cannot, or when the destination has gone meanwhile;
  // then the rename does.
  if (spares_ && ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, destination_.c_str(),
                             RENAME_EXCHANGE) == 0)
    return commit_by_exchange();
  if (::rename(temporary_.c_str(), destination_.c_str()) != 0) return false;
  committed_ = true;
  if (::close(std::exchange(fd_, -1)) != 0) return false;
  // Alone, the folder is not synced: until it reaches the disk, a power loss may bring back the
  // old file, which is as good an outcome as the new one, and it would double the cost of a small
  // compile. A server's reply promises more (the file stands at its path after a power loss), and
  // there one folder sync serves every file the group finished together.
  if (group_) return group_->sync_folder(folder_of(destination_));
  return true;
}

bool ReplacingFile::commit_by_exchange() {
  // What the destination held now stands at the temporary file's name.
  struct stat displaced;
  bool there = ::lstat(temporary_.c_str(), &displaced) == 0;
  if (there && S_ISDIR(displaced.st_mode)) {
    // A folder took the destination's place during the compile. A rename would have refused to
    // replace it, so it goes back, and our file is removed as on any failure.
    ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, destination_.c_str(), RENAME_EXCHANGE);
    return false;
  }
  committed_ = true;
  bool ok = ::close(std::exchange(fd_, -1)) == 0;
  std::string folder = folder_of(destination_);
  ok = group_->sync_folder(folder) && ok;
  if (!there) return ok;
  // Kept only when nobody else can see it change: no other name, and the lock ours (a cleaner
  // may have taken the unlocked file for a dead temporary and removed it meanwhile). Until the
  // folder sync succeeded the destination's entry may still point at it on the disk.
  int old = -1;
  bool writable = false;
  if (S_ISREG(displaced.st_mode)) {
    // One we may not write (its mode changed during the compile) is not kept, but it too is
    // locked before its name is removed: see remove_if_dead.
    for (int access : {O_RDWR, O_RDONLY, O_WRONLY}) {
      old = ::open(temporary_.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (old >= 0) {
        writable = access == O_RDWR;
        break;
      }
    }
  }
  struct stat st;
  if (old >= 0 && ::flock(old, LOCK_EX | LOCK_NB) == 0 && still_named(old, temporary_) &&
      ::fstat(old, &st) == 0 && same_inode(st, displaced)) {
    if (ok && writable && st.st_nlink == 1 && without_attributes(old)) {
      spares_->keep(folder, {old, temporary_, destination_}, st.st_size);
      return ok;
    }
    // Other names keep it (this one was ours only), it carries attributes of its own, or the swap
    // may not be on the disk yet.
    ::unlink(temporary_.c_str());
  } else if (!S_ISREG(displaced.st_mode)) {
    // A link or FIFO that replaced the destination (as a rename would replace it too). No
    // compile makes or removes anything but regular files under a temporary name, so the name
    // cannot move on between this check and the removal.
    struct stat now;
    if (::lstat(temporary_.c_str(), &now) == 0 && same_inode(now, displaced))
      ::unlink(temporary_.c_str());
  }
  if (old >= 0) ::close(old);
  return ok;
}

}  // namespace vmx
