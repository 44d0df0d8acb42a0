// Temporary file, fsync, rename.
#include "compiler/frame/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace vmx {
namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links from `path` to the name that finally stands for a file, existing or
// not; `st` receives that file's status and `exists` whether there is one.
bool resolve(std::string path, std::string& resolved, struct stat& st, bool& exists) {
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      resolved = path;
      exists = false;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      resolved = path;
      exists = true;
      return true;
    }
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return false;
    target.resize(static_cast<size_t>(n));
    path = target.front() == '/' ? target : folder_of(path) + "/" + target;
  }
  errno = ELOOP;
  return false;
}

}  // namespace

std::unique_ptr<ReplacingFile> ReplacingFile::open(const std::string& path) {
  std::string destination;
  struct stat st;
  bool exists = false;
  if (!resolve(path, destination, st, exists)) return open_in_place(path);
  if (exists && !S_ISREG(st.st_mode)) return open_in_place(path);
  // Renaming needs only the folder's permission; a file its owner made read-only stays refused.
  if (exists && ::faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0) return nullptr;

  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::minstd_rand random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = destination + std::string(kTemporaryInfix);
    for (int i = 0; i < 6; ++i) temporary += kLetters[random() % (sizeof kLetters - 1)];
    // 0666 under the umask: a new file gets the bits a plain open for writing would give it.
    int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    if (exists) {
      ::fchmod(fd, st.st_mode & 07777);
      // Owner and group stay where we may keep them (as root, or a group of ours).
      (void)::fchown(fd, st.st_uid, st.st_gid);
    }
    return std::unique_ptr<ReplacingFile>(new ReplacingFile(fd, temporary, destination));
  }
  // The folder takes no new file (read-only folder, name too long): write in place, as a plain
  // open would, without the protection of the rename.
  return open_in_place(path);
}

std::unique_ptr<ReplacingFile> ReplacingFile::open_in_place(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  return std::unique_ptr<ReplacingFile>(new ReplacingFile(fd, "", path));
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

bool ReplacingFile::commit() {
  int fd = fd_;
  fd_ = -1;
  // In place there is nothing to rename; syncing a device or FIFO means nothing.
  if (in_place()) return ::close(fd) == 0;
  bool ok = ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temporary_.c_str(), destination_.c_str()) != 0) return false;
  committed_ = true;
  // The folder is not synced: until it reaches the disk, a power loss may bring back the old
  // file, which is as good an outcome as the new one, and it would double the cost of a small
  // job.
  return true;
}

}  // namespace vmx
