// What the stand-in preview worker (preview_standin.cc) draws, for it and for the tests that
// expect its answer.
#pragma once

#include <string_view>

#include "host/external/preview.h"

namespace vmx::host::testing {

inline PreviewImage StandInImage() {
  PreviewImage image;
  std::string_view png = "\x89PNG\r\n\x1a\nstand-in";
  image.png.assign(png.begin(), png.end());
  image.width = 4;
  image.height = 3;
  image.frames = 1;
  image.delay = 100;
  image.notes = {"drawn by the stand-in"};
  return image;
}

}  // namespace vmx::host::testing
