// Fuzz target for the renderer: any bytes, as a frame file, through the decoder and, when they
// decode cleanly, drawn over a small photo with small limits, at its size and as a thumbnail. It
// must never crash, and end every design in a picture or a RenderError. The photo is always the same small one: what is fuzzed is
// the design, not the image library's decoders.
#include <vips/vips8>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "compiler/decode/frame_decoder.h"
#include "render/render.h"
#include "render/render_input.h"

namespace {

std::vector<uint8_t> small_photo() {
  vips::VImage xy = vips::VImage::xyz(24, 18);
  vips::VImage image =
      vips::VImage::bandjoin({xy.extract_band(0) * 10, xy.extract_band(1) * 14, xy.extract_band(0) * 0 + 90})
          .cast(VIPS_FORMAT_UCHAR);
  void* data = nullptr;
  size_t size = 0;
  image.write_to_buffer(".png", &data, &size);
  std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  g_free(data);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VIPS_INIT("render_fuzzer");
  // One worker: a fuzzer's inputs are small, and threads only blur what a crash reports.
  vips_concurrency_set(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vmx;
  static const std::vector<uint8_t> photo = small_photo();
  std::span<const uint8_t> bytes(data, size);
  uint64_t needed = decode::bytes_needed(bytes.first(std::min<size_t>(size, 253)), size);
  decode::DecodedFrame frame = decode::decode_frame(bytes.first(static_cast<size_t>(needed)), size);
  if (frame.has_errors()) return 0;
  render::Design design = render::design_of(frame);
  render::Options options;
  options.limits.max_side = 256;
  options.limits.max_pixels = 256 * 256;
  options.limits.max_frames = 3;
  options.limits.max_text = 64;
  options.frame = 0;
  try {
    render::render(design, photo, options, render::Format::kPng);
  } catch (const render::RenderError&) {
  }
  // And as a thumbnail: drawn smaller than its canvas, every rectangle and length scaled.
  options.fit = 1 + int(size % 23);
  try {
    render::render(design, photo, options, render::Format::kPng);
  } catch (const render::RenderError&) {
  }
  return 0;
}
