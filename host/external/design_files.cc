// Opening and saving the designer's files.
#include "host/external/design_files.h"

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>
#include <streambuf>

#include "compiler/base/json.h"
#include "compiler/decode/definition_writer.h"
#include "compiler/decode/frame_decoder.h"
#include "compiler/decode/frame_input.h"
#include "host/runner/ascii.h"
#include "host/runner/paths.h"
#include "host/runner/texts.h"

namespace vmx::host {
namespace {

// The leading mark that OpenDesignFile strips from a definition before checking it.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// `pattern` with each "%s" replaced by the next argument.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args) {
  // Each "%s" takes the next argument. Once the arguments run out, any further "%s" is copied as
  // it stands, and surplus arguments are dropped: "a %s b %s" with {"x"} gives "a x b %s".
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

// With no '/', rfind gives npos and npos + 1 wraps to 0, so the whole path is kept: "a.vmf" stays
// "a.vmf", and "/d/a.vmf" gives "a.vmf".
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The reason for an errno value from the files seam.
std::string ErrnoText(int error) { return std::strerror(error); }

bool EndsWithIgnoringCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() &&
         EqualsIgnoringAsciiCase(text.substr(text.size() - tail.size()), tail);
}

// The usual extension of a photo by its first bytes.
std::string_view PhotoExtension(std::string_view head) {
  // Only the leading bytes are tested, in this order; anything unmatched takes the table's last
  // extension.
  if (head.starts_with("\xFF\xD8\xFF")) return kCachedPhotoExtensions[0];
  if (head.starts_with("\x89PNG")) return kCachedPhotoExtensions[1];
  if (head.starts_with("GIF8")) return kCachedPhotoExtensions[2];
  if (head.starts_with("BM")) return kCachedPhotoExtensions[3];
  return kCachedPhotoExtensions[4];
}

// Copies the frame's photo into `folder` under the name its content gives. Its path.
std::optional<std::string> ExtractPhoto(FilesAndProcesses& files, const std::string& frame_path,
                                        const decode::Payload& payload, const std::string& folder,
                                        std::string* error) {
  // A nonzero return is an errno value, turned into text for the message.
  if (int code = files.MakePrivateFolder(folder)) {
    *error = Format(kDesignNoPhotoFolder, {folder, ErrnoText(code)});
    return std::nullopt;
  }
  std::ostringstream photo;
  std::string reason;
  // The photo is copied out of the frame file by its payload offset and size into memory, then
  // cached under a name taken from its content.
  if (!decode::copy_photo(frame_path, payload.offset, payload.size, photo, reason)) {
    *error = Format(kDesignPhotoNotWritten, {BaseName(frame_path), reason});
    return std::nullopt;
  }
  int code = 0;
  std::optional<std::string> key = CachePhoto(files, photo.view(), folder, &code);
  if (!key) {
    *error = Format(kDesignPhotoNotWritten, {BaseName(frame_path), ErrnoText(code)});
    return std::nullopt;
  }
  return JoinPath(folder, *key);
}

std::optional<OpenedDesign> OpenFrame(FilesAndProcesses& files, const std::string& path,
                                      const std::string& photo_folder, std::string* error) {
  std::string reason;
  // Read record by record, twice (to check, then to write): only the definition's text grows
  // with the frame, never a decoded copy of all its records.
  std::unique_ptr<decode::FrameFileSource> source = decode::FrameFileSource::open(path, reason);
  if (!source) {
    *error = Format(kDesignCannotRead, {BaseName(path), reason});
    return std::nullopt;
  }
  decode::SkipRecords skip;
  decode::DecodedFrame frame = decode::decode_frame(*source, source->file_size(), skip);
  // The first problem of error severity ends the open and reports its byte offset; problems of
  // lesser severity are passed over.
  for (const decode::Problem& problem : frame.problems) {
    if (problem.severity != check::Severity::kError) continue;
    *error = Format(kDesignNotFrame, {BaseName(path), std::to_string(problem.offset), problem.message});
    return std::nullopt;
  }
  std::ostringstream xml;
  std::vector<std::string> notes = decode::stream_definition(*source, source->file_size(), xml);
  if (!is_utf8(xml.view())) {
    *error = Format(kDesignFrameTextsNotUtf8, {BaseName(path)});
    return std::nullopt;
  }
  OpenedDesign design{DesignKind::kFrame, BaseName(path), std::move(xml).str(), "",
                      std::move(notes)};
  // A frame without a payload opens with an empty photo_path. A failed extraction fails the whole
  // open, with *error already set by ExtractPhoto.
  if (frame.payload) {
    std::optional<std::string> photo = ExtractPhoto(files, path, *frame.payload, photo_folder, error);
    if (!photo) return std::nullopt;
    design.photo_path = *photo;
  }
  return design;
}

}  // namespace

// Named by a cryptographic hash, since two photos whose names collided in a weak hash would show
// one another, and such collisions can be made on purpose.
std::optional<std::string> CachePhoto(FilesAndProcesses& files, std::string_view bytes,
                                      const std::string& folder, int* code) {
  // The assignment inside the condition both stores the errno value for the caller and tests it; 0
  // means success.
  if ((*code = files.MakePrivateFolder(folder))) return std::nullopt;
  // GLib allocates the digest string, and the unique_ptr releases it through g_free when it goes
  // out of scope.
  std::unique_ptr<char, decltype(&g_free)> hash(
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                  bytes.size()),
      &g_free);
  // The key is the hex digest plus an extension judged from at most the first 8 bytes, so
  // identical bytes always give the same name and the same file.
  std::string key = std::string(hash.get()) + "." + std::string(PhotoExtension(bytes.substr(0, 8)));
  if ((*code = files.ReplaceFile(JoinPath(folder, key), bytes, /*private_file=*/true))) {
    return std::nullopt;
  }
  return key;
}

// The checks run in the order size, zero byte, UTF-8, and the first problem found is returned.
// Size comes first, so an oversized text is never scanned.
std::string DesignTextProblem(std::string_view text) {
  if (text.size() > kMaxDesignBytes) return std::string(kDesignTextTooLarge);
  if (text.find('\0') != std::string_view::npos) return std::string(kDesignTextHasZero);
  if (!is_utf8(text)) return std::string(kDesignTextNotUtf8);
  return "";
}

std::string PhotoCacheFolder(const EnvLookup& env) {
  std::optional<std::string> cache = env("XDG_CACHE_HOME");
  std::string base;
  // Only an absolute value counts: XDG_CACHE_HOME=/c gives base /c, while a relative or empty
  // value falls back to HOME.
  if (cache && cache->starts_with('/')) {
    base = *cache;
  } else if (std::optional<std::string> home = env("HOME"); home && home->starts_with('/')) {
    base = JoinPath(*home, ".cache");
  } else {
    return "";
  }
  return JoinPath(JoinPath(base, "trelvan"), "photos");
}

std::optional<OpenedDesign> OpenDesignFile(FilesAndProcesses& files, const std::string& path,
                                           const std::string& photo_folder, std::string* error) {
  // The extension alone decides, so a ".VMF" name goes to the frame decoder whatever the file
  // holds.
  if (EndsWithIgnoringCase(path, ".vmf")) return OpenFrame(files, path, photo_folder, error);
  int code = 0;
  // The read is bounded by kMaxDesignBytes. EFBIG from the seam means the file is too large and
  // gets its own message.
  std::optional<std::string> text = files.ReadFile(path, kMaxDesignBytes, &code);
  if (!text) {
    *error = code == EFBIG ? Format(kDesignTooLarge, {BaseName(path)})
                           : Format(kDesignCannotRead, {BaseName(path), ErrnoText(code)});
    return std::nullopt;
  }
  // The mark is removed before the zero and UTF-8 checks, so those checks judge only the text
  // itself.
  if (text->starts_with(kUtf8Mark)) text->erase(0, kUtf8Mark.size());
  if (text->find('\0') != std::string::npos) {
    *error = Format(kDesignHasZero, {BaseName(path)});
    return std::nullopt;
  }
  if (!is_utf8(*text)) {
    *error = Format(kDesignNotText, {BaseName(path)});
    return std::nullopt;
  }
  return OpenedDesign{DesignKind::kDefinition, BaseName(path), std::move(*text), "", {}};
}

bool SaveDesignFile(FilesAndProcesses& files, const std::string& path, std::string_view text,
                    std::string* error) {
  // ReplaceFile returns 0 on success and an errno value otherwise. The message carries the full
  // path, not only its base name.
  if (int code = files.ReplaceFile(path, text)) {
    *error = Format(kDesignNotSaved, {path, ErrnoText(code)});
    return false;
  }
  return true;
}

}  // namespace vmx::host
