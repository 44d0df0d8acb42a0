// The actions of the frame format: one table of params per record, copied row for row from the
// record's field table, and the one list of actions that names them. To add a param, add its row
// here; to add an action, add its table and its line in kActions.
#include <array>

#include "compiler/base/ascii.h"
#include "compiler/format/builders.h"
#include "compiler/format/catalogue.h"
#include "compiler/format/words.h"

namespace vmx::format {
namespace {

using enum Storage;

// Row makers, so that each row below reads: offset, storage, child (or attribute), default.
constexpr Param row(Kind kind, Storage s, uint16_t offset, const char* path) {
  Param r{};
  r.path = path;
  r.where = Where::kChild;
  r.kind = kind;
  r.storage = s;
  r.offset = offset;
  r.bytes = storage_width(s);
  return r;
}
constexpr Param int_row(uint16_t offset, Storage s, const char* path, int32_t dflt) {
  Param r = row(Kind::kInt, s, offset, path);
  r.dflt = dflt;
  return r;
}
constexpr Param float_row(uint16_t offset, Storage s, const char* path, double dflt) {
  Param r = row(Kind::kFloat, s, offset, path);
  r.dflt = dflt;
  return r;
}
constexpr Param colour_row(uint16_t offset, const char* path, const char* dflt, ColourRule rule,
                           Where where = Where::kChild) {
  Param r = row(Kind::kColour, kColour, offset, path);
  r.where = where;
  r.dflt_text = dflt;
  r.colour = rule;
  return r;
}
// Texts without which the action is dropped: `bytes` long, or counted (the record grows).
constexpr Param text_row(uint16_t offset, Storage s, uint16_t bytes, const char* path) {
  Param r = row(Kind::kText, s, offset, path);
  r.bytes = bytes;
  r.required = true;
  return r;
}
// Overrides the rows it lies over when its text is not empty.
constexpr Param int_list_row(uint16_t offset, uint16_t count, const char* path) {
  Param r = row(Kind::kIntList, kI32List, offset, path);
  r.bytes = uint16_t(4 * count);
  return r;
}
constexpr Param choice_row(uint16_t offset, Storage s, const char* path,
                           std::span<const Choice> choices) {
  Param r = row(Kind::kChoice, s, offset, path);
  r.choices = choices;
  r.numbers_allowed = true;
  r.required = true;
  return r;
}
// One int32 per cell; the row's width is that of one cell.
constexpr Param kernel_row(uint16_t offset, const char* path) {
  Param r = row(Kind::kKernel, kKernel, offset, path);
  r.bytes = 4;
  r.required = true;
  return r;
}
constexpr Param required(Param r) {
  r.required = true;
  return r;
}

// Colour texts are "a,b,c,d". Stored in reverse, "a,r,g,b" reads as the little-endian word
// 0xAARRGGBB.
constexpr std::array<uint8_t, 4> kReversed = {3, 2, 1, 0};

// ---------------------------------------------------------------------------------------------
// Tone and colour

// clang-format off
constexpr Param kRgbParams[] = {
    int_row(12, kI32, "red", 0),
    int_row(16, kI32, "green", 0),
    int_row(20, kI32, "blue", 0),
    int_row(24, kU8, "gray", 0),
};

constexpr Param kHsvParams[] = {
    int_row(12, kI32, "hue", 0),
    int_row(16, kI32, "sat", 0),
    int_row(20, kI32, "val", 0),
    int_row(24, kI32, "render", 0),
};

constexpr Param kHueParams[] = {int_row(12, kI32, "hue", 0)};

// Bit flags, compared in this order.
constexpr Choice kChannels[] = {
    {"red", 1}, {"green", 2}, {"blue", 4}, {"alpha", 8}, {"rgb", 7}, {"rgba", 15}, {"gray", 16},
};

// An unknown channel drops the action with a message.
constexpr Param kColorLevelParams[] = {
    float_row(12, kF32, "gamma", 1.0),
    int_row(16, kI32, "low", 0),
    int_row(20, kI32, "high", 255),
    choice_row(24, kI32, "channel", kChannels),
};

// "cyna_red" is the element name files use. The int32 fields are not 4-byte aligned.
constexpr Param kColorBalanceParams[] = {
    int_row(12, kU8, "preserve_luminosity", 1),
    int_row(13, kI32, "transfer_mode", 1),
    int_row(17, kI32, "cyna_red", 0),
    int_row(21, kI32, "magenta_green", 0),
    int_row(25, kI32, "yellow_blue", 0),
};

constexpr Param kGammaParams[] = {
    int_row(12, kI32, "bright", 0),
    int_row(16, kI32, "contrast", 0),
    int_row(20, kI32, "solarize", 0),
    float_row(24, kF32, "gamma", 1.0),
};

// The threshold is read as an integer and stored as a double: "12.7" is 12.0.
constexpr Param kHistogramStretchParams[] = {
    int_row(12, kI32, "method", 0),
    int_row(16, kF64, "threshold", 0),
};

constexpr Param kThresholdParams[] = {int_row(12, kU8, "level", 0)};

// The placement frame files of type 27 have always carried: the second number is not stored and
// the first appears twice. Stored files and the editor may rely on it.
constexpr Param kMixPixelParams[] = {
    colour_row(12, "rgb", "255,0,0,0", {{255, 0, 0, 0}, {0, 2, 3, 0}}),
};

// A blend mode's value is its position in this list, counted from 1.
constexpr Choice kBlendModes[] = {
    {"add", 1},              {"and", 2},              {"xor", 3},
    {"or", 4},               {"mask", 5},             {"srccopy", 6},
    {"dstcopy", 7},          {"sub", 8},              {"srcblend", 9},
    {"screen", 10},          {"avg", 11},             {"alpha", 12},
    {"softlight", 13},       {"softlight_alpha", 14}, {"hardlight", 15},
    {"hardlight_alpha", 16}, {"overlay", 17},         {"overlay_alpha", 18},
    {"filter", 19},          {"filter2", 20},         {"texture", 21},
    {"dodge", 22},           {"dodge_alpha", 23},     {"burn", 24},
    {"burn_alpha", 25},      {"darken", 26},          {"darken_alpha", 27},
    {"lighten", 28},         {"lighten_alpha", 29},   {"grainextract", 30},
    {"grainmerge", 31},      {"multiply", 32},        {"multiply_alpha", 33},
};

// An unknown blend mode, or a number whose low 16 bits are 0, drops the action without a message.
constexpr Param kMixLayerParams[] = {
    int_row(12, kU8, "alpha", 255),
    choice_row(13, kU16, "method", kBlendModes),
    int_row(15, kU8, "clr_alpha", 0),
};

// ---------------------------------------------------------------------------------------------
// Filter and blur. Element names are matched exactly: "KSize", "Kfactor", "bBlurHorizontal".

// The angle at 13 is not 4-byte aligned.
constexpr Param kRotateParams[] = {
    int_row(12, kU8, "flag", 0),
    float_row(13, kF32, "angle", 0),
};

// 32 × KSize² bytes: the KSize² kernel values from 24 on, zeros after them. KSize is stored as
// read, negative ones included; 0, or 8192 and beyond in size, drop the action with a message,
// as does a kernel with fewer values than cells.
constexpr Param kFilterParams[] = {
    required(int_row(12, kI32, "KSize", 0)),
    int_row(16, kI32, "Kfactor", 0),
    int_row(20, kI32, "Koffset", 0),
    kernel_row(24, "kernel"),
};

constexpr Param kJitterParams[] = {int_row(12, kI32, "radius", 2)};

constexpr Param kRepairParams[] = {
    float_row(12, kF32, "radius", 0.25),
    int_row(16, kI32, "niterations", 1),
};

constexpr Param kNosieParams[] = {int_row(12, kI32, "level", 0)};
constexpr Param kMedianParams[] = {int_row(12, kI32, "KSize", 3)};
constexpr Param kGaussianBlurParams[] = {float_row(12, kF32, "radius", 1.0)};

constexpr Param kTextBlurParams[] = {
    int_row(12, kU8, "threshold", 100),
    int_row(13, kU8, "decay", 100),
    int_row(14, kU8, "max_depth", 5),
    int_row(15, kU8, "bBlurHorizontal", 1),
    int_row(16, kU8, "bBlurVertical", 1),
};

constexpr Param kSelectiveBlurParams[] = {
    float_row(12, kF32, "radius", 1.0),
    int_row(16, kU8, "threshold", 25),
};

constexpr Param kCircleTransformParams[] = {
    int_row(12, kI32, "type", 0),
    int_row(16, kI32, "rmax", 0),
    float_row(20, kF32, "Koeff", 1.0),
};

constexpr Param kEdgeParams[] = {int_row(12, kI32, "KSize", 2)};
constexpr Param kDilateParams[] = {int_row(12, kI32, "KSize", 2)};
constexpr Param kErodeParams[] = {int_row(12, kI32, "KSize", 2)};
constexpr Param kStudioStyleParams[] = {int_row(12, kI32, "style", 0)};

// 20 bytes: 16 to 19 stay 0.
constexpr Param kFaceDetectParams[] = {int_row(12, kI32, "face_index", -1)};

// ---------------------------------------------------------------------------------------------
// Stylising effects. None of these records is ever refused.

constexpr Param kPosterizeParams[] = {int_row(12, kI32, "level", 3)};

constexpr Param kRibbonParams[] = {
    int_row(12, kI32, "swing", 25),
    int_row(16, kI32, "frequency", 35),
};

constexpr Param kSplashParams[] = {int_row(12, kI32, "block", 5)};
constexpr Param kMosaicParams[] = {int_row(12, kI32, "block", 5)};
constexpr Param kOilpaintParams[] = {int_row(12, kI32, "radius", 2)};

constexpr Param k3dgridParams[] = {
    int_row(12, kI32, "depth", 10),
    int_row(16, kI32, "size", 10),
};

// The angle is an integer here: "2.9" is 2.
constexpr Param kEmbossParams[] = {int_row(12, kI32, "angle", 2)};
constexpr Param kShiftParams[] = {int_row(12, kI32, "amount", 2)};
constexpr Param kIllusionParams[] = {int_row(12, kI32, "amount", 3)};

// Two reserved int32 words at 20 and 24 stay 0.
constexpr Param kWaveParams[] = {
    int_row(12, kI32, "wave_length", 30),
    int_row(16, kI32, "amplitude", 10),
};

constexpr Param kVideoParams[] = {int_row(12, kI32, "type", 1)};

// The colour is the one param of an action read from an attribute, not a child element. The
// width at 13 is not 4-byte aligned.
constexpr Param kBlindsParams[] = {
    int_row(12, kU8, "blind_x", 0),
    int_row(13, kI32, "width", 10),
    colour_row(17, "color", "255,0,0,0", {{255, 0, 0, 0}, kReversed}, Where::kAttribute),
};

constexpr Param kRippleParams[] = {
    int_row(12, kI32, "wave_length", 30),
    int_row(16, kI32, "amplitude", 10),
    int_row(20, kU8, "sin_type", 0),
};

constexpr Param kFractalParams[] = {int_row(12, kI32, "depth", 3)};
constexpr Param kZoomBlurParams[] = {int_row(12, kI32, "length", 7)};
constexpr Param kRadialBlurParams[] = {int_row(12, kI32, "angle", 10)};

// Doubles, kept at the precision the text gives: "0.3" is the double nearest 0.3.
constexpr Param kWhirlPinchParams[] = {
    float_row(12, kF64, "whirl", 15.0),
    float_row(20, kF64, "pinch", 0.5),
};

constexpr Param kNoiseParams[] = {
    int_row(12, kI32, "level", 10),
    int_row(16, kU8, "random", 0),
};

// ---------------------------------------------------------------------------------------------
// Drawing

// 116 + L bytes, L the byte length of "context"; without a context or a font name there is no
// record, and no message. Brush params are read from the brush element: an absent brush leaves
// its bytes 0, colour defaults included. A brush's "hatch_style" has no field: its one parameter
// word carries "image_index". The position comes from "left", "top", "width" and "height" unless
// "postion" (so spelt in definitions) has text; then its four numbers, 0 where missing.
constexpr Param kTextParams[] = {
    int_row(12, kU8, "ani_type", 0),
    int_row(13, kU8, "ani_loop", 1),
    int_row(14, kU8, "ani_power", 0),
    int_row(15, kU8, "sta_type", 0),
    int_row(16, kU8, "sta_power", 0),
    text_row(17, kText, 32, "font_name"),  // cut to 32 bytes, without a terminator
    int_row(49, kI32, "font_size", 14),
    int_row(53, kI32, "font_style", 0),
    int_row(57, kI32, "charset", 134),  // GB2312
    float_row(61, kF32, "angle", 0),
    int_row(65, kU8, "front_brush/type", 0),
    colour_row(66, "front_brush/color1", "255,0,0,0", {{0, 0, 0, 0}, kReversed}),
    colour_row(70, "front_brush/color2", "0,0,0,0", {{0, 0, 0, 0}, kReversed}),
    int_row(74, kI32, "front_brush/image_index", 0),
    int_row(78, kU8, "back_brush/type", 0),
    colour_row(79, "back_brush/color1", "0,0,0,0", {{0, 0, 0, 0}, kReversed}),
    colour_row(83, "back_brush/color2", "0,0,0,0", {{0, 0, 0, 0}, kReversed}),
    int_row(87, kI32, "back_brush/image_index", 0),
    int_row(91, kI32, "left", 0),
    int_row(95, kI32, "top", 0),
    int_row(99, kI32, "width", 0),
    int_row(103, kI32, "height", 0),
    int_list_row(91, 4, "postion"),
    int_row(107, kI32, "string_index", -1),
    text_row(111, kCountedText, 5, "context"),  // length, bytes, 0
};

// The shadow's angle is read as an integer and stored as a float: "30.9" is 30.0.
constexpr Param kShadowParams[] = {
    int_row(12, kI32, "shadow_size", 0),
    int_row(16, kI32, "power", 0),
    int_row(20, kI32, "x", 0),
    int_row(24, kI32, "y", 0),
    int_row(28, kF32, "angle", 0),
};

// Also the record of "round2", under its own type id.
constexpr Param kRoundParams[] = {int_row(12, kI32, "radius", 0)};

// Read as the little-endian word at 12 the colour is 0xAARRGGBB. A non-empty "color" child
// ("r,g,b,a", each preset 255) replaces all four rows.
constexpr Param kFillColorParams[] = {
    int_row(12, kU8, "blue", 255),
    int_row(13, kU8, "green", 255),
    int_row(14, kU8, "red", 255),
    int_row(15, kU8, "alpha", 255),
    colour_row(12, "color", "", {{255, 255, 255, 255}, {2, 1, 0, 3}}),
};
// clang-format on

using enum Family;
using enum SizeRule;

// Type ids 36, 37, 38 and 57 are never written. "nosie" (21) is the name as files carry it.
// clang-format off
constexpr Action kActions[] = {
    // name                       type family    size rule            params, builder
    {"rgb",                       2,  kTone,    25,  kFixed,         kRgbParams},
    {"hsv",                       3,  kTone,    28,  kFixed,         kHsvParams},
    {"hue",                       15, kTone,    16,  kFixed,         kHueParams},
    {"color_level",               5,  kTone,    28,  kFixed,         kColorLevelParams,
     build_color_level},
    {"color_balance",             6,  kTone,    29,  kFixed,         kColorBalanceParams},
    {"gamma",                     4,  kTone,    28,  kFixed,         kGammaParams},
    {"rotate",                    1,  kFilter,  17,  kFixed,         kRotateParams},
    {"filter",                    13, kFilter,  32,  kPerKernelCell, kFilterParams, build_filter},
    {"histogram_stretch",         18, kTone,    24,  kFixed,         kHistogramStretchParams},
    {"jitter",                    19, kFilter,  16,  kFixed,         kJitterParams},
    {"repair",                    20, kFilter,  20,  kFixed,         kRepairParams},
    {"nosie",                     21, kFilter,  16,  kFixed,         kNosieParams},
    {"median",                    22, kFilter,  16,  kFixed,         kMedianParams},
    {"threshold",                 23, kTone,    13,  kFixed,         kThresholdParams},
    {"gaussian_blur",             24, kFilter,  16,  kFixed,         kGaussianBlurParams},
    {"text_blur",                 25, kFilter,  17,  kFixed,         kTextBlurParams},
    {"selective_blur",            26, kFilter,  17,  kFixed,         kSelectiveBlurParams},
    {"mix_pixel",                 27, kTone,    16,  kFixed,         kMixPixelParams},
    {"circle_transform",          28, kFilter,  24,  kFixed,         kCircleTransformParams},
    {"edge",                      16, kFilter,  16,  kFixed,         kEdgeParams},
    {"dilate",                    34, kFilter,  16,  kFixed,         kDilateParams},
    {"erode",                     17, kFilter,  16,  kFixed,         kErodeParams},
    {"photographicsstudio_style", 8,  kFilter,  16,  kFixed,         kStudioStyleParams},
    {"mix_layer",                 62, kTone,    16,  kFixed,         kMixLayerParams,
     build_mix_layer},
    {"face_detect",               41, kFilter,  20,  kFixed,         kFaceDetectParams},
    {"lomo_style",                9,  kStylise, 12,  kFixed,         {}},
    {"sketch_style",              10, kStylise, 12,  kFixed,         {}},
    {"auto_contrast",             11, kTone,    12,  kFixed,         {}},
    {"color_enhance",             12, kTone,    12,  kFixed,         {}},
    {"negative",                  14, kTone,    12,  kFixed,         {}},
    {"flip",                      30, kFilter,  12,  kFixed,         {}},
    {"mirror",                    31, kFilter,  12,  kFixed,         {}},
    {"rotate_left",               32, kFilter,  12,  kFixed,         {}},
    {"rotate_right",              33, kFilter,  12,  kFixed,         {}},
    {"auto_white_balance",        7,  kTone,    12,  kFixed,         {}},
    {"gray_scale",                29, kTone,    12,  kFixed,         {}},
    {"pcl_posterize",             42, kStylise, 16,  kFixed,         kPosterizeParams},
    {"pcl_ribbon",                43, kStylise, 20,  kFixed,         kRibbonParams},
    {"pcl_splash",                44, kStylise, 16,  kFixed,         kSplashParams},
    {"pcl_mosaic",                45, kStylise, 16,  kFixed,         kMosaicParams},
    {"pcl_oilpaint",              46, kStylise, 16,  kFixed,         kOilpaintParams},
    {"pcl_3dgrid",                47, kStylise, 20,  kFixed,         k3dgridParams},
    {"pcl_emboss",                48, kStylise, 16,  kFixed,         kEmbossParams},
    {"pcl_shift",                 49, kStylise, 16,  kFixed,         kShiftParams},
    {"pcl_illusion",              53, kStylise, 16,  kFixed,         kIllusionParams},
    {"pcl_wave",                  50, kStylise, 28,  kFixed,         kWaveParams},
    {"pcl_video",                 51, kStylise, 16,  kFixed,         kVideoParams},
    {"pcl_blinds",                52, kStylise, 21,  kFixed,         kBlindsParams},
    {"pcl_ripple",                54, kStylise, 21,  kFixed,         kRippleParams},
    {"pcl_fractal",               55, kStylise, 16,  kFixed,         kFractalParams},
    {"pcl_zoom_blur",             58, kStylise, 16,  kFixed,         kZoomBlurParams},
    {"pcl_radial_blur",           59, kStylise, 16,  kFixed,         kRadialBlurParams},
    {"pcl_whirl_pinch",           56, kStylise, 28,  kFixed,         kWhirlPinchParams},
    {"pcl_noise",                 60, kStylise, 17,  kFixed,         kNoiseParams},
    {"text",                      35, kDrawing, 116, kPlusText,      kTextParams, build_text},
    {"round",                     40, kDrawing, 16,  kFixed,         kRoundParams},
    {"round2",                    63, kDrawing, 16,  kFixed,         kRoundParams},
    {"shadow",                    39, kDrawing, 32,  kFixed,         kShadowParams},
    {"fill_color",                61, kDrawing, 16,  kFixed,         kFillColorParams},
};
// clang-format on

// Every row inside its record and clear of the 12-byte frame; widths that match the storage; a
// floating reader only into a floating field; no two rows on one byte unless one overrides.
// (That a row the engine cannot store has a builder is a test: the sanitizer build cannot compare
// function pointers at compile time.)
constexpr bool rows_fit(const Action& a) {
  std::array<bool, 256> used{};
  for (const Param& p : a.params) {
    if (p.offset < kActionFrameSize || p.offset + p.bytes > a.size || p.bytes == 0) return false;
    uint16_t width = storage_width(p.storage);
    if (width != 0 && p.bytes != width) return false;
    if (p.kind == Kind::kFloat && !is_floating(p.storage)) return false;
    if ((p.kind == Kind::kColour) != (p.storage == kColour)) return false;
    if (p.kind == Kind::kChoice && p.choices.empty()) return false;
    if (is_override(p)) continue;
    for (size_t i = p.offset; i < size_t(p.offset) + p.bytes; ++i) {
      if (used[i]) return false;
      used[i] = true;
    }
  }
  return true;
}

constexpr bool is_written_type(int32_t type) {
  return type >= 1 && type <= 63 && type != 36 && type != 37 && type != 38 && type != 57;
}

constexpr bool table_is_sound() {
  for (size_t i = 0; i < std::size(kActions); ++i) {
    if (!rows_fit(kActions[i]) || !is_written_type(kActions[i].type)) return false;
    if (kActions[i].size > 255) return false;
    for (size_t j = 0; j < i; ++j) {
      if (kActions[j].type == kActions[i].type) return false;
      if (equals_ascii_nocase(kActions[j].name, kActions[i].name)) return false;
    }
  }
  return true;
}
static_assert(std::size(kActions) == kActionCount);
static_assert(table_is_sound(), "an action's rows overlap or stray, or its name or type repeats");
static_assert(std::size(kBlendModes) == 33);

// Every action and every param has its words (format/words.h): the param its own or its path's.
constexpr bool every_row_has_words() {
  for (const Action& a : kActions) {
    if (!has_words("action:", a.name)) return false;
    for (const Param& p : a.params)
      if (!has_words("param:", a.name, p.path) && !has_words("param:", p.path)) return false;
  }
  return true;
}
static_assert(every_row_has_words(), "an action or a param has no words in format/words.h");

}  // namespace

std::span<const Action> actions() { return kActions; }

const Action* find_action(std::string_view name) {
  for (const Action& action : kActions)
    if (equals_ascii_nocase(action.name, name)) return &action;
  return nullptr;
}

const Param* find_param(const Action& action, std::string_view path) {
  for (const Param& p : action.params)
    if (p.path == path) return &p;
  return nullptr;
}

std::string_view family_name(Family family) {
  switch (family) {
    case kTone:
      return "tone";
    case kFilter:
      return "filter";
    case kStylise:
      return "stylise";
    case kDrawing:
      return "drawing";
  }
  return "";
}

std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::kInt:
      return "int";
    case Kind::kFloat:
      return "float";
    case Kind::kColour:
      return "colour";
    case Kind::kText:
      return "text";
    case Kind::kIntList:
      return "intlist";
    case Kind::kKernel:
      return "kernel";
    case Kind::kChoice:
      return "choice";
    case Kind::kIdList:
      return "idlist";
  }
  return "";
}

std::string_view storage_name(Storage storage) {
  switch (storage) {
    case kBytes:
      return "bytes";
    case kU8:
      return "u8";
    case kU16:
      return "u16";
    case kI32:
      return "i32";
    case kF32:
      return "f32";
    case kF64:
      return "f64";
    case kColour:
      return "colour";
    case kText:
      return "text";
    case kCountedText:
      return "countedtext";
    case kI32List:
      return "i32list";
    case kKernel:
      return "kernel";
  }
  return "";
}

}  // namespace vmx::format
