// The render's means while it draws: how deep a pipeline may grow before it is computed and kept,
// and a guard in front of every computation that stops it once the time or the memory allowed
// (Limits) is spent. Inside the renderer only.
#pragma once

#include <vips/vips8>

#include <memory>
#include <string>

#include "render/limits.h"

namespace vmx::render {

// Pictures up to this size are kept in memory (between elements, and when a pipeline is cut), larger
// ones in a temporary file.
inline constexpr int64_t kInMemoryPixels = 8'000'000;

class Budget {
 public:
  explicit Budget(const Limits& limits);

  const Limits& limits() const { return limits_; }

  // Images chained in `image`'s pipeline since the last picture kept in memory or in a file: how
  // many frames deep a worker thread's stack goes to draw one of its tiles.
  static int depth(const vips::VImage& image);

  // `image` computed once, under the guard, and kept: in memory when small, else in a temporary
  // file the library maps.
  vips::VImage keep(const vips::VImage& image) const;

  // `image` kept once its pipeline is `max_depth` deep (or `deeper_than` for an operation that
  // would compute its input many times over), else as it is.
  vips::VImage bounded(const vips::VImage& image, int deeper_than = -1) const;

  // `image` behind the guard, for a computation of the library's own (the encoder's).
  vips::VImage guarded(const vips::VImage& image) const;

  // Why the guard stopped the drawing ("the picture took longer than ..."); empty when it did not.
  std::string stopped() const;

  struct Watch;  // shared with the guards, which the library may keep after the render

 private:
  const Limits& limits_;
  std::shared_ptr<Watch> watch_;
};

}  // namespace vmx::render
