// How the preview draws each action: one rule per catalogue row, as data. A rule names one drawing
// operation and how the action's stored parameters become the operation's arguments (which
// parameter, multiplied by what, kept within which bounds). Only the operations are code
// (ops.cc); the bounds are what keeps a hostile record from asking for unbounded work.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vmx::render {

enum class Preview : uint8_t {
  kRendered,      // the name and parameters say plainly what it does, and that is drawn
  kApproximated,  // a stylising effect drawn as near as its parameters allow
  kNotPreviewed,  // drawn as a labelled outline
};
std::string_view preview_name(Preview preview);  // "rendered", "approximated", "not previewed"

enum class Op : uint8_t {
  kOutline,
  kAddRgb,        // add a0, a1, a2 to red, green, blue and a3 to all three
  kHsv,           // hue + a0 degrees, saturation and value × (1 + a1 / 100), (1 + a2 / 100)
  kLevels,        // color_level: gamma a0, input range a1..a2, channel bits a3
  kBalance,       // shifts a0 red, a1 green, a2 blue; a3 keeps the brightness
  kGamma,         // brightness a0, contrast a1 %, solarize above a2 (0: none), gamma a3
  kStretch,       // stretch the levels, clipping a0 % at either end
  kThreshold,     // white above a0, black at or below
  kMixPixel,      // blend towards the action's colour
  kMixLayer,      // blend over the picture beneath with blend mode a0, opacity a1 / 255
  kRotate,        // turn a0 degrees about the centre, in the same rectangle
  kConvolve,      // the action's kernel, divided by a0 (0: the kernel's sum), plus a1
  kJitter,        // move each pixel randomly up to a0 pixels
  kNoise,         // add noise of strength a0; a1 non-zero: per channel
  kMedian,        // median over a0 × a0
  kBlur,          // Gaussian blur, sigma a0
  kSelectiveBlur, // blur sigma a0 where the change stays within a1
  kEdge,          // edge magnitude (Sobel), after a blur of a0 − 1
  kRank,          // a0 × a0 window; a1 = 1: maximum (dilate), 0: minimum (erode)
  kFlip,          // a0 = 0: upside down; 1: left to right
  kQuarter,       // a0 quarter turns clockwise, stretched back into the rectangle
  kAutoContrast,
  kEnhance,
  kNegative,
  kGray,
  kWhiteBalance,
  kLomo,
  kSketch,
  kPosterize,     // a0 levels per channel
  kDisplace,      // a2 selects: 0 ribbon, 1 wave, 2 ripple, 3 whirl/pinch, 4 shift, 5 splash
  kMosaic,        // blocks of a0
  kOilPaint,      // radius a0
  kGrid,          // cells of a1, relief a0
  kEmboss,        // direction a0 (0 to 7)
  kScanlines,     // kind a0
  kBlinds,        // a0: vertical slats; a1: slat width
  kZoomBlur,      // a0 % zoom
  kRadialBlur,    // a0 degrees
  kText,
  kRound,         // corner radius a0
  kShadow,        // size a0, strength a1 %, offset a2, a3
  kFill,          // the action's colour over the rectangle
  kCount,         // not an operation: how many there are (ops.cc holds a row for each)
};

// One argument: the stored parameter at `path` (or `constant` when there is none), times `scale`,
// kept within min..max. A `length` is in the canvas's pixels: drawn smaller than the canvas, it
// shrinks with the picture.
struct Arg {
  const char* path = nullptr;
  double scale = 1;
  double min = 0;
  double max = 0;
  double constant = 0;
  bool length = false;
};

struct RenderRule {
  std::string_view action;  // the catalogue's name
  Preview preview;
  Op op;
  std::array<Arg, 4> args;
  std::string_view does;  // what the preview does, for the reference
};

// One rule per action of the catalogue, in its order.
std::span<const RenderRule> render_rules();
// The rule of an action by its catalogue name; null when it has none.
const RenderRule* render_rule_for(std::string_view action);

}  // namespace vmx::render
