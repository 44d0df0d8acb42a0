// The render rule of every action. Bounds are generous for what a person designs and small enough
// that one rule never costs more than a few passes over its rectangle.
#include "render/render_rules.h"

#include "compiler/format/catalogue.h"

namespace vmx::render {
namespace {

// An argument read from the stored parameter at `path`, multiplied by `scale` and kept within
// min..max; its constant is 0, used when the parameter is absent. No row in the table passes a
// scale, so each uses 1. With P("red", -255, 255) a stored 300 becomes 255 and -40 stays -40; with
// P("gamma", 0.01, 10) a stored 0 becomes 0.01. Unlike L, it does not set `length`, so the value
// does not shrink with the output.
constexpr Arg P(const char* path, double min, double max, double scale = 1) {
  return Arg{path, scale, min, max, 0};
}
// A fixed argument: no path, and min, max and constant all equal `value`, so clamping leaves it at
// `value`. This lets one operation serve several actions through a selector: flip and mirror share
// kFlip with C(0) and C(1), rotate_left and rotate_right give kQuarter 3 and 1 quarter turns,
// dilate and erode pick kRank's maximum with C(1) and minimum with C(0), and the displacement rows
// choose kDisplace's kind by their third argument, pcl_wave 1 and pcl_ripple 2. For hue, two C(0)s
// keep saturation and value at × (1 + 0 / 100) = 1.
constexpr Arg C(double value) { return Arg{nullptr, 1, value, value, value}; }
// A parameter in pixels of the canvas.
constexpr Arg L(const char* path, double min, double max) { return Arg{path, 1, min, max, 0, true}; }

using enum Preview;
using enum Op;

// clang-format off
constexpr RenderRule kRules[] = {
  {"rgb", kRendered, kAddRgb, {P("red", -255, 255), P("green", -255, 255), P("blue", -255, 255), P("gray", 0, 255)},
   "adds red, green and blue to their channels, and gray to all three"},
  {"hsv", kRendered, kHsv, {P("hue", -360, 360), P("sat", -100, 1000), P("val", -100, 1000)},
   "turns the hue by hue degrees; scales saturation and value by sat and val percent"},
  {"hue", kRendered, kHsv, {P("hue", -360, 360), C(0), C(0)},
   "turns the hue by hue degrees"},
  {"color_level", kRendered, kLevels, {P("gamma", 0.01, 10), P("low", 0, 255), P("high", 0, 255), P("channel", 0, 31)},
   "maps low..high to the full range with the gamma, on the channels named"},
  {"color_balance", kRendered, kBalance, {P("cyna_red", -255, 255), P("magenta_green", -255, 255), P("yellow_blue", -255, 255), P("preserve_luminosity", 0, 1)},
   "shifts red, green and blue; preserve_luminosity keeps the mean brightness"},
  {"gamma", kRendered, kGamma, {P("bright", -255, 255), P("contrast", -100, 500), P("solarize", 0, 255), P("gamma", 0.01, 10)},
   "brightness, contrast in percent around the middle, solarizes above solarize, then the gamma"},
  {"rotate", kRendered, kRotate, {P("angle", -36000, 36000)},
   "turns the rectangle's picture by angle degrees about its centre; corners left clear"},
  {"filter", kRendered, kConvolve, {P("Kfactor", -1e6, 1e6), P("Koffset", -1e6, 1e6)},
   "convolves with the KSize × KSize kernel, divided by Kfactor (0: the kernel's sum), plus Koffset; a kernel that is not square or beyond 15 × 15 is not previewed"},
  {"histogram_stretch", kRendered, kStretch, {P("threshold", 0, 49)},
   "stretches the levels to the full range, clipping threshold percent at either end"},
  {"jitter", kRendered, kJitter, {L("radius", 0, 50)},
   "moves each pixel randomly by up to radius pixels"},
  {"repair", kNotPreviewed, kOutline, {},
   "not previewed: what it repairs is not known from its parameters"},
  {"nosie", kRendered, kNoise, {P("level", 0, 255), C(1)},
   "adds colour noise of strength level"},
  {"median", kRendered, kMedian, {L("KSize", 1, 31)},
   "median over a KSize × KSize window"},
  {"threshold", kRendered, kThreshold, {P("level", 0, 255)},
   "white where the brightness exceeds level, black elsewhere"},
  {"gaussian_blur", kRendered, kBlur, {L("radius", 0, 100)},
   "Gaussian blur with radius as its sigma"},
  {"text_blur", kNotPreviewed, kOutline, {},
   "not previewed: its thresholds and decay have no plain meaning"},
  {"selective_blur", kRendered, kSelectiveBlur, {L("radius", 0, 100), P("threshold", 0, 255)},
   "blurs where the blur changes a pixel by no more than threshold"},
  {"mix_pixel", kRendered, kMixPixel, {},
   "blends every pixel towards the colour by its first number / 255"},
  {"circle_transform", kNotPreviewed, kOutline, {},
   "not previewed: its types are not known"},
  {"edge", kRendered, kEdge, {P("KSize", 1, 31)},
   "edge strength (Sobel) in gray, after a blur of KSize - 1"},
  {"dilate", kRendered, kRank, {L("KSize", 1, 31), C(1)},
   "brightest pixel of each KSize × KSize window"},
  {"erode", kRendered, kRank, {L("KSize", 1, 31), C(0)},
   "darkest pixel of each KSize × KSize window"},
  {"photographicsstudio_style", kNotPreviewed, kOutline, {},
   "not previewed: its styles are not known"},
  {"mix_layer", kRendered, kMixLayer, {P("method", 1, 33), P("alpha", 0, 255)},
   "blends the element's picture over the picture beneath it by the blend mode, alpha its opacity"},
  {"face_detect", kNotPreviewed, kOutline, {},
   "not previewed: finding faces is beyond a preview"},
  {"lomo_style", kApproximated, kLomo, {},
   "approximated: more saturation and contrast, darkened corners"},
  {"sketch_style", kApproximated, kSketch, {},
   "approximated: a pencil sketch (gray, inverted, blurred, dodged)"},
  {"auto_contrast", kRendered, kAutoContrast, {},
   "stretches the brightness to the full range, clipping 0.5 percent at either end"},
  {"color_enhance", kRendered, kEnhance, {},
   "raises saturation by a third"},
  {"negative", kRendered, kNegative, {},
   "inverts red, green and blue"},
  {"flip", kRendered, kFlip, {C(0)},
   "turns the rectangle upside down"},
  {"mirror", kRendered, kFlip, {C(1)},
   "mirrors the rectangle left to right"},
  {"rotate_left", kRendered, kQuarter, {C(3)},
   "a quarter turn anticlockwise, stretched back into the rectangle"},
  {"rotate_right", kRendered, kQuarter, {C(1)},
   "a quarter turn clockwise, stretched back into the rectangle"},
  {"auto_white_balance", kRendered, kWhiteBalance, {},
   "scales the channels to the same mean (gray world)"},
  {"gray_scale", kRendered, kGray, {},
   "gray by luminance"},
  {"pcl_posterize", kApproximated, kPosterize, {P("level", 2, 255)},
   "level steps per channel"},
  {"pcl_ribbon", kApproximated, kDisplace, {L("swing", 0, 200), L("frequency", 1, 1000), C(0)},
   "approximated: rows shifted sideways by a sine of swing pixels every frequency rows"},
  {"pcl_splash", kApproximated, kDisplace, {L("block", 0, 50), C(0), C(5)},
   "approximated: pixels scattered up to block pixels"},
  {"pcl_mosaic", kApproximated, kMosaic, {L("block", 1, 500)},
   "squares of block pixels, each one colour"},
  {"pcl_oilpaint", kApproximated, kOilPaint, {L("radius", 1, 15)},
   "approximated: median of the radius, then softened posterizing"},
  {"pcl_3dgrid", kApproximated, kGrid, {P("depth", 0, 100), L("size", 2, 500)},
   "approximated: a grid of size-pixel cells, lit on two sides and shaded on two by depth"},
  {"pcl_emboss", kApproximated, kEmboss, {P("angle", 0, 7)},
   "relief in gray, lit from one of eight directions by angle"},
  {"pcl_shift", kApproximated, kDisplace, {L("amount", 0, 200), C(0), C(4)},
   "approximated: bands of rows shifted sideways by up to amount pixels"},
  {"pcl_illusion", kNotPreviewed, kOutline, {},
   "not previewed: the illusion is not known from its amount"},
  {"pcl_wave", kApproximated, kDisplace, {L("amplitude", 0, 200), L("wave_length", 1, 1000), C(1)},
   "approximated: displaced along both axes by sines of amplitude and wave_length"},
  {"pcl_video", kApproximated, kScanlines, {P("type", 0, 3)},
   "approximated: the picture seen through scan lines"},
  {"pcl_blinds", kApproximated, kBlinds, {P("blind_x", 0, 1), L("width", 2, 1000)},
   "approximated: slats of width pixels in the colour, every other slat"},
  {"pcl_ripple", kApproximated, kDisplace, {L("amplitude", 0, 200), L("wave_length", 1, 1000), C(2)},
   "approximated: rings from the centre of amplitude and wave_length"},
  {"pcl_fractal", kNotPreviewed, kOutline, {},
   "not previewed: no fractal is known from its depth"},
  {"pcl_zoom_blur", kApproximated, kZoomBlur, {P("length", 0, 100)},
   "approximated: the mean of copies zoomed up to length percent about the centre"},
  {"pcl_radial_blur", kApproximated, kRadialBlur, {P("angle", 0, 180)},
   "approximated: the mean of copies turned up to angle degrees about the centre"},
  {"pcl_whirl_pinch", kApproximated, kDisplace, {P("whirl", -3600, 3600), P("pinch", -1, 1), C(3)},
   "approximated: turned by up to whirl degrees towards the centre and pinched by pinch"},
  {"pcl_noise", kApproximated, kNoise, {P("level", 0, 255), P("random", 0, 1)},
   "noise of strength level; gray unless random"},
  {"text", kRendered, kText, {},
   "the context in the font, its size, style and angle, in the front brush's colour over the back brush's, at the position; an unknown font falls back to the default"},
  {"round", kRendered, kRound, {L("radius", 0, 10000)},
   "rounds the rectangle's corners by radius; outside them is clear"},
  {"round2", kApproximated, kRound, {L("radius", 0, 10000)},
   "drawn as round"},
  {"shadow", kApproximated, kShadow, {L("shadow_size", 0, 200), P("power", 0, 100), L("x", -1000, 1000), L("y", -1000, 1000)},
   "approximated: an inner shadow of shadow_size at x, y, power percent dark"},
  {"fill_color", kRendered, kFill, {},
   "fills the rectangle with the colour, alpha its opacity"},
};
// clang-format on

}  // namespace

// The word for each Preview, as the reference shows it; the switch covers all three named values.
std::string_view preview_name(Preview preview) {
  switch (preview) {
    case kRendered:
      return "rendered";
    case kApproximated:
      return "approximated";
    case kNotPreviewed:
      return "not previewed";
  }
  // Reached only when `preview` holds none of the three named values, which gives the empty
  // string.
  return "";
}

// The table itself as a span over static storage, so it stays valid for the whole run, in the
// order the rows are written. A row with fewer than four arguments leaves the rest default-built:
// no path, scale 1, and min, max and constant 0, which read as a fixed 0. Every outline row has no
// arguments at all, so each of its four reads that way. Arguments built by L also set `length`, so
// values such as jitter's radius are in canvas pixels and shrink with a smaller output.
std::span<const RenderRule> render_rules() { return kRules; }

// Walks the table from its first row and returns the first whose name equals `action` exactly,
// byte for byte and case-sensitive, so the spelling must match the catalogue's as written. The
// pointer refers into the static table and so stays valid for the whole run. An action the table
// does not name gives null, which a caller must check before reading the rule's preview, operation
// or arguments.
const RenderRule* render_rule_for(std::string_view action) {
  for (const RenderRule& rule : kRules)
    if (rule.action == action) return &rule;
  return nullptr;
}

}  // namespace vmx::render
