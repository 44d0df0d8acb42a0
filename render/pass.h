// Passes of our own over pixels, where the library's route would take a chain of its small
// operations, each set up and run apart, or where no operation of the library does what is
// needed (watching a render's means). Inside the renderer only.
#pragma once

#include <vips/vips8>

#include <memory>

namespace vmx::render {

// A pass runs as one operation of the library (by tiles, on its threads, in bounded memory, in its
// pipelines); it reads the input's rectangle grown by its margin on every side (the border
// repeated), and writes the output's.
class Pass {
 public:
  virtual ~Pass() = default;
  virtual int margin() const { return 0; }
  // Whether the pass works on 8-bit values only (its input is cast to them); otherwise it takes
  // the input's format as it is and must copy values without looking at them.
  virtual bool bytes_only() const { return true; }
  // Asked before each tile is drawn and again once its input is ready: false fails the drawing
  // (with the library's error set by the pass).
  virtual bool proceed() const { return true; }
  // `in` holds out->valid grown by the margin; its origin is that rectangle's top left.
  virtual void run(VipsRegion* in, VipsRegion* out) const = 0;
};

// `in` (as 8 bits when the pass works on them) through `pass`.
vips::VImage run_pass(const vips::VImage& in, std::unique_ptr<const Pass> pass);

}  // namespace vmx::render
