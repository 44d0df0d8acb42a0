// The operations of the render rules. Each works on the rectangle's picture alone (mix_layer also
// sees what lies beneath), keeps its size, and leaves the alpha band as it was unless clearing is
// what it does (rotate, round).
#include "render/ops.h"

#include "render/pass.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

namespace vmx::render {
namespace {

using vips::VImage;

VImage rgb(const VImage& in) { return in.extract_band(0, VImage::option()->set("n", 3)); }
VImage alpha(const VImage& in) { return in.extract_band(3); }
VImage with_rgb(const VImage& in, const VImage& colour) { return colour.bandjoin(alpha(in)); }
// (bandjoin of a list is a static member: called through an image, it would leave that image out.)
VImage three(const VImage& gray) { return VImage::bandjoin({gray, gray, gray}); }

VImage clamp(const VImage& x, double lo = 0, double hi = 255) {
  return (x > hi).ifthenelse(hi, (x < lo).ifthenelse(lo, x));
}
VImage larger(const VImage& a, const VImage& b) { return (a > b).ifthenelse(a, b); }

// The 3 x 3 median of 8-bit bands, the commonest rank filter and the dearest: the library's rank
// counts a histogram of 256 levels for every pixel, where nine values need a few comparisons.
// With each column of three sorted (lo <= mid <= hi), the median of the nine is the median of the
// largest lo, the median mid and the smallest hi of its three columns. Loops over whole rows of
// bytes, which the compiler turns into vector instructions.
class Median3 final : public Pass {
 public:
  int margin() const override { return 1; }
  void run(VipsRegion* in, VipsRegion* out) const override {
    const VipsRect& r = out->valid;
    const int bands = out->im->Bands;
    const size_t n = size_t(r.width) * bands, wide = n + 2 * size_t(bands);
    std::vector<uint8_t> sorted(3 * wide);
    uint8_t *lo = sorted.data(), *mid = lo + wide, *hi = mid + wide;
    for (int y = 0; y < r.height; ++y) {
      const VipsPel* p0 = VIPS_REGION_ADDR(in, r.left, r.top + y);
      const VipsPel* p1 = VIPS_REGION_ADDR(in, r.left, r.top + y + 1);
      const VipsPel* p2 = VIPS_REGION_ADDR(in, r.left, r.top + y + 2);
      for (size_t i = 0; i < wide; ++i) {
        uint8_t a = std::min(p0[i], p1[i]), b = std::max(p0[i], p1[i]);
        lo[i] = std::min(a, p2[i]);
        hi[i] = std::max(b, p2[i]);
        mid[i] = std::max(a, std::min(b, p2[i]));
      }
      VipsPel* q = VIPS_REGION_ADDR(out, r.left, r.top + y);
      const size_t b1 = size_t(bands), b2 = 2 * size_t(bands);
      for (size_t i = 0; i < n; ++i) {
        uint8_t most_lo = std::max(std::max(lo[i], lo[i + b1]), lo[i + b2]);
        uint8_t least_hi = std::min(std::min(hi[i], hi[i + b1]), hi[i + b2]);
        q[i] = med3(most_lo, med3(mid[i], mid[i + b1], mid[i + b2]), least_hi);
      }
    }
  }

 private:
  static uint8_t med3(uint8_t a, uint8_t b, uint8_t c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
  }
};

VImage median3(const VImage& in8) { return run_pass(in8, std::make_unique<Median3>()); }

// Hue, saturation and value changed in one pass: the library's route (to its 8-bit HSV,
// arithmetic in float, and back) costs a dozen passes and quantises the hue to 256 steps. Hue
// turns by `hue` degrees, saturation and value are multiplied and kept within range; bands after
// the third (alpha) are copied.
class Hsv8 final : public Pass {
 public:
  Hsv8(double hue, double sat, double val)
      : turn_(float(std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0) / 60.0)),  // sixths of a turn
        sat_(float(sat)),
        val_(float(val)) {}
  void run(VipsRegion* in, VipsRegion* out) const override {
    const VipsRect& r = out->valid;
    const int bands = out->im->Bands;
    for (int y = 0; y < r.height; ++y) {
      const VipsPel* p = VIPS_REGION_ADDR(in, r.left, r.top + y);
      VipsPel* q = VIPS_REGION_ADDR(out, r.left, r.top + y);
      for (int x = 0; x < r.width; ++x, p += bands, q += bands) {
        const float red = p[0], green = p[1], blue = p[2];
        const float most = std::max({red, green, blue}), least = std::min({red, green, blue});
        const float delta = most - least;
        float h = 0;
        if (delta > 0) {
          if (most == red) h = (green - blue) / delta;
          else if (most == green) h = 2 + (blue - red) / delta;
          else h = 4 + (red - green) / delta;
        }
        // h is in -1 to 5 and the turn in 0 to 6: one step each way brings it into 0 to 6.
        h += turn_;
        if (h < 0) h += 6;
        if (h >= 6) h -= 6;
        const float v = std::min(most * val_, 255.0f);
        const float s = most > 0 ? std::min(delta / most * sat_, 1.0f) : 0;
        const float vs = v * s;
        // Back from hue, saturation and value: each channel's distance from the hue's sector.
        auto channel = [&](float n) {
          float k = n + h;
          if (k >= 6) k -= 6;
          float f = std::clamp(std::min(k, 4 - k), 0.0f, 1.0f);
          return VipsPel(v - vs * f + 0.5f);
        };
        q[0] = channel(5);
        q[1] = channel(3);
        q[2] = channel(1);
        for (int b = 3; b < bands; ++b) q[b] = p[b];
      }
    }
  }

 private:
  const float turn_, sat_, val_;
};

// Round corners: the alpha band (the fourth) multiplied by how much of each pixel lies inside a
// rectangle whose corners are rounded to `radius`; the other bands are copied. (Built from the
// library's arithmetic, the four corners took some hundred operations, whose setting up cost more
// than an 800 x 600 picture's pixels.)
class RoundAlpha final : public Pass {
 public:
  RoundAlpha(double radius, int width, int height)
      : radius_(radius), width_(width), height_(height),
        side_(std::min({int(std::ceil(radius)), width, height})) {}
  void run(VipsRegion* in, VipsRegion* out) const override {
    const VipsRect& r = out->valid;
    const int bands = out->im->Bands;
    for (int y = r.top; y < r.top + r.height; ++y) {
      const VipsPel* p = VIPS_REGION_ADDR(in, r.left, y);
      VipsPel* q = VIPS_REGION_ADDR(out, r.left, y);
      std::copy(p, p + size_t(r.width) * bands, q);
      if (bands < 4 || (y >= side_ && y < height_ - side_)) continue;
      const double cy = y + 0.5;
      const double dy = std::max({radius_ - cy, cy - (height_ - radius_), 0.0});
      for (int x = r.left; x < r.left + r.width; ++x) {
        if (x >= side_ && x < width_ - side_) continue;
        const double cx = x + 0.5;
        const double dx = std::max({radius_ - cx, cx - (width_ - radius_), 0.0});
        const double inside = std::clamp(radius_ + 0.5 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
        VipsPel& alpha = q[size_t(x - r.left) * bands + 3];
        alpha = VipsPel(alpha * inside);
      }
    }
  }

 private:
  const double radius_;
  const int width_, height_, side_;
};

// Rank filters (median, dilate, erode) on 8 bits, where the library counts a histogram per window
// instead of sorting floats: several times faster, and the values are whole 0 to 255 by then. The
// k × k window shrinks to fit a smaller rectangle. `rank`: 0 the least, 1 the median, 2 the most.
enum Rank { kLeast, kMedian, kMost };
VImage rank8(const VImage& colour, int k, Rank rank) {
  int w = std::min(k, colour.width()), h = std::min(k, colour.height());
  if (w * h <= 1) return colour;
  int index = rank == kLeast ? 0 : rank == kMedian ? w * h / 2 : w * h - 1;
  VImage in8 = colour.cast(VIPS_FORMAT_UCHAR);
  return w == 3 && h == 3 && rank == kMedian ? median3(in8) : in8.rank(w, h, index);
}

VImage luminance(const VImage& colour) {
  return colour.recomb(VImage::new_matrixv(3, 1, 0.299, 0.587, 0.114));
}

VImage as_float(const VImage& x) { return x.cast(VIPS_FORMAT_FLOAT); }

// `x` cut or padded with clear pixels to exactly width × height, from its top left.
VImage fit(const VImage& x, int width, int height) {
  return x.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_BLACK));
}

// The centre width × height of `x`, padded with clear pixels where `x` is smaller.
VImage centre(const VImage& x, int width, int height) {
  int left = (x.width() - width) / 2, top = (x.height() - height) / 2;
  return x.embed(-left, -top, width, height, VImage::option()->set("extend", VIPS_EXTEND_BLACK));
}

VImage coordinates(const VImage& in) {
  return as_float(VImage::xyz(in.width(), in.height()));
}

// Samples `in` at the coordinates in `x` and `y`, kept inside the picture.
VImage sample(const VImage& in, const VImage& x, const VImage& y) {
  VImage cx = clamp(x, 0, in.width() - 1), cy = clamp(y, 0, in.height() - 1);
  return in.mapim(cx.bandjoin(cy),
                  VImage::option()->set("interpolate", vips::VInterpolate::new_from_name("bilinear")));
}

VImage noise(const VImage& in, double sigma, int seed) {
  return VImage::gaussnoise(in.width(), in.height(),
                            VImage::option()->set("sigma", sigma)->set("mean", 0.0)->set("seed", seed));
}

// A colour param's numbers by their place in the definition's text; 0 for one not stored.
std::array<double, 4> colour_numbers(const DesignAction& action, std::string_view path,
                                     std::array<double, 4> fallback) {
  const ParamValue* value = action.find(path);
  if (!value) return fallback;
  std::array<double, 4> out{};
  for (size_t i = 0; i < 4; ++i)
    out[i] = i < value->numbers.size() && value->numbers[i] ? (*value->numbers[i] & 0xFF) : 0;
  return out;
}

VImage blend_over(const VImage& below, const VImage& colour, double opacity) {
  return below * (1 - opacity) + colour * opacity;
}

// The levels below which `percent` and `100 - percent` of the pixels lie, counted as the image
// library's percent() counts them (the running count scaled to 0..n-1 and truncated, compared with
// the share of n; n when no level passes), but from one histogram: each count over a rectangle
// computes everything the rectangle depends on again.
std::pair<double, double> percentiles(const VImage& gray8, double percent) {
  VImage hist = gray8.hist_find().cast(VIPS_FORMAT_DOUBLE);
  size_t size = 0;
  auto* counts = static_cast<double*>(hist.write_to_memory(&size));
  const size_t n = size / sizeof(double);
  double total = 0;
  for (size_t i = 0; i < n; ++i) total += counts[i];
  auto level = [&](double p) {
    double running = 0;
    for (size_t i = 0; i < n; ++i) {
      running += counts[i];
      if (std::floor(running * double(n - 1) / total) > p * double(n) / 100) return double(i);
    }
    return double(n);
  };
  std::pair<double, double> out{level(percent), level(100 - percent)};
  g_free(counts);
  return out;
}

VImage stretch(const VImage& in, double clip_percent) {
  VImage colour = rgb(in);
  auto [lo, hi] = percentiles(luminance(colour).cast(VIPS_FORMAT_UCHAR), clip_percent);
  if (hi <= lo) return in;
  return with_rgb(in, colour.linear(255 / (hi - lo), -lo * 255 / (hi - lo)));
}

VImage saturate(const VImage& colour, double factor) {
  VImage lum = three(luminance(colour));
  return lum + (colour - lum) * factor;
}

VImage hsv(const VImage& in, double hue, double sat, double val) {
  return run_pass(in, std::make_unique<Hsv8>(hue, std::max(0.0, 1 + sat / 100), std::max(0.0, 1 + val / 100)));
}

VImage levels_band(const VImage& band, double gamma, double low, double high) {
  if (high <= low) high = low + 1;
  VImage unit = clamp(band.linear(1 / (high - low), -low / (high - low)), 0, 1);
  return unit.math2_const(VIPS_OPERATION_MATH2_POW, {1 / gamma}) * 255;
}

VImage mix_layer(const VImage& below, const VImage& top, int mode) {
  VImage b = below / 255, t = top / 255;
  auto bits = [&](VipsOperationBoolean op) {
    return as_float(below.cast(VIPS_FORMAT_UCHAR).boolean(top.cast(VIPS_FORMAT_UCHAR), op)) / 255;
  };
  VImage screen = 1 - (1 - b) * (1 - t);
  VImage r;
  switch (mode) {
    case 1: r = b + t; break;                                          // add
    case 2: r = bits(VIPS_OPERATION_BOOLEAN_AND); break;               // and
    case 3: r = bits(VIPS_OPERATION_BOOLEAN_EOR); break;               // xor
    case 4: r = bits(VIPS_OPERATION_BOOLEAN_OR); break;                // or
    case 5: r = b * three(luminance(t)); break;  // mask
    case 7: r = b; break;                                              // dstcopy
    case 8: r = b - t; break;                                          // sub
    case 10: case 20: r = screen; break;                               // screen, filter2
    case 11: r = (b + t) / 2; break;                                   // avg
    case 13: case 14: r = (1 - 2 * t) * b * b + 2 * t * b; break;      // soft light
    case 15: case 16:                                                   // hard light
      r = (t < 0.5).ifthenelse(2 * b * t, 1 - 2 * (1 - b) * (1 - t)); break;
    case 17: case 18:                                                   // overlay
      r = (b < 0.5).ifthenelse(2 * b * t, 1 - 2 * (1 - b) * (1 - t)); break;
    case 19: case 32: case 33: r = b * t; break;                       // filter, multiply
    case 22: case 23: r = b / larger(1 - t, t * 0 + 1e-3); break;      // dodge
    case 24: case 25: r = 1 - (1 - b) / larger(t, t * 0 + 1e-3); break;  // burn
    case 26: case 27: r = (b < t).ifthenelse(b, t); break;             // darken
    case 28: case 29: r = larger(b, t); break;                         // lighten
    case 30: r = b - t + 0.5; break;                                   // grain extract
    case 21: case 31: r = b + t - 0.5; break;                          // texture, grain merge
    default: r = t; break;  // srccopy, srcblend, alpha: the element's picture as it is
  }
  return clamp(r, 0, 1) * 255;
}

// Displacement maps: where each pixel of the result is read from.
VImage displace(const VImage& in, double a0, double a1, int kind, int seed) {
  VImage xy = coordinates(in);
  VImage x = xy.extract_band(0), y = xy.extract_band(1);
  double cx = (in.width() - 1) / 2.0, cy = (in.height() - 1) / 2.0;
  VImage sx = x, sy = y;
  switch (kind) {
    case 0:  // ribbon
      sx = x + (y * (360 / a1)).sin() * a0;
      break;
    case 1:  // wave
      sx = x + (y * (360 / a1)).sin() * a0;
      sy = y + (x * (360 / a1)).sin() * a0;
      break;
    case 2: {  // ripple
      VImage dx = x - cx, dy = y - cy;
      VImage r = (dx * dx + dy * dy).math2_const(VIPS_OPERATION_MATH2_POW, {0.5}) + 1e-3;
      VImage d = (r * (360 / a1)).sin() * a0 / r;
      sx = x + dx * d;
      sy = y + dy * d;
      break;
    }
    case 3: {  // whirl and pinch
      double radius = std::max(1.0, std::min(cx, cy));
      VImage dx = x - cx, dy = y - cy;
      VImage rn = (dx * dx + dy * dy).math2_const(VIPS_OPERATION_MATH2_POW, {0.5}) / radius;
      VImage inside = rn < 1;
      VImage factor = ((clamp(rn, 0, 1) * 90).sin() + 1e-3).math2_const(VIPS_OPERATION_MATH2_POW, {-a1});
      factor = clamp(factor, 0, 4);
      VImage fall = 1 - clamp(rn, 0, 1);
      VImage angle = fall * fall * a0;
      VImage c = angle.cos(), s = angle.sin();
      sx = inside.ifthenelse(cx + (dx * c - dy * s) * factor, x);
      sy = inside.ifthenelse(cy + (dx * s + dy * c) * factor, y);
      break;
    }
    case 4: {  // shift: bands of 8 rows, each moved by its own amount
      VImage band = (y / 8).floor();
      sx = x + (band * 137.5).sin() * a0;
      break;
    }
    default:  // splash: scattered
      sx = x + noise(in, a0 / 2, seed);
      sy = y + noise(in, a0 / 2, seed + 1);
      break;
  }
  return sample(in, sx, sy);
}

// The text of a text action as valid UTF-8 (text stored in the GB charset is converted, anything
// else unreadable replaced).
std::string text_utf8(const std::string& raw, int charset) {
  if (g_utf8_validate(raw.data(), gssize(raw.size()), nullptr)) return raw;
  gchar* converted = nullptr;
  if (charset == 134)
    converted = g_convert(raw.data(), gssize(raw.size()), "UTF-8", "GB18030", nullptr, nullptr, nullptr);
  if (!converted) converted = g_utf8_make_valid(raw.data(), gssize(raw.size()));
  std::string utf8 = converted;
  g_free(converted);
  return utf8;
}

// UTF-8 text cut to at most `max_bytes`, at a character's start.
std::string cut_text(std::string utf8, size_t max_bytes) {
  if (utf8.size() > max_bytes) {
    size_t cut = max_bytes;
    while (cut > 0 && (uint8_t(utf8[cut]) & 0xC0) == 0x80) --cut;
    utf8.resize(cut);
  }
  return utf8;
}

// A one-band mask of the text, 0 to 255, turned by `angle` degrees. Throws the library's error
// when the letters cannot be laid out (a surface beyond what the text library allows) or would
// make a picture of more than `max_pixels`.
VImage text_mask(const std::string& utf8, const std::string& font, int wrap_width, double angle,
                 int64_t max_pixels) {
  gchar* escaped = g_markup_escape_text(utf8.data(), gssize(utf8.size()));
  std::string markup = escaped;
  g_free(escaped);
  VImage mask = VImage::text(markup.c_str(), VImage::option()
                                                 ->set("font", font.c_str())
                                                 ->set("width", std::max(1, wrap_width))
                                                 ->set("dpi", 72));
  // Turned, the letters' box grows by up to twice its area.
  if (int64_t(mask.width()) * mask.height() * (angle != 0 ? 2 : 1) > max_pixels) {
    vips_error("vmx_text", "%s", "the letters would make too large a picture");
    throw vips::VError();
  }
  mask = as_float(mask);
  if (angle != 0) mask = mask.similarity(VImage::option()->set("angle", -angle));
  return mask;
}

// The text's mask, or nothing when it draws nothing. A text too large to lay out is cut in half
// until it can be (`note` says so), down to nothing.
std::optional<VImage> fitted_text_mask(std::string utf8, const std::string& font, int wrap_width,
                                       double angle, int64_t max_pixels, std::string& note) {
  const size_t asked = utf8.size();
  while (!utf8.empty()) {
    try {
      VImage mask = text_mask(utf8, font, wrap_width, angle, max_pixels);
      if (utf8.size() < asked)
        note = "the text is too large to lay out; only its first " + std::to_string(utf8.size()) +
               " of " + std::to_string(asked) + " bytes are drawn";
      return mask;
    } catch (const vips::VError&) {
      vips_error_clear();
    }
    utf8 = cut_text(std::move(utf8), utf8.size() / 2);
  }
  if (asked > 0) note = "the text is too large to lay out; not drawn";
  return std::nullopt;
}

// A stored number as a whole number within lo..hi (lo for one that is not a number).
int whole(double v, int lo, int hi) { return std::isnan(v) ? lo : int(std::clamp(v, double(lo), double(hi))); }

VImage draw_text(const VImage& in, const OpInput& input, std::string& note) {
  const DesignAction& a = input.action;
  const int w = in.width(), h = in.height();
  // Kept to where the box can still touch the rectangle, so that no sum below overflows.
  constexpr int kFar = 1 << 24;
  const double k = input.scale;
  int left = whole(a.number("left") * k, -kFar, kFar), top = whole(a.number("top") * k, -kFar, kFar);
  int box_w = whole(a.number("width") * k, -kFar, kFar), box_h = whole(a.number("height") * k, -kFar, kFar);
  if (box_w <= 0) box_w = w - left;
  if (box_h <= 0) box_h = h - top;
  box_w = std::clamp(box_w, 1, w);
  box_h = std::clamp(box_h, 1, h);
  // The part of the rectangle under the box (x0, y0 up to x1, y1); empty when they do not meet.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  auto meets = [&] {
    x0 = std::max(left, 0), y0 = std::max(top, 0);
    x1 = std::min(left + box_w, w), y1 = std::min(top + box_h, h);
    return x0 < x1 && y0 < y1;
  };
  // Before the text is laid out, which costs more than anything else here.
  if (!meets()) return in;
  const ParamValue* font_value = a.find("font_name");
  std::string font = font_value && !font_value->text.empty() ? font_value->text : "Sans";
  int style = whole(a.number("font_style"), 0, 3);
  if (style & 1) font += " Bold";
  if (style & 2) font += " Italic";
  int size = whole(a.number("font_size") * k, 1, 256);
  font += " " + std::to_string(size);

  const ParamValue* context = a.find("context");
  // No more text than could cover the box: what would not fit is never drawn, nor paid for.
  size_t fits = size_t(std::max<int64_t>(16, 4 * int64_t(box_w) * box_h / (int64_t(size) * size)));
  std::string words = cut_text(text_utf8(context ? context->text : std::string(), whole(a.number("charset"), 0, 255)),
                               std::min(input.limits.max_text, fits));
  double angle = a.number("angle");
  if (!std::isfinite(angle)) angle = 0;
  std::optional<VImage> mask =
      fitted_text_mask(std::move(words), font, box_w, std::fmod(angle, 360.0), input.limits.max_picture_pixels, note);
  // The back brush fills the box when it has a colour that shows; without it only the letters'
  // own extent changes anything, and only that is worked on.
  std::array<double, 4> back = colour_numbers(a, "back_brush/color1", {0, 0, 0, 0});
  if (back[0] <= 0) {
    if (!mask) return in;
    box_w = std::min(box_w, mask->width());
    box_h = std::min(box_h, mask->height());
  }

  // Nothing is drawn outside the box: only the part of the rectangle under it is worked on.
  if (!meets()) return in;
  const int part_w = x1 - x0, part_h = y1 - y0;
  auto place = [&](const VImage& box) {
    return box.embed(0, 0, box_w, box_h, VImage::option()->set("extend", VIPS_EXTEND_BLACK))
        .embed(left - x0, top - y0, part_w, part_h, VImage::option()->set("extend", VIPS_EXTEND_BLACK));
  };
  VImage part = in.extract_area(x0, y0, part_w, part_h);

  VImage colour = rgb(part), coverage = alpha(part);
  if (back[0] > 0) {
    VImage opacity = as_float(place(VImage::black(box_w, box_h) + 255)) / 255 * (back[0] / 255);
    VImage fill = colour.new_from_image({back[1], back[2], back[3]});
    colour = colour * (1 - opacity) + fill * opacity;
    coverage = larger(coverage, opacity * 255);
  }
  if (mask) {
    std::array<double, 4> front = colour_numbers(a, "front_brush/color1", {255, 0, 0, 0});
    VImage opacity = place(*mask) / 255 * (front[0] / 255);
    colour = colour * (1 - opacity) + colour.new_from_image({front[1], front[2], front[3]}) * opacity;
    coverage = larger(coverage, opacity * 255);
  }
  VImage drawn = colour.bandjoin(coverage);
  return part_w == w && part_h == h ? drawn : in.insert(drawn, x0, y0);
}

VImage round_corners(const VImage& in, double radius) {
  double r = std::min(radius, std::min(in.width(), in.height()) / 2.0);
  if (r < 0.5) return in;
  return run_pass(in, std::make_unique<RoundAlpha>(r, in.width(), in.height()));
}

// A Gaussian blur whose cost does not grow with sigma: a wide one is done on the picture shrunk
// by a whole factor, leaving sigma 4 to 8, and scaled back, which at that width nothing shows.
VImage blur(const VImage& x, double sigma, VipsPrecision precision = VIPS_PRECISION_FLOAT) {
  const int factor = int(sigma / 4);
  const int w = x.width(), h = x.height();
  if (sigma <= 8 || w / factor < 8 || h / factor < 8)
    return x.gaussblur(sigma, VImage::option()->set("precision", precision));
  VImage small = x.resize(1.0 / factor, VImage::option()->set("kernel", VIPS_KERNEL_LINEAR));
  small = small.gaussblur(sigma / factor, VImage::option()->set("precision", precision));
  VImage back = small.resize(double(w) / small.width(),
                             VImage::option()
                                 ->set("vscale", double(h) / small.height())
                                 ->set("kernel", VIPS_KERNEL_LINEAR));
  return back.embed(0, 0, w, h, VImage::option()->set("extend", VIPS_EXTEND_COPY));
}

// What every operation may read: its picture, the rule's arguments and the record, and where it
// tells why it cannot draw or that it drew otherwise than asked (see apply_op).
struct OpContext {
  const VImage& in;
  const OpInput& input;
  const std::array<double, 4>& a;  // input.args
  int w, h;                        // the picture's size
  int seed;                        // the action's id: the same record draws the same noise
  const VImage& colour;            // the picture's colour bands
  std::string& why;
  std::string& note;
};

std::optional<VImage> op_outline(const OpContext&) { return std::nullopt; }

std::optional<VImage> op_add_rgb(const OpContext& c) {
  const auto& a = c.a;
  return with_rgb(c.in, c.colour.linear({1, 1, 1}, {a[0] + a[3], a[1] + a[3], a[2] + a[3]}));
}

std::optional<VImage> op_hsv(const OpContext& c) { return hsv(c.in, c.a[0], c.a[1], c.a[2]); }

std::optional<VImage> op_levels(const OpContext& c) {
  const auto& a = c.a;
  int bits = int(a[3]);
  if (bits == 0 || (bits & 16)) bits |= 7;
  std::vector<VImage> bands;
  for (int i = 0; i < 4; ++i) {
    VImage band = c.in.extract_band(i);
    bands.push_back(bits & (1 << i) ? levels_band(band, a[0], a[1], a[2]) : band);
  }
  return VImage::bandjoin(bands);
}

std::optional<VImage> op_balance(const OpContext& c) {
  const auto& a = c.a;
  double keep = a[3] != 0 ? (a[0] + a[1] + a[2]) / 3 : 0;
  return with_rgb(c.in, c.colour.linear({1, 1, 1}, {a[0] - keep, a[1] - keep, a[2] - keep}));
}

std::optional<VImage> op_gamma(const OpContext& c) {
  const auto& a = c.a;
  double contrast = 1 + a[1] / 100;
  VImage out = c.colour.linear(contrast, a[0] * contrast + 128 * (1 - contrast));
  if (a[2] > 0) out = (out > a[2]).ifthenelse(255 - out, out);
  if (a[3] != 1)
    out = clamp(out / 255, 0, 1).math2_const(VIPS_OPERATION_MATH2_POW, {1 / a[3]}) * 255;
  return with_rgb(c.in, out);
}

std::optional<VImage> op_stretch(const OpContext& c) { return stretch(c.in, c.a[0]); }

std::optional<VImage> op_threshold(const OpContext& c) {
  return with_rgb(c.in, three((luminance(c.colour) > c.a[0]).ifthenelse(255.0, 0.0)));
}

std::optional<VImage> op_mix_pixel(const OpContext& c) {
  std::array<double, 4> k = colour_numbers(c.input.action, "rgb", {255, 0, 0, 0});
  return with_rgb(c.in,
                  blend_over(c.colour, c.colour.new_from_image({k[1], k[2], k[3]}), k[0] / 255));
}

std::optional<VImage> op_mix_layer(const OpContext& c) {
  VImage below = rgb(c.input.beneath);
  return with_rgb(c.in, blend_over(below, mix_layer(below, c.colour, int(c.a[0])), c.a[1] / 255));
}

std::optional<VImage> op_rotate(const OpContext& c) {
  if (std::fmod(c.a[0], 360.0) == 0) return c.in;
  VImage turned = c.in.similarity(VImage::option()->set("angle", c.a[0]));
  return centre(turned, c.w, c.h);
}

std::optional<VImage> op_convolve(const OpContext& c) {
  const auto& a = c.a;
  const ParamValue* kernel = c.input.action.find("kernel");
  int size = int(c.input.action.number("KSize"));
  size_t cells = size_t(size > 0 ? size : 0) * size_t(size > 0 ? size : 0);
  if (size < 1 || size > 15 || !kernel || kernel->numbers.size() < cells) {
    c.why = "its kernel is not " + std::to_string(size) + " x " + std::to_string(size) +
            " or is larger than 15 x 15";
    return std::nullopt;
  }
  std::vector<double> values;
  double sum = 0;
  for (size_t i = 0; i < cells; ++i) {
    double v = kernel->numbers[i] ? *kernel->numbers[i] : 0;
    values.push_back(v);
    sum += v;
  }
  VImage matrix = VImage::new_matrix(size, size, values.data(), int(values.size()));
  double divisor = a[0] != 0 ? a[0] : (sum != 0 ? sum : 1);
  VImage out = c.colour.conv(matrix, VImage::option()->set("precision", VIPS_PRECISION_FLOAT));
  return with_rgb(c.in, out / divisor + a[1]);
}

std::optional<VImage> op_jitter(const OpContext& c) {
  return c.a[0] < 0.5 ? c.in : displace(c.in, c.a[0], 0, 5, c.seed);
}

std::optional<VImage> op_noise(const OpContext& c) {
  const auto& a = c.a;
  if (a[0] <= 0) return c.in;
  VImage n = noise(c.in, a[0] / 2, c.seed);
  VImage grain = a[1] != 0 ? VImage::bandjoin({n, noise(c.in, a[0] / 2, c.seed + 1),
                                               noise(c.in, a[0] / 2, c.seed + 2)})
                           : three(n);
  return with_rgb(c.in, c.colour + grain);
}

std::optional<VImage> op_median(const OpContext& c) {
  int k = int(c.a[0]) | 1;
  return k <= 1 ? c.in : with_rgb(c.in, rank8(c.colour, k, kMedian));
}

std::optional<VImage> op_blur(const OpContext& c) {
  // On 8 bits the library's integer blur is several times faster and within a unit.
  return c.a[0] < 0.2 ? c.in
                      : blur(c.in, c.a[0],
                             c.in.format() == VIPS_FORMAT_UCHAR ? VIPS_PRECISION_INTEGER
                                                                : VIPS_PRECISION_FLOAT);
}

std::optional<VImage> op_selective_blur(const OpContext& c) {
  if (c.a[0] < 0.2) return c.in;
  VImage blurred = blur(c.colour, c.a[0]);
  VImage change = (blurred - c.colour).abs().bandmean();
  return with_rgb(c.in, (change <= c.a[1]).ifthenelse(blurred, c.colour));
}

std::optional<VImage> op_edge(const OpContext& c) {
  VImage lum = luminance(c.colour);
  double sigma = (c.a[0] - 1) * c.input.scale;
  if (sigma > 0.2) lum = blur(lum, sigma, VIPS_PRECISION_INTEGER);
  return with_rgb(c.in, three(as_float(lum.cast(VIPS_FORMAT_UCHAR).sobel())));
}

std::optional<VImage> op_rank(const OpContext& c) {
  int k = int(c.a[0]);
  return k <= 1 ? c.in : with_rgb(c.in, rank8(c.colour, k, c.a[1] != 0 ? kMost : kLeast));
}

std::optional<VImage> op_flip(const OpContext& c) {
  return c.in.flip(c.a[0] == 0 ? VIPS_DIRECTION_VERTICAL : VIPS_DIRECTION_HORIZONTAL);
}

std::optional<VImage> op_quarter(const OpContext& c) {
  VImage turned = c.in.rot(c.a[0] == 1 ? VIPS_ANGLE_D90 : VIPS_ANGLE_D270);
  VImage stretched = turned.resize(double(c.w) / turned.width(),
                                   VImage::option()->set("vscale", double(c.h) / turned.height()));
  return fit(stretched, c.w, c.h);
}

std::optional<VImage> op_auto_contrast(const OpContext& c) { return stretch(c.in, 0.5); }

std::optional<VImage> op_enhance(const OpContext& c) {
  return with_rgb(c.in, saturate(c.colour, 4.0 / 3));
}

std::optional<VImage> op_negative(const OpContext& c) {
  return with_rgb(c.in, c.colour.linear(-1, 255));
}

std::optional<VImage> op_gray(const OpContext& c) {
  return with_rgb(c.in, three(luminance(c.colour)));
}

std::optional<VImage> op_white_balance(const OpContext& c) {
  // One pass for the three means (row 0 of the statistics is all bands, then one per band).
  VImage stats = c.colour.stats();
  std::array<double, 3> mean{};
  for (int i = 0; i < 3; ++i) mean[i] = stats.getpoint(4, i + 1)[0];
  double gray = (mean[0] + mean[1] + mean[2]) / 3;
  std::vector<double> gain;
  for (double m : mean) gain.push_back(m > 0.5 ? gray / m : 1);
  return with_rgb(c.in, c.colour.linear(gain, {0, 0, 0}));
}

std::optional<VImage> op_lomo(const OpContext& c) {
  const int w = c.w, h = c.h;
  VImage vivid = saturate(c.colour, 1.3).linear(1.2, 128 * (1 - 1.2));
  VImage xy = coordinates(c.in);
  VImage dx = (xy.extract_band(0) - (w - 1) / 2.0) / std::max(1.0, w / 2.0);
  VImage dy = (xy.extract_band(1) - (h - 1) / 2.0) / std::max(1.0, h / 2.0);
  VImage shade = 1 - (dx * dx + dy * dy) * 0.3;
  return with_rgb(c.in, vivid * shade);
}

std::optional<VImage> op_sketch(const OpContext& c) {
  VImage gray = luminance(c.colour);
  VImage soft = blur(gray.linear(-1, 255), 3 * c.input.scale + std::min(c.w, c.h) / 200.0,
                     VIPS_PRECISION_INTEGER);
  VImage dodged = gray * 255 / larger(255 - soft, soft * 0 + 1);
  return with_rgb(c.in, three(dodged));
}

std::optional<VImage> op_posterize(const OpContext& c) {
  double step = 255 / (c.a[0] - 1);
  return with_rgb(c.in, (c.colour / step).rint() * step);
}

std::optional<VImage> op_displace(const OpContext& c) {
  return displace(c.in, c.a[0], c.a[1], int(c.a[2]), c.seed);
}

std::optional<VImage> op_mosaic(const OpContext& c) {
  int block = std::min({int(c.a[0]), c.w, c.h});
  if (block <= 1) return c.in;
  VImage small = c.in.shrink(block, block);
  return fit(small.zoom(block, block), c.w, c.h);
}

std::optional<VImage> op_oil_paint(const OpContext& c) {
  int k = 2 * int(c.a[0]) + 1;
  VImage smooth = rank8(c.colour, k, kMedian);
  double step = 255.0 / 11;
  return with_rgb(c.in, (smooth / step).rint() * step * 0.5 + smooth * 0.5);
}

std::optional<VImage> op_grid(const OpContext& c) {
  const auto& a = c.a;
  VImage xy = coordinates(c.in);
  double size = a[1];
  VImage gx = xy.extract_band(0).remainder_const({size}),
         gy = xy.extract_band(1).remainder_const({size});
  VImage lit = (gx < 1) | (gy < 1);
  VImage shaded = (gx >= size - 1) | (gy >= size - 1);
  VImage shift = lit.ifthenelse(2 * a[0], shaded.ifthenelse(-2 * a[0], 0.0));
  return with_rgb(c.in, c.colour + three(shift));
}

std::optional<VImage> op_emboss(const OpContext& c) {
  static constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
  static constexpr int kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  int d = std::clamp(int(c.a[0]), 0, 7);
  std::vector<double> cells(9, 0);
  cells[size_t(4 + kDy[d] * 3 + kDx[d])] = 1;
  cells[size_t(4 - kDy[d] * 3 - kDx[d])] = -1;
  VImage matrix = VImage::new_matrix(3, 3, cells.data(), 9);
  VImage relief =
      luminance(c.colour).conv(matrix, VImage::option()->set("precision", VIPS_PRECISION_FLOAT));
  return with_rgb(c.in, three(relief * 2 + 128));
}

std::optional<VImage> op_scanlines(const OpContext& c) {
  VImage xy = coordinates(c.in);
  VImage rows = xy.extract_band(1).remainder_const({2}) >= 1;
  VImage cols = xy.extract_band(0).remainder_const({2}) >= 1;
  int kind = int(c.a[0]);
  VImage lines = kind == 2 ? cols : kind == 3 ? (rows | cols) : rows;
  return with_rgb(c.in, lines.ifthenelse(c.colour * 0.6, c.colour));
}

std::optional<VImage> op_blinds(const OpContext& c) {
  const auto& a = c.a;
  std::array<double, 4> k = colour_numbers(c.input.action, "color", {255, 0, 0, 0});
  VImage xy = coordinates(c.in);
  VImage along = xy.extract_band(a[0] != 0 ? 0 : 1);
  VImage slat = along.remainder_const({2 * a[1]}) < a[1];
  VImage blended = blend_over(c.colour, c.colour.new_from_image({k[1], k[2], k[3]}), k[0] / 255);
  return with_rgb(c.in, slat.ifthenelse(blended, c.colour));
}

std::optional<VImage> op_zoom_blur(const OpContext& c) {
  if (c.a[0] <= 0) return c.in;
  VImage sum = c.in;
  const int copies = 6;
  for (int i = 1; i < copies; ++i) {
    double s = 1 + c.a[0] / 100 * i / (copies - 1);
    sum = sum + centre(c.in.resize(s), c.w, c.h);
  }
  return with_rgb(c.in, rgb(sum / copies));
}

std::optional<VImage> op_radial_blur(const OpContext& c) {
  if (c.a[0] <= 0) return c.in;
  VImage sum = c.in * 0;
  const int copies = 7;
  for (int i = 0; i < copies; ++i) {
    double angle = c.a[0] * (double(i) / (copies - 1) - 0.5);
    sum = sum + centre(c.in.similarity(VImage::option()->set("angle", angle)), c.w, c.h);
  }
  // Where turned copies left their corners clear, the original shows.
  VImage got = alpha(sum) / 255;
  VImage mean = rgb(sum) / larger(got, got * 0 + 1e-3);
  return with_rgb(c.in, (got > 0.01).ifthenelse(mean, c.colour));
}

std::optional<VImage> op_text(const OpContext& c) { return draw_text(c.in, c.input, c.note); }

std::optional<VImage> op_round(const OpContext& c) { return round_corners(c.in, c.a[0]); }

std::optional<VImage> op_shadow(const OpContext& c) {
  const auto& a = c.a;
  const int w = c.w, h = c.h;
  // The lit part: the rectangle shrunk by the shadow's size, moved by its offset. Moved off
  // the rectangle altogether, none of it is lit and the shadow covers it all.
  int size = int(a[0]);
  const int lit_w = std::max(1, w - 2 * size), lit_h = std::max(1, h - 2 * size);
  const int x = size + int(a[2]), y = size + int(a[3]);
  VImage lit;
  if (x >= w || y >= h || x + lit_w <= 0 || y + lit_h <= 0) {
    c.note = "its offset moves the lit part off the rectangle; drawn all in shadow";
    lit = VImage::black(w, h);
  } else {
    lit = (VImage::black(lit_w, lit_h) + 255)
              .embed(x, y, w, h, VImage::option()->set("extend", VIPS_EXTEND_BLACK));
  }
  if (size > 0) lit = blur(lit, size / 2.0 + 0.5, VIPS_PRECISION_INTEGER);
  VImage dark = (1 - as_float(lit) / 255) * (a[1] / 100);
  return with_rgb(c.in, c.colour * (1 - dark));
}

std::optional<VImage> op_fill(const OpContext& c) {
  const DesignAction& action = c.input.action;
  double blue = action.number("blue"), green = action.number("green");
  double red = action.number("red"), opacity = action.number("alpha") / 255;
  return with_rgb(c.in, blend_over(c.colour, c.colour.new_from_image({red, green, blue}), opacity));
}

// The operations, one row per Op in the enumeration's order, so that apply_op finds an
// operation's function by indexing: a new operation (a newly previewed action) is one
// enumerator, one row here and its function, and a row missing or out of place fails to compile.
struct OpRow {
  Op op;
  std::optional<VImage> (*draw)(const OpContext&);
};
constexpr OpRow kOps[] = {
    {Op::kOutline, op_outline},
    {Op::kAddRgb, op_add_rgb},
    {Op::kHsv, op_hsv},
    {Op::kLevels, op_levels},
    {Op::kBalance, op_balance},
    {Op::kGamma, op_gamma},
    {Op::kStretch, op_stretch},
    {Op::kThreshold, op_threshold},
    {Op::kMixPixel, op_mix_pixel},
    {Op::kMixLayer, op_mix_layer},
    {Op::kRotate, op_rotate},
    {Op::kConvolve, op_convolve},
    {Op::kJitter, op_jitter},
    {Op::kNoise, op_noise},
    {Op::kMedian, op_median},
    {Op::kBlur, op_blur},
    {Op::kSelectiveBlur, op_selective_blur},
    {Op::kEdge, op_edge},
    {Op::kRank, op_rank},
    {Op::kFlip, op_flip},
    {Op::kQuarter, op_quarter},
    {Op::kAutoContrast, op_auto_contrast},
    {Op::kEnhance, op_enhance},
    {Op::kNegative, op_negative},
    {Op::kGray, op_gray},
    {Op::kWhiteBalance, op_white_balance},
    {Op::kLomo, op_lomo},
    {Op::kSketch, op_sketch},
    {Op::kPosterize, op_posterize},
    {Op::kDisplace, op_displace},
    {Op::kMosaic, op_mosaic},
    {Op::kOilPaint, op_oil_paint},
    {Op::kGrid, op_grid},
    {Op::kEmboss, op_emboss},
    {Op::kScanlines, op_scanlines},
    {Op::kBlinds, op_blinds},
    {Op::kZoomBlur, op_zoom_blur},
    {Op::kRadialBlur, op_radial_blur},
    {Op::kText, op_text},
    {Op::kRound, op_round},
    {Op::kShadow, op_shadow},
    {Op::kFill, op_fill},
};

constexpr bool every_op_in_its_row() {
  if (std::size(kOps) != size_t(Op::kCount)) return false;
  for (size_t i = 0; i < std::size(kOps); ++i)
    if (kOps[i].op != Op(i) || !kOps[i].draw) return false;
  return true;
}
static_assert(every_op_in_its_row(), "kOps needs one row per Op, in the enumeration's order");

}  // namespace

std::optional<VImage> apply_op(Op op, const VImage& in, const OpInput& input, std::string& why,
                               std::string& note) {
  if (size_t(op) >= std::size(kOps)) return in;
  VImage colour = rgb(in);
  const OpContext context{.in = in,
                          .input = input,
                          .a = input.args,
                          .w = in.width(),
                          .h = in.height(),
                          .seed = input.action.id,
                          .colour = colour,
                          .why = why,
                          .note = note};
  return kOps[size_t(op)].draw(context);
}

bool per_value(Op op) {
  switch (op) {
    case Op::kAddRgb: case Op::kLevels: case Op::kBalance: case Op::kGamma: case Op::kMixPixel:
    case Op::kNegative: case Op::kPosterize: case Op::kFill:
      return true;
    default:
      return false;
  }
}

int64_t passes(Op op, const std::array<double, 4>& a) {
  switch (op) {
    case Op::kOutline:
      return 2;
    case Op::kBlur: case Op::kSelectiveBlur: case Op::kEdge: case Op::kSketch:
      return 6;  // a blur: two convolutions, or a shrink, a small blur and an enlargement
    case Op::kMedian: case Op::kRank: case Op::kOilPaint:
      // The library's rank filter keeps a histogram per window, updated along each row.
      return 2 + int64_t(std::clamp(op == Op::kOilPaint ? 2 * a[0] + 1 : a[0], 0.0, 64.0)) / 2;
    case Op::kConvolve:
      return 2 + 225 / 16;  // a kernel of up to 15 x 15
    case Op::kDisplace: case Op::kLomo:
      return 8;  // coordinates, sines and a sampled read
    case Op::kRotate: case Op::kQuarter: case Op::kText:
      return 4;
    case Op::kZoomBlur:
      return 12;  // six copies, zoomed
    case Op::kRadialBlur:
      return 14;  // seven copies, turned
    default:
      return 2;
  }
}

bool reads_around(Op op, const std::array<double, 4>& a) {
  switch (op) {
    case Op::kRotate: case Op::kQuarter: case Op::kDisplace: case Op::kZoomBlur: case Op::kRadialBlur:
    case Op::kMosaic: case Op::kFlip: case Op::kSketch:
      return true;
    case Op::kBlur: case Op::kSelectiveBlur:
      return a[0] > 8;  // shrunk, blurred and enlarged (see blur)
    case Op::kEdge:
      return a[0] - 1 > 8;
    default:
      return false;
  }
}

bool measures(Op op) { return op == Op::kStretch || op == Op::kAutoContrast || op == Op::kWhiteBalance; }

VImage draw_outline(const VImage& in, const std::string& label) {
  const int w = in.width(), h = in.height();
  const std::vector<double> ink = {255, 0, 255, 255};
  VImage xy = coordinates(in);
  VImage x = xy.extract_band(0), y = xy.extract_band(1);
  VImage border = (x < 2) | (y < 2) | (x >= w - 2) | (y >= h - 2);
  VImage out = border.ifthenelse(ink, in);
  if (w < 16 || h < 16) return out;  // too small for a label: the outline alone
  gchar* escaped = g_markup_escape_text(label.c_str(), -1);
  // One line, cut at the rectangle's edge: the photo inside stays in view.
  VImage words = VImage::text(escaped, VImage::option()->set("font", "Sans 10")->set("dpi", 72));
  g_free(escaped);
  VImage mask = as_float(words).embed(4, 4, w, h, VImage::option()->set("extend", VIPS_EXTEND_BLACK)) / 255;
  // White letters on the outline's colour, legible over any photo.
  VImage backing = (mask.rank(5, 5, 24) > 0).ifthenelse(ink, out);
  return backing * (1 - mask) + mask * 255;
}

}  // namespace vmx::render
