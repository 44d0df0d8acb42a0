// The maker of one compile, CZUVUzedu, and the compile entry make_by_path: the thin writer that
// streams the header, the records and the photo into the checked output file.
#pragma once

#include <tinyxml.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compiler/base/log.h"
#include "compiler/frame/frame_file.h"
#include "compiler/records/header.h"
#include "compiler/records/records.h"

namespace vmx {

class Log;

using Path = std::optional<std::string>;  // absent paths print as "(null)"

// The photo a definition is compiled with when none is named: its path's stem with the first of
// these that exists.
inline constexpr std::array<const char*, 5> kImageExtensions = {".jpg", ".jpeg", ".bmp", ".gif",
                                                                ".png"};

// The largest photo a compile is asked to embed; 0 is no limit. Reported, never applied: nothing
// in the system resizes photos.
struct ImageLimits {
  int32_t max_width = 0;
  int32_t max_height = 0;
};

// A compile whose photo, frame or both are a library caller's memory instead of files. The
// paths given to make() then only name them in the messages.
// kInMemoryName (compiler/base/log.h) is how the messages name them.

struct InMemory {
  std::optional<std::span<const uint8_t>> photo;  // embedded instead of the image file
  std::vector<uint8_t>* frame = nullptr;          // receives the frame instead of the output file
};

class CZUVUzedu {
 public:
  // `group` (may be null) is how the finished file is synced; see SyncGroup.
  CZUVUzedu(ImageLimits limits, Log& log, SyncGroup* group = nullptr);
  CZUVUzedu(ImageLimits limits, InMemory memory, Log& log, SyncGroup* group = nullptr);

  // Compiles `document` into the frame file at `output`, embedding `image` when given.
  // On any failure no file is left at `output`. Memory running out is such a failure (code 1,
  // "Make: out of memory!"), not an exception.
  int32_t make(const TiXmlDocument& document, const Path& output, const Path& image);

  // Decides which image file is embedded; leaves its path in `area`.
  int32_t adjust_image_size(const char* image, std::string* area);
  // Appends the image file's bytes, scrambled.
  int32_t append_image(FrameFile& file, const std::string& image);

 private:
  int32_t fail(int32_t code, FrameFile* file, const Path& output);
  // make() itself; `file` is the output once created, for the failure path.
  int32_t make_frame(const TiXmlDocument& document, const Path& output, const Path& image,
                     std::unique_ptr<FrameFile>& file);

  ImageLimits limits_;
  InMemory memory_;
  Scale scale_;  // multiplies element positions and sizes; nothing sets another value than 1
  Log& log_;
  SyncGroup* group_;
};

// The compile of `document` without a photo and without a file: the header (completed, no photo
// named) and the records, into `bytes`. The same records and result codes as make(), for previews
// that must show exactly what vmxmk would make.
int32_t make_in_memory(const TiXmlDocument& document, std::vector<uint8_t>& bytes, Log& log);

// Derives the default image and output paths from the definition path, checks the image and
// runs one maker. The image and output paths are used as given when present; with `memory`, they
// name what it holds in the messages.
int32_t make_by_path(const TiXmlDocument& document, const Path& definition, Path image, Path output,
                     ImageLimits limits, Log& log, SyncGroup* group = nullptr, InMemory memory = {});

}  // namespace vmx
