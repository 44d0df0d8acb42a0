// What keeps a hostile design or photo from costing the renderer without bound: below the
// operations and the renderer, which both read them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vmx::render {

struct Limits {
  int32_t max_side = 16384;           // of the canvas and of the output
  int64_t max_pixels = 64'000'000;    // of the canvas and of the output, per frame
  int64_t max_photo_pixels = 400'000'000;
  int32_t max_frames = 100;           // frames beyond are not drawn (a note says so)
  size_t max_text = 1000;             // bytes of a text action's context; the rest is cut
};

}  // namespace vmx::render
