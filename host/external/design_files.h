// The designer's files on disk, through the files seam the runner uses too: a definition opened as
// text, a frame file opened through the decompiler with its photo taken out into a private cache
// folder, and a definition saved whole.
//
// Whatever a page hands over or a file holds is checked here: texts are UTF-8 without zero bytes
// and of bounded size, frame files are decoded by the decompiler, which trusts nothing in them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/runner/env.h"
#include "host/runner/platform.h"

namespace vmx::host {

// The largest definition the designer opens or saves. Far beyond what the compiler's limits of
// elements and actions let a useful definition reach.
inline constexpr size_t kMaxDesignBytes = 16 * 1024 * 1024;

enum class DesignKind { kDefinition, kFrame };

struct OpenedDesign {
  DesignKind kind = DesignKind::kDefinition;
  std::string name;        // the file's name, without its folder
  std::string text;        // the definition
  std::string photo_path;  // a frame's photo, taken out into the cache; "" when it holds none
  // For a frame file: what the definition cannot give back exactly (the decompiler's notes).
  std::vector<std::string> notes;
};

// The folder photos of opened frame files go to: $XDG_CACHE_HOME/trelvan/photos, or
// ~/.cache/trelvan/photos when XDG_CACHE_HOME is unset, empty or not absolute. "" when neither
// names an absolute folder.
std::string PhotoCacheFolder(const EnvLookup& env);

// The extensions of the photo cache's names (see CachePhoto), by the photo's first bytes; "img"
// for a kind the designer does not know, which the web engine still recognises by those bytes.
inline constexpr std::string_view kCachedPhotoExtensions[] = {"jpg", "png", "gif", "bmp", "img"};

// Puts `bytes` into `folder` (made, private to the user, when it is missing) under the name its
// content gives: its SHA-256 and the extension of its kind. The name (the photo's key, which the
// page may hand back), or nullopt with the errno value in *code.
std::optional<std::string> CachePhoto(FilesAndProcesses& files, std::string_view bytes,
                                      const std::string& folder, int* code);

// Opens the design at `path`: a frame file when its name ends in ".vmf" (any case), else a
// definition. A frame's photo is copied into `photo_folder` (made, private to the user, when it
// is missing) under a name taken from its content, so opening one frame twice keeps one copy.
// nullopt, with the reason in the product's language in *error, when the file cannot be read, is
// too large, is not UTF-8 text, or is not a sound frame file.
std::optional<OpenedDesign> OpenDesignFile(FilesAndProcesses& files, const std::string& path,
                                           const std::string& photo_folder, std::string* error);

// Replaces the file at `path` (through a link, the file it leads to) with `text` as a whole: it is
// written beside it first and put in its place once complete, so a failed save leaves the old
// file as it was. An existing file keeps its permissions. false, with the reason in *error, on
// failure.
bool SaveDesignFile(FilesAndProcesses& files, const std::string& path, std::string_view text,
                    std::string* error);

// Whether `text` may be handed to the designer or saved: UTF-8, no zero byte, within
// kMaxDesignBytes. "" when it may; else why not.
std::string DesignTextProblem(std::string_view text);

}  // namespace vmx::host
