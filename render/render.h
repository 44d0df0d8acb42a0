// The renderer: a frame design and a photo become an image, the same wherever a frame is shown
// (vmftool render, thumbnails, the designer's preview).
//
// Every frame starts from the photo, scaled to cover the canvas (the header's image size) and
// cropped about its centre. Each element of the frame, in order, takes its rectangle of the photo
// or of the picture so far (see design.h), applies its actions in order by their render rules
// (render_rules.h) and replaces its rectangle with the result, whose clear parts (round corners)
// stay clear. Actions that are not previewed are drawn last, as an outline of the rectangle
// labelled with their names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "render/design.h"
#include "render/limits.h"

namespace vmx::render {

// Why nothing could be drawn: a photo that is not an image, a canvas too large to preview, a
// frame that does not exist, an output kind that cannot hold the frames, a design beyond the
// limits, memory running out.
class RenderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// kRgba is no file format: the pixels themselves, 8-bit sRGB with alpha, row by row, the frames
// one below the other, for callers that hand them on (the C library, arrays in Python).
enum class Format : uint8_t { kPng, kWebp, kGif, kRgba };

// By the path's extension (".png", ".webp", ".gif", any case); nothing for another.
std::optional<Format> format_for_path(std::string_view path);

// One row per limit: its name (the field's), its value as text, and what it bounds.
struct LimitRow {
  std::string name;
  std::string value;
  std::string what;
};
std::vector<LimitRow> limit_table(const Limits& limits);

struct Options {
  std::optional<int32_t> frame;  // only this frame (from 0); all of them when absent
  double scale = 1.0;            // of the output against the canvas, above 0 and at most 8
  int32_t fit = 0;               // above 0: the output's longer side, at most the canvas's
  // PNG's deflate level, 0 to 9: 1 for a file, 0 (stored) for a picture shown at once and thrown
  // away, where deflating would take longer than drawing.
  int32_t png_compression = 1;
  Limits limits;
};

struct Rendered {
  std::vector<uint8_t> bytes;  // the encoded image, or the pixels with kRgba
  int32_t width = 0;
  int32_t height = 0;           // of one frame
  int32_t frames = 0;
  std::vector<int32_t> delays;  // milliseconds per frame
  std::vector<std::string> notes;  // what was not drawn as asked, one line each
};

// Renders and encodes. `photo` is the photo file's bytes: a JPEG, PNG, GIF or BMP, told by its
// first bytes (anything else, an SVG say, is refused as not a photo); empty draws on a gray canvas. Several frames need WebP or GIF, which animate them; PNG takes
// one (`frame`). Throws RenderError.
Rendered render(const Design& design, std::span<const uint8_t> photo, const Options& options,
                Format format);

}  // namespace vmx::render
