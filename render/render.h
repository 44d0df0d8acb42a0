// The renderer: a frame design and a photo become an image, the same wherever a frame is shown
// (vmftool render, thumbnails, the designer's preview).
//
// Every frame starts from the photo, scaled to cover the canvas (the header's image size) and
// cropped about its centre. Each element of the frame, in order, takes its rectangle of the photo
// or of the picture so far (see design.h), applies its actions in order by their render rules
// (rules.h) and replaces its rectangle with the result, whose clear parts (round corners) stay
// clear. Actions that are not previewed are drawn last, as an outline of the rectangle labelled
// with their names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "render/design.h"

namespace vmx::render {

// Why nothing could be drawn: a photo that is not an image, a canvas too large to preview, a
// frame that does not exist, an output kind that cannot hold the frames.
class RenderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// kRgba is no file format: the pixels themselves, 8-bit sRGB with alpha, row by row, the frames
// one below the other, for callers that hand them on (the C library, arrays in Python).
enum class Format : uint8_t { kPng, kWebp, kGif, kRgba };

// By the path's extension (".png", ".webp", ".gif", any case); nothing for another.
std::optional<Format> format_for_path(std::string_view path);

// What keeps a hostile design or photo from costing without bound.
struct Limits {
  int32_t max_side = 16384;           // of the canvas and of the output
  int64_t max_pixels = 64'000'000;    // of the canvas and of the output, per frame
  int64_t max_photo_pixels = 400'000'000;
  int32_t max_frames = 100;           // frames beyond are not drawn (a note says so)
  size_t max_text = 1000;             // bytes of a text action's context; the rest is cut
};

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

// Renders and encodes. `photo` is the photo file's bytes (any format the image library reads);
// empty draws on a gray canvas. Several frames need WebP or GIF, which animate them; PNG takes
// one (`frame`). Throws RenderError.
Rendered render(const Design& design, std::span<const uint8_t> photo, const Options& options,
                Format format);

}  // namespace vmx::render
