// Opening and saving the designer's files.
#include "host/external/design_files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <sstream>
#include <streambuf>

#include "host/runner/ascii.h"
#include "host/runner/paths.h"
#include "tool/definition_writer.h"
#include "tool/frame_decoder.h"
#include "tool/frame_input.h"
#include "tool/json.h"

namespace vmx::host {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The reasons a page shows after "打开失败：" or "保存失败：".
constexpr std::string_view kCannotRead = "无法读取 %s：%s";
constexpr std::string_view kTooLarge = "%s 太大（超过 16 MB），不像场景定义";
constexpr std::string_view kNotText = "%s 不是 UTF-8 文本";
constexpr std::string_view kHasZero = "%s 含有空字符，不是场景定义";
constexpr std::string_view kNotFrame = "%s 不是完好的幻格文件（第 %s 字节：%s）";
constexpr std::string_view kFrameTextsNotUtf8 = "%s 中有不是 UTF-8 的文字，设计器无法原样保留";
constexpr std::string_view kNoPhotoFolder = "无法建立照片缓存文件夹 %s：%s";
constexpr std::string_view kPhotoNotWritten = "无法取出 %s 中的照片：%s";
constexpr std::string_view kNotSaved = "无法保存 %s：%s";
constexpr std::string_view kTextTooLarge = "定义太大（超过 16 MB）";
constexpr std::string_view kTextHasZero = "定义含有空字符";
constexpr std::string_view kTextNotUtf8 = "定义不是 UTF-8 文本";

// `pattern` with each "%s" replaced by the next argument.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string text;
  auto arg = args.begin();
  for (size_t at = 0; at < pattern.size(); ++at) {
    if (pattern.compare(at, 2, "%s") == 0 && arg != args.end()) {
      text += *arg++;
      ++at;
    } else {
      text += pattern[at];
    }
  }
  return text;
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string ErrnoText(int error) { return std::strerror(error); }

bool EndsWithIgnoringCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() &&
         EqualsIgnoringAsciiCase(text.substr(text.size() - tail.size()), tail);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, for the error close reports (a write the file system could not keep).
  int Close() {
    int fd = fd_;
    fd_ = -1;
    return close(fd);
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads the whole regular file at `path`, at most `limit` bytes; the reason on failure.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t limit,
                                         std::string* error) {
  Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  struct stat info;
  if (fd.get() < 0 || fstat(fd.get(), &info) != 0) {
    *error = Format(kCannotRead, {BaseName(path), ErrnoText(errno)});
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    *error = Format(kCannotRead, {BaseName(path), ErrnoText(EINVAL)});
    return std::nullopt;
  }
  if (static_cast<uint64_t>(info.st_size) > limit) {
    *error = Format(kTooLarge, {BaseName(path)});
    return std::nullopt;
  }
  std::string text;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = Format(kCannotRead, {BaseName(path), ErrnoText(errno)});
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > limit) {  // the file grew while it was read
      *error = Format(kTooLarge, {BaseName(path)});
      return std::nullopt;
    }
  }
  return text;
}

// Makes `folder` and the folders above it that are missing, each private to the user. The folder
// must end up a real folder of this user: photos are put there and handed to pages.
bool MakePrivateFolder(const std::string& folder, std::string* error) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = ErrnoText(errno);
      return false;
    }
    if (slash == std::string::npos) break;
  }
  struct stat info;
  if (lstat(folder.c_str(), &info) != 0) {
    *error = ErrnoText(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
    *error = ErrnoText(EPERM);
    return false;
  }
  return true;
}

// A stream buffer that writes to a descriptor and keeps a hash of what passed and its first
// bytes: the photo's name comes from its content, its extension from its signature.
class HashingFileBuffer : public std::streambuf {
 public:
  explicit HashingFileBuffer(int fd) : fd_(fd) {}

  uint64_t hash() const { return hash_; }
  std::string_view head() const { return {head_.data(), head_size_}; }

 protected:
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    auto n = static_cast<size_t>(count);
    for (size_t i = 0; i < n; ++i) {
      hash_ = (hash_ ^ static_cast<unsigned char>(data[i])) * 1099511628211ull;  // FNV-1a
      if (head_size_ < head_.size()) head_[head_size_++] = data[i];
    }
    return WriteAll(fd_, data, n) ? count : 0;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }

 private:
  int fd_;
  uint64_t hash_ = 14695981039346656037ull;
  std::array<char, 8> head_{};
  size_t head_size_ = 0;
};

// The usual extension of a photo by its first bytes; "img" for a kind the designer does not know,
// which the web engine still recognises by the same bytes.
std::string_view PhotoExtension(std::string_view head) {
  if (head.starts_with("\xFF\xD8\xFF")) return "jpg";
  if (head.starts_with("\x89PNG")) return "png";
  if (head.starts_with("GIF8")) return "gif";
  if (head.starts_with("BM")) return "bmp";
  return "img";
}

std::string Hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// A name no other writer in `folder` uses: the folder is the user's, the name random.
std::string UniqueSibling(const std::string& path) {
  uint64_t value = 0;
  if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    value = static_cast<uint64_t>(getpid()) << 32 ^ static_cast<uint64_t>(std::time(nullptr));
  }
  return RemoveFileSpec(path) + "/." + BaseName(path) + "." + Hex(value) + ".part";
}

// Copies the frame's photo into `folder` under the name its content gives; its path.
std::optional<std::string> ExtractPhoto(const std::string& frame_path, const tool::Payload& payload,
                                        const std::string& folder, std::string* error) {
  std::string reason;
  if (!MakePrivateFolder(folder, &reason)) {
    *error = Format(kNoPhotoFolder, {folder, reason});
    return std::nullopt;
  }
  std::string partial = UniqueSibling(JoinPath(folder, "photo"));
  Descriptor fd(open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    *error = Format(kPhotoNotWritten, {BaseName(frame_path), ErrnoText(errno)});
    return std::nullopt;
  }
  HashingFileBuffer buffer(fd.get());
  std::ostream out(&buffer);
  bool copied = tool::copy_photo(frame_path, payload.offset, payload.size, out, reason);
  if (copied && fd.Close() != 0) {
    copied = false;
    reason = ErrnoText(errno);
  }
  std::string path = JoinPath(folder, Hex(buffer.hash()) + "." +
                                          std::string(PhotoExtension(buffer.head())));
  if (copied && rename(partial.c_str(), path.c_str()) != 0) {
    copied = false;
    reason = ErrnoText(errno);
  }
  if (!copied) {
    unlink(partial.c_str());
    *error = Format(kPhotoNotWritten, {BaseName(frame_path), reason});
    return std::nullopt;
  }
  return path;
}

std::optional<OpenedDesign> OpenFrame(const std::string& path, const std::string& photo_folder,
                                      std::string* error) {
  std::string reason;
  // Read record by record, twice (to check, then to write): only the definition's text grows
  // with the frame, never a decoded copy of all its records.
  std::unique_ptr<tool::FrameFileSource> source = tool::FrameFileSource::open(path, reason);
  if (!source) {
    *error = Format(kCannotRead, {BaseName(path), reason});
    return std::nullopt;
  }
  tool::SkipRecords skip;
  tool::DecodedFrame frame = tool::decode_frame(*source, source->file_size(), skip);
  for (const tool::Problem& problem : frame.problems) {
    if (problem.severity != tool::Severity::kError) continue;
    *error = Format(kNotFrame, {BaseName(path), std::to_string(problem.offset), problem.message});
    return std::nullopt;
  }
  std::ostringstream xml;
  std::vector<std::string> notes = tool::stream_definition(*source, source->file_size(), xml);
  if (!tool::is_utf8(xml.view())) {
    *error = Format(kFrameTextsNotUtf8, {BaseName(path)});
    return std::nullopt;
  }
  OpenedDesign design{DesignKind::kFrame, BaseName(path), std::move(xml).str(), "",
                      std::move(notes)};
  if (frame.payload) {
    std::optional<std::string> photo = ExtractPhoto(path, *frame.payload, photo_folder, error);
    if (!photo) return std::nullopt;
    design.photo_path = *photo;
  }
  return design;
}

}  // namespace

std::string DesignTextProblem(std::string_view text) {
  if (text.size() > kMaxDesignBytes) return std::string(kTextTooLarge);
  if (text.find('\0') != std::string_view::npos) return std::string(kTextHasZero);
  if (!tool::is_utf8(text)) return std::string(kTextNotUtf8);
  return "";
}

std::string PhotoCacheFolder(const EnvLookup& env) {
  std::optional<std::string> cache = env("XDG_CACHE_HOME");
  std::string base;
  if (cache && cache->starts_with('/')) {
    base = *cache;
  } else if (std::optional<std::string> home = env("HOME"); home && home->starts_with('/')) {
    base = JoinPath(*home, ".cache");
  } else {
    return "";
  }
  return JoinPath(JoinPath(base, "trelvan"), "photos");
}

std::optional<OpenedDesign> OpenDesignFile(const std::string& path,
                                           const std::string& photo_folder, std::string* error) {
  if (EndsWithIgnoringCase(path, ".vmf")) return OpenFrame(path, photo_folder, error);
  std::optional<std::string> text = ReadSmallFile(path, kMaxDesignBytes, error);
  if (!text) return std::nullopt;
  if (text->starts_with(kUtf8Mark)) text->erase(0, kUtf8Mark.size());
  if (text->find('\0') != std::string::npos) {
    *error = Format(kHasZero, {BaseName(path)});
    return std::nullopt;
  }
  if (!tool::is_utf8(*text)) {
    *error = Format(kNotText, {BaseName(path)});
    return std::nullopt;
  }
  return OpenedDesign{DesignKind::kDefinition, BaseName(path), std::move(*text), "", {}};
}

bool SaveDesignFile(const std::string& path, std::string_view text, std::string* error) {
  auto fail = [&](int code) {
    *error = Format(kNotSaved, {path, ErrnoText(code)});
    return false;
  };
  // Through a link the user chose, the file it leads to is saved, and the link stays.
  std::string target = path;
  struct stat info;
  bool exists = lstat(path.c_str(), &info) == 0;
  if (exists && S_ISLNK(info.st_mode)) {
    std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
    if (!real) return fail(errno);
    target = real.get();
    exists = stat(target.c_str(), &info) == 0;
  }
  if (exists && !S_ISREG(info.st_mode)) return fail(EISDIR);

  std::string partial = UniqueSibling(target);
  // Created as any new file is (the user's umask applies); an existing file's mode is kept below.
  Descriptor fd(open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) return fail(errno);
  int code = 0;
  errno = 0;
  if (!WriteAll(fd.get(), text.data(), text.size())) code = errno ? errno : EIO;
  if (!code && exists && fchmod(fd.get(), info.st_mode & 07777) != 0) code = errno;
  if (!code && fsync(fd.get()) != 0) code = errno;
  if (fd.Close() != 0 && !code) code = errno;
  if (!code && rename(partial.c_str(), target.c_str()) != 0) code = errno;
  if (code) {
    unlink(partial.c_str());
    return fail(code);
  }
  return true;
}

}  // namespace vmx::host
