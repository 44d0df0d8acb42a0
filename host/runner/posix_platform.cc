// PosixPlatform: files through descriptors with every write checked, children through posix_spawn.
#include "host/runner/posix_platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "host/runner/compile_folder.h"
#include "host/runner/editor_settings.h"
#include "host/runner/paths.h"

namespace vmx::host {
namespace {

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes, then closes; a failed close (delayed write error) is a failed write.
bool WriteAndClose(int fd, std::span<const uint8_t> bytes) {
  bool ok = WriteAll(fd, bytes);
  return close(fd) == 0 && ok;
}

// The program found in the folders of `path` (a PATH value) that can be executed; "" if none.
std::string FindOnPath(const std::string& program, std::string_view path) {
  while (!path.empty()) {
    size_t colon = path.find(':');
    std::string_view folder = path.substr(0, colon);
    path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
    // The current folder, named or implied by a relative entry, is no place to pick a launcher.
    if (!folder.starts_with('/')) continue;
    std::string candidate = JoinPath(folder, program);
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Newer kernels can refuse to execute memory files unless they are made executable on purpose
// (vm.memfd_noexec); older ones know neither flag and refuse it as invalid.
#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

bool SameFile(int fd, const std::string& path) {
  struct stat by_fd, by_path;
  return fstat(fd, &by_fd) == 0 && stat(path.c_str(), &by_path) == 0 &&
         by_fd.st_dev == by_path.st_dev && by_fd.st_ino == by_path.st_ino;
}

}  // namespace

std::unique_ptr<MemoryProgram> MemoryProgram::Make(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return nullptr;
  constexpr unsigned kFlags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
  int writer = memfd_create("vmxmk", kFlags | MFD_EXEC);
  if (writer < 0 && errno == EINVAL) writer = memfd_create("vmxmk", kFlags);
  if (writer < 0) return nullptr;
  std::string own = "/proc/self/fd/" + std::to_string(writer);
  // Sealed, the bytes can change no more, whoever gets hold of the descriptor.
  bool ok = WriteAll(writer, bytes) &&
            fcntl(writer, F_ADD_SEALS,
                  F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
  // Kept only read-only: a program is not run while a descriptor may still write it (ETXTBSY).
  int fd = ok ? open(own.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  close(writer);
  if (fd < 0) return nullptr;
  // Another process's numbers (a /proc of another PID namespace) would name another file.
  std::string path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
  if (!SameFile(fd, path)) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<MemoryProgram>(new MemoryProgram(fd, std::move(path)));
}

MemoryProgram::~MemoryProgram() { close(fd_); }

PosixPlatform::PosixPlatform(std::span<const uint8_t> compiler_bytes, EnvLookup env,
                             ChildWaiter* waiter)
    : compiler_bytes_(compiler_bytes),
      env_(std::move(env)),
      waiter_(waiter ? *waiter : plain_waiter_) {}

std::optional<std::string> PosixPlatform::MakeCompileFolder(std::string* failure) {
  return vmx::host::MakeCompileFolder(env_, geteuid(), failure);
}

void PosixPlatform::RemoveCompileFolder(const std::string& folder) {
  vmx::host::RemoveCompileFolder(folder);
}

uint32_t PosixPlatform::TickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
  return static_cast<uint32_t>(ms);  // wraps, as a millisecond tick counter does
}

std::string PosixPlatform::CompilerInMemory() {
  if (!memory_compiler_tried_) {
    memory_compiler_tried_ = true;
    memory_compiler_ = MemoryProgram::Make(compiler_bytes_);
  }
  return memory_compiler_ ? memory_compiler_->path() : std::string();
}

bool PosixPlatform::WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  return WriteAndClose(fd, bytes);
}

bool PosixPlatform::WriteExecutable(const std::string& path, std::span<const uint8_t> bytes) {
  // The folder is the compile's own and new, so the name is too; the descriptor is closed before
  // anyone can execute the file (an open writer makes exec fail with ETXTBSY).
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0700) == 0 && WriteAll(fd, bytes);
  ok = close(fd) == 0 && ok;
  if (!ok) unlink(path.c_str());
  return ok;
}

bool PosixPlatform::PathExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

PathKind PosixPlatform::KindOf(const std::string& path) {
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) != 0) return PathKind::kNothing;
  return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ? PathKind::kFileOrLink : PathKind::kOther;
}

bool PosixPlatform::SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void PosixPlatform::DeleteFile(const std::string& path) { unlink(path.c_str()); }

std::optional<std::string> PosixPlatform::ReadFile(const std::string& path, size_t limit,
                                                   int* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    *error = errno;
    if (fd >= 0) close(fd);
    return std::nullopt;
  }
  auto fail = [&](int code) -> std::optional<std::string> {
    close(fd);
    *error = code;
    return std::nullopt;
  };
  if (!S_ISREG(info.st_mode)) return fail(EINVAL);
  if (static_cast<uint64_t>(info.st_size) > limit) return fail(EFBIG);
  std::string text;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > limit) return fail(EFBIG);  // the file grew while it was read
  }
  close(fd);
  return text;
}

int PosixPlatform::ReplaceFile(const std::string& path, std::string_view bytes,
                               bool private_file) {
  // Through a link the user chose, the file it leads to is replaced, and the link stays.
  std::string target = path;
  struct stat info;
  bool exists = lstat(path.c_str(), &info) == 0;
  if (exists && S_ISLNK(info.st_mode)) {
    std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
    if (!real) return errno;
    target = real.get();
    exists = stat(target.c_str(), &info) == 0;
  }
  if (exists && !S_ISREG(info.st_mode)) return EISDIR;

  // A name no other writer in the folder uses: random, and created exclusively.
  uint64_t value = 0;
  if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    value = static_cast<uint64_t>(getpid()) << 32 ^ static_cast<uint64_t>(std::time(nullptr));
  }
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%016llx.part", static_cast<unsigned long long>(value));
  std::string partial = RemoveFileSpec(target) + "/." + target.substr(target.rfind('/') + 1) + suffix;
  int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                private_file ? 0600 : 0666);
  if (fd < 0) return errno;
  int code = 0;
  errno = 0;
  std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (!WriteAll(fd, data)) code = errno ? errno : EIO;
  if (!code && exists && fchmod(fd, info.st_mode & 07777) != 0) code = errno;
  if (!code && fsync(fd) != 0) code = errno;
  if (close(fd) != 0 && !code) code = errno;
  if (!code && rename(partial.c_str(), target.c_str()) != 0) code = errno;
  if (code) unlink(partial.c_str());
  return code;
}

int PosixPlatform::MakePrivateFolder(const std::string& folder) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) break;
  }
  struct stat info;
  if (lstat(folder.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return EPERM;
  return 0;
}

ChildResult PosixPlatform::RunChild(const std::string& program,
                                    const std::vector<std::string>& args) {
  ChildResult result;
  std::unique_ptr<ChildProcess> child = ChildProcess::Start(program, args, &result.explanation);
  if (!child) return result;
  result.cancelled = waiter_.Wait(*child);
  result.exit_code = child->Poll().value_or(1);
  // A compile that ended well despite a late cancel keeps its result.
  if (*result.exit_code == 0) result.cancelled = false;
  result.explanation = child->Explanation();
  return result;
}

std::string PosixPlatform::EditorInstallPath() {
  std::optional<std::string> path = EditorSettingsPath(env_);
  if (!path) return "";
  std::ifstream file(*path, std::ios::binary);
  if (!file) return "";
  std::ostringstream text;
  text << file.rdbuf();
  return InstallPathFromSettings(text.str());
}

void PosixPlatform::DebugOutput(const std::string& text) {
  // One write per line, so lines of different sources do not interleave mid-line.
  std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void PosixPlatform::OpenWithDefaultApp(const std::string& file_or_address) {
  std::string opener = FindOnPath("xdg-open", env_("PATH").value_or("/usr/bin:/bin"));
  pid_t pid;
  if (opener.empty() || SpawnWithStandardStreams(opener, {file_or_address}, -1, &pid) != 0) return;
  waiter_.Reap(pid);
}

void ChildWaiter::Reap(pid_t pid) {
  std::thread([pid] { WaitForExitCode(pid); }).detach();
}

}  // namespace vmx::host
