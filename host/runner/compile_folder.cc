// Making and removing a compile's private folder.
#include "host/runner/compile_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vmx::host {
namespace {

bool IsAbsolute(const std::optional<std::string>& path) {
  return path && !path->empty() && (*path)[0] == '/';
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool OwnedAndPrivate(const struct stat& st, uid_t uid) {
  return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

// "" when `parent` is a directory in which entries of other users cannot be renamed or removed:
// not writable by group or others, or sticky like /tmp. Otherwise why not.
std::string UnsafeParent(const std::string& parent) {
  struct stat st;
  if (stat(parent.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  if ((st.st_mode & 022) != 0 && (st.st_mode & S_ISVTX) == 0) return "writable by others";
  return "";
}

std::optional<std::string> MakeIn(const std::string& parent, std::string* failure) {
  std::string why = UnsafeParent(parent);
  if (why.empty()) {
    std::string folder = (parent == "/" ? "" : parent) + "/vimox-XXXXXX";
    if (mkdtemp(folder.data()) != nullptr) {
      // A restrictive umask must not leave the owner without access to the folder.
      if (chmod(folder.c_str(), 0700) == 0) return folder;
      why = std::strerror(errno);
      rmdir(folder.c_str());
    } else {
      why = std::strerror(errno);
    }
  }
  *failure = parent + ": " + why;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> MakeCompileFolder(const EnvLookup& env, uid_t uid,
                                             std::string* failure) {
  std::optional<std::string> runtime = env("XDG_RUNTIME_DIR");
  if (IsAbsolute(runtime)) {
    std::string base = WithoutTrailingSlashes(*runtime);
    struct stat st;
    if (stat(base.c_str(), &st) == 0 && OwnedAndPrivate(st, uid)) {
      if (auto folder = MakeIn(base, failure)) return folder;
    }
  }
  std::optional<std::string> tmpdir = env("TMPDIR");
  return MakeIn(WithoutTrailingSlashes(IsAbsolute(tmpdir) ? *tmpdir : "/tmp"), failure);
}

void RemoveCompileFolder(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace vmx::host
