// What keeps a hostile design or photo from costing the renderer without bound, all of its limits
// in one place (render.h's limit_table() lists them for people): below the operations and the
// renderer, which both read them.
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
  // The whole render's work, estimated from the design before anything is drawn: over every frame
  // drawn, every element's pixels (as drawn) times the passes its actions make over them, plus
  // decoding and encoding. A design beyond it is refused.
  int64_t max_work = 4'000'000'000;
  // Any picture made while drawing (a rectangle's, a text's letters, a turned copy), in pixels.
  int64_t max_picture_pixels = 128'000'000;
  // Images chained in one pipeline before it is computed and kept: each one deepens the worker
  // threads' stacks while a tile is drawn, and a long chain would overflow them.
  int32_t max_depth = 48;
  // While drawing: the image library's pixel memory, and the processor time taken (over all
  // threads). Beyond either the render stops with an error.
  int64_t max_memory = int64_t(2) << 30;
  int32_t max_seconds = 120;
};

}  // namespace vmx::render
