#include "render/render.h"

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "render/budget.h"
#include "render/ops.h"
#include "render/render_rules.h"

namespace vmx::render {
namespace {

using vips::VImage;

// The image library keeps one set of worker threads and caches for the process; it is started
// once, on first use, and never stopped.
void start_library() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("vmx-render") != 0) throw RenderError("the image library cannot start");
    vips_cache_set_max_mem(64 * 1024 * 1024);
    // Photos are told apart by their first bytes and opened by their own loader (photo_loader),
    // and the library's loaders it calls untrusted (vector images, documents, formats of the
    // sciences) are closed as well, all but the one that reads BMP, which the library has no
    // loader of its own for.
    vips_block_untrusted_set(TRUE);
    vips_operation_block_set("VipsForeignLoadMagickBuffer", FALSE);
  });
}

std::string library_error() {
  std::string text = vips_error_buffer();
  vips_error_clear();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

struct Rect {
  int left, top, width, height;
};

// The element's rectangle inside the canvas; empty when nothing of it is inside.
Rect clip(const DesignElement& e, int width, int height) {
  int64_t left = std::max<int64_t>(e.left, 0), top = std::max<int64_t>(e.top, 0);
  int64_t right = std::min<int64_t>(int64_t(e.left) + e.width, width);
  int64_t bottom = std::min<int64_t>(int64_t(e.top) + e.height, height);
  if (right <= left || bottom <= top) return {0, 0, 0, 0};
  return {int(left), int(top), int(right - left), int(bottom - top)};
}

void check_canvas(int w, int h, const Limits& limits) {
  if (w > limits.max_side || h > limits.max_side || int64_t(w) * h > limits.max_pixels)
    throw RenderError("the canvas of " + std::to_string(w) + " x " + std::to_string(h) +
                      " is too large to preview");
}

// Whether the library's error says that memory ran out: its own allocations, a decoder's, or a
// worker thread whose stack could not be mapped.
bool out_of_memory(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* sign : {"out of memory", "insufficient memory", "not enough memory", "cannot allocate",
                           "memoryallocationfailed", "memory allocation failed", "unable to allocate",
                           "failed to allocate", "alloc failed", "error creating thread"})
    if (text.find(sign) != std::string::npos) return true;
  return false;
}

constexpr char kNotAPhoto[] = "the photo is not an image that can be read: not a JPEG, PNG, GIF or BMP";
constexpr char kPhotoMemory[] = "memory ran out while reading the photo";
constexpr char kDrawingMemory[] = "memory ran out while drawing the picture";

// The loader of a photo by its first bytes: what a frame's photo can be (JPEG, PNG, GIF, BMP).
// Nothing for anything else, whatever the library could make of it.
const char* photo_loader(std::span<const uint8_t> b) {
  auto starts = [&](std::string_view magic) {
    return b.size() >= magic.size() && std::memcmp(b.data(), magic.data(), magic.size()) == 0;
  };
  if (starts("\xFF\xD8\xFF")) return "jpegload_buffer";
  if (starts("\x89PNG\r\n\x1A\n")) return "pngload_buffer";
  if (starts("GIF87a") || starts("GIF89a")) return "gifload_buffer";
  // "BM", then the file's header, then the size of the bitmap's header: one of the versions.
  if (starts("BM") && b.size() >= 26) {
    uint32_t info = uint32_t(b[14]) | uint32_t(b[15]) << 8 | uint32_t(b[16]) << 16 | uint32_t(b[17]) << 24;
    for (uint32_t known : {12u, 40u, 52u, 56u, 64u, 108u, 124u})
      if (info == known) return "magickload_buffer";
  }
  return nullptr;
}

// The photo's header, read without decoding its pixels; nothing for no photo.
std::optional<VImage> probe_photo(std::span<const uint8_t> photo, const Limits& limits) {
  if (photo.empty()) return std::nullopt;
  const char* loader = photo_loader(photo);
  if (!loader) throw RenderError(kNotAPhoto);
  VImage probe;
  VipsBlob* blob = vips_blob_new(nullptr, photo.data(), photo.size());
  VipsImage* out = nullptr;
  int failed = vips_call(loader, blob, &out, nullptr);
  vips_area_unref(VIPS_AREA(blob));
  if (failed) {
    std::string detail = library_error();
    throw RenderError(out_of_memory(detail) ? kPhotoMemory : "the photo is not an image that can be read");
  }
  probe = VImage(out);
  if (int64_t(probe.width()) * probe.height() > limits.max_photo_pixels)
    throw RenderError("the photo of " + std::to_string(probe.width()) + " x " +
                      std::to_string(probe.height()) + " pixels is too large to preview");
  return probe;
}

// The canvas's size: the header's, or without one the photo's own, shrunk to fit the limits.
std::pair<int, int> canvas_size(const std::optional<VImage>& probe, const Design& design,
                                const Limits& limits) {
  int w = design.image_width, h = design.image_height;
  if (!probe) {
    w = w > 0 ? w : 640;
    h = h > 0 ? h : 480;
  } else if (w <= 0 || h <= 0) {
    double shrink = std::max({1.0, double(probe->width()) / limits.max_side,
                              double(probe->height()) / limits.max_side,
                              std::sqrt(double(probe->width()) * probe->height() / double(limits.max_pixels))});
    w = std::max(1, int(probe->width() / shrink));
    h = std::max(1, int(probe->height() / shrink));
  }
  check_canvas(w, h, limits);
  return {w, h};
}

// The photo as the picture the elements draw on, `w` x `h` (the canvas, or smaller when the
// output is): covering it, cropped about the centre, sRGB with alpha, 8 bits. Decoded once, and
// no larger than needed: a JPEG drawn smaller is shrunk while it is decoded.
VImage load_photo(std::span<const uint8_t> photo, const std::optional<VImage>& probe, int w, int h,
                  const Budget& budget) {
  if (!probe) {
    return (VImage::black(w, h, VImage::option()->set("bands", 4)) + std::vector<double>{200, 200, 200, 255})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  }
  VImage canvas;
  const bool as_is = probe->width() == w && probe->height() == h;
  VipsBlob* blob = vips_blob_new(nullptr, photo.data(), photo.size());
  try {
    // A photo of the picture's size is taken as it is: a resize to the same size may still move
    // values by one.
    if (as_is)
      canvas = *probe;
    else
      canvas = VImage::thumbnail_buffer(blob, w, VImage::option()
                                                     ->set("height", h)
                                                     ->set("crop", VIPS_INTERESTING_CENTRE));
  } catch (const vips::VError&) {
    vips_area_unref(VIPS_AREA(blob));
    std::string detail = library_error();
    throw RenderError(out_of_memory(detail) ? kPhotoMemory : "the photo is not an image that can be read");
  }
  vips_area_unref(VIPS_AREA(blob));
  canvas = canvas.colourspace(VIPS_INTERPRETATION_sRGB);
  if (!canvas.has_alpha()) canvas = canvas.bandjoin_const({255});
  if (canvas.bands() > 4) canvas = canvas.extract_band(0, VImage::option()->set("n", 4));
  canvas = canvas.cast(VIPS_FORMAT_UCHAR);
  // Elements read their rectangles in any order, and a decoder reads front to back: the picture
  // is decoded once, into memory when small, else into a temporary file the library maps.
  // Opened as it is and large, the photo is read with random access already: the loader decodes
  // it once, into memory or its own temporary file.
  if (as_is && int64_t(w) * h > kInMemoryPixels) return canvas;
  try {
    return budget.keep(canvas);
  } catch (const vips::VError&) {
    if (!budget.stopped().empty()) throw;
    std::string detail = library_error();
    throw RenderError(out_of_memory(detail) ? kPhotoMemory : "the photo is not an image that can be read");
  }
}

double argument(const Arg& arg, const DesignAction& action, double scale) {
  if (!arg.path) return arg.constant;
  double v = action.number(arg.path) * arg.scale;
  if (!std::isfinite(v)) v = arg.min;
  v = std::clamp(v, arg.min, arg.max);
  return arg.length ? v * scale : v;
}

std::string describe(const DesignAction& a) {
  std::string name = a.action ? std::string(a.action->name) : "type " + std::to_string(a.type);
  return name + " (id " + std::to_string(a.id) + ")";
}

class FrameRenderer {
 public:
  // `photo` is the canvas of canvas_w x canvas_h drawn at its own size, which may be smaller.
  FrameRenderer(const Design& design, const VImage& photo, int canvas_w, int canvas_h,
                const Budget& budget, std::vector<std::string>& notes)
      : design_(design),
        photo_(photo),
        canvas_w_(canvas_w),
        canvas_h_(canvas_h),
        scale_x_(double(photo.width()) / canvas_w),
        scale_y_(double(photo.height()) / canvas_h),
        budget_(budget),
        limits_(budget.limits()),
        notes_(notes) {}

  VImage draw(int frame) {
    VImage canvas = photo_;
    for (size_t i = 0; i < design_.elements.size(); ++i) {
      const DesignElement& e = design_.elements[i];
      if (e.frame_index >= 0 && e.frame_index != frame) continue;
      canvas = element(canvas, e, i + 1);
    }
    return canvas;
  }

 private:
  void note(size_t number, const std::string& text) {
    std::string line = "element " + std::to_string(number) + ": " + text;
    if (std::find(notes_.begin(), notes_.end(), line) == notes_.end()) notes_.push_back(line);
  }

  // The canvas's rectangle on the picture: edges rounded to the nearest pixel, never empty.
  Rect on_picture(const Rect& r) const {
    auto span = [](int from, int length, double scale, int size) {
      int a = std::min(int(std::lround(from * scale)), size - 1);
      int b = std::clamp(int(std::lround((int64_t(from) + length) * scale)), a + 1, size);
      return std::pair{a, b - a};
    };
    auto [left, width] = span(r.left, r.width, scale_x_, photo_.width());
    auto [top, height] = span(r.top, r.height, scale_y_, photo_.height());
    return {left, top, width, height};
  }

  VImage element(const VImage& canvas, const DesignElement& e, size_t number) {
    Rect r = clip(e, canvas_w_, canvas_h_);
    if (r.width == 0) {
      note(number, "lies outside the canvas; not drawn");
      return canvas;
    }
    if (canvas.width() != canvas_w_ || canvas.height() != canvas_h_) r = on_picture(r);
    const VImage& source = e.photo_index >= 0 ? photo_ : canvas;
    VImage picture = source.extract_area(r.left, r.top, r.width, r.height);
    VImage beneath = canvas.extract_area(r.left, r.top, r.width, r.height).cast(VIPS_FORMAT_FLOAT);
    std::vector<std::string> outlined;
    bool wide = false;  // an action read around its pixels
    // A run of actions that each map a band's value on its own is drawn as one lookup table: the
    // actions are applied to the table (every value 0 to 255 of each band, in float as they would
    // be on the picture) and the picture, in 8 bits, looks its values up once. On 8-bit values
    // this is what applying them one after the other gives; a float picture is cut to 8 bits
    // first, as the end of the element would cut it.
    std::optional<VImage> table;
    auto apply_table = [&] {
      if (!table) return;
      picture = picture.cast(VIPS_FORMAT_UCHAR).maplut(table->cast(VIPS_FORMAT_UCHAR));
      table.reset();
    };
    size_t first = size_t(std::clamp<int64_t>(e.first_op, 0, int64_t(e.action_ids.size())));
    for (size_t k = first; k < e.action_ids.size(); ++k) {
      const DesignAction* action = design_.find_action(e.action_ids[k]);
      if (!action) {
        note(number, "no action has id " + std::to_string(e.action_ids[k]) + "; skipped");
        continue;
      }
      const RenderRule* rule = action->action ? render_rule_for(action->action->name) : nullptr;
      if (!rule) {
        outlined.push_back(describe(*action));
        note(number, describe(*action) + " is not previewed");
        continue;
      }
      OpInput input{*action, {}, beneath, limits_, std::min(scale_x_, scale_y_)};
      for (size_t j = 0; j < 4; ++j) input.args[j] = argument(rule->args[j], *action, input.scale);
      if (per_value(rule->op)) {
        if (!table) table = VImage::identity(VImage::option()->set("bands", 4)).cast(VIPS_FORMAT_FLOAT);
        std::string why, unused;
        std::optional<VImage> out = apply_op(rule->op, *table, input, why, unused);
        if (out) {
          table = *out;
          continue;
        }
      }
      apply_table();
      // An operation that first measures its picture (levels, means) would compute the actions
      // before it twice, once to measure and once to draw: a small picture is kept as pixels. One
      // that reads around each pixel would compute them again for every place it reads, and any
      // chain is cut before it grows deep enough to overflow a worker thread's stack.
      if (measures(rule->op) && int64_t(picture.width()) * picture.height() <= kInMemoryPixels / 4)
        picture = budget_.keep(picture);
      else
        picture = budget_.bounded(picture, reads_around(rule->op, input.args) ? 2 : -1);
      wide = wide || reads_around(rule->op, input.args);
      std::string why, approximated;
      std::optional<VImage> out = apply_op(rule->op, picture, input, why, approximated);
      if (!approximated.empty()) note(number, describe(*action) + ": " + approximated);
      if (!out) {
        outlined.push_back(std::string(rule->action));
        note(number, describe(*action) + " is not previewed" + (why.empty() ? "" : ": " + why));
        continue;
      }
      picture = *out;
    }
    apply_table();
    if (!outlined.empty()) {
      std::string label;
      for (const std::string& name : outlined) label += (label.empty() ? "" : ", ") + name;
      picture = draw_outline(picture, label + ": not previewed");
    }
    VImage result = canvas.insert(picture.cast(VIPS_FORMAT_UCHAR), r.left, r.top);
    // Small canvases are kept as pixels, so that the elements after read them rather than
    // recompute every element before; large ones stay a pipeline, in bounded memory, until it
    // grows too deep or an element read around its pixels (which an element after reading around
    // its own would compute many times over).
    if (int64_t(canvas.width()) * canvas.height() <= kInMemoryPixels || wide) return budget_.keep(result);
    return budget_.bounded(result);
  }

  const Design& design_;
  const VImage& photo_;
  const int canvas_w_, canvas_h_;
  const double scale_x_, scale_y_;
  const Budget& budget_;
  const Limits& limits_;
  std::vector<std::string>& notes_;
};

// The render's work in pixel passes, estimated from the design before anything is drawn: for every
// frame drawn, each element's pixels as drawn times the passes its actions make (and two to take
// its rectangle and put it back), plus decoding the photo and encoding the output.
double estimate_work(const Design& design, const std::vector<int32_t>& frames, int canvas_w, int canvas_h,
                     int draw_w, int draw_h, int out_w, int out_h) {
  const double sx = double(draw_w) / canvas_w, sy = double(draw_h) / canvas_h;
  const double scale = std::min(sx, sy);
  double work = 2.0 * draw_w * draw_h + 2.0 * out_w * out_h * double(frames.size());
  for (const DesignElement& e : design.elements) {
    const double times = e.frame_index < 0 ? double(frames.size())
                                           : double(std::count(frames.begin(), frames.end(), e.frame_index));
    Rect r = clip(e, canvas_w, canvas_h);
    if (times == 0 || r.width == 0) continue;
    double passes_made = 2;
    size_t first = size_t(std::clamp<int64_t>(e.first_op, 0, int64_t(e.action_ids.size())));
    for (size_t k = first; k < e.action_ids.size(); ++k) {
      const DesignAction* action = design.find_action(e.action_ids[k]);
      const RenderRule* rule = action && action->action ? render_rule_for(action->action->name) : nullptr;
      if (!rule) {
        passes_made += 2;
        continue;
      }
      std::array<double, 4> args{};
      for (size_t j = 0; j < 4; ++j) args[j] = argument(rule->args[j], *action, scale);
      passes_made += double(passes(rule->op, args));
    }
    work += std::max(1.0, r.width * sx) * std::max(1.0, r.height * sy) * passes_made * times;
  }
  return work;
}

VImage fit_scale(const VImage& frame, int width, int height) {
  VImage scaled = frame.resize(double(width) / frame.width(),
                               VImage::option()->set("vscale", double(height) / frame.height()));
  return scaled.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
}

// Four 8-bit bands, as every drawn frame already is; the cast and band fixes only guard that.
std::vector<uint8_t> pixels(VImage image) {
  image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  if (!image.has_alpha()) image = image.bandjoin_const({255});
  if (image.bands() > 4) image = image.extract_band(0, VImage::option()->set("n", 4));
  if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
  // Drawn straight into the bytes returned, as encode() writes its files.
  std::vector<uint8_t> bytes(size_t(image.width()) * size_t(image.height()) * 4);
  image.write(VImage::new_from_memory(bytes.data(), bytes.size(), image.width(), image.height(), 4,
                                      VIPS_FORMAT_UCHAR));
  return bytes;
}

std::vector<uint8_t> encode(const VImage& image, Format format, int png_compression, const Budget& budget) {
  if (format == Format::kRgba) return pixels(budget.guarded(image));
  const char* suffix = format == Format::kPng ? ".png" : format == Format::kWebp ? ".webp" : ".gif";
  // Lossless: a preview shows the rendering, not the encoder's losses.
  png_compression = std::clamp(png_compression, 0, 9);
  vips::VOption* options =
      format == Format::kWebp  ? VImage::option()->set("lossless", true)
      : format == Format::kPng ? VImage::option()->set("compression", png_compression)
                               : nullptr;
  // Written straight into the bytes returned, not into the library's buffer and then copied: a
  // large picture would otherwise be held twice. A stored PNG's size is known nearly exactly
  // (each row and a filter byte, and a little framing), so it is reserved at once.
  std::vector<uint8_t> bytes;
  if (format == Format::kPng && png_compression == 0) {
    size_t raw = size_t(image.height()) * (1 + size_t(image.width()) * size_t(image.bands()));
    bytes.reserve(raw + raw / 64 + 65536);
  }
  VipsTargetCustom* custom = vips_target_custom_new();
  g_signal_connect(custom, "write",
                   G_CALLBACK(+[](VipsTargetCustom*, const void* data, gint64 length, gpointer out) -> gint64 {
                     auto* to = static_cast<std::vector<uint8_t>*>(out);
                     const auto* from = static_cast<const uint8_t*>(data);
                     try {
                       to->insert(to->end(), from, from + length);
                     } catch (const std::bad_alloc&) {
                       return -1;
                     }
                     return length;
                   }),
                   &bytes);
  // (The guard's output carries the image's metadata, an animation's pages and delays among it.)
  budget.guarded(image).write_to_target(suffix, vips::VTarget(VIPS_TARGET(custom)), options);
  return bytes;
}

}  // namespace

std::vector<LimitRow> limit_table(const Limits& l) {
  auto n = [](int64_t v) { return std::to_string(v); };
  return {
      {"max_side", n(l.max_side), "pixels on a side of the canvas and of the output"},
      {"max_pixels", n(l.max_pixels), "pixels of the canvas and of one frame of the output"},
      {"max_photo_pixels", n(l.max_photo_pixels), "pixels of the photo"},
      {"max_frames", n(l.max_frames), "frames drawn; those beyond are left out, with a note"},
      {"max_text", n(int64_t(l.max_text)), "bytes of a text action's text; the rest is cut"},
      {"max_work", n(l.max_work),
       "pixel passes of the whole render, estimated before drawing (each element's pixels times "
       "its actions' passes, over the frames); a design beyond it is refused"},
      {"max_picture_pixels", n(l.max_picture_pixels),
       "pixels of any picture made while drawing (a text's letters, a turned copy); a text beyond "
       "it is cut, with a note"},
      {"max_depth", n(l.max_depth), "images chained before the picture so far is computed and kept"},
      {"max_memory", n(l.max_memory >> 20) + " MiB", "pixel memory while drawing; beyond it the render stops"},
      {"max_seconds", n(l.max_seconds) + " s", "processor time spent drawing, over all threads; beyond it the render stops"},
  };
}

std::optional<Format> format_for_path(std::string_view path) {
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string ext(path.substr(dot + 1));
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "png") return Format::kPng;
  if (ext == "webp") return Format::kWebp;
  if (ext == "gif") return Format::kGif;
  return std::nullopt;
}

Rendered render(const Design& design, std::span<const uint8_t> photo, const Options& options,
                Format format) {
  start_library();
  const Limits& limits = options.limits;
  if (!(options.scale > 0 && options.scale <= 8))
    throw RenderError("the scale must be above 0 and at most 8");
  Rendered rendered;
  Budget budget(limits);
  try {
    int32_t frame_count = std::max(1, design.frame_count);
    if (frame_count > limits.max_frames) {
      rendered.notes.push_back("only the first " + std::to_string(limits.max_frames) + " of " +
                               std::to_string(frame_count) + " frames are drawn");
      frame_count = limits.max_frames;
    }
    std::vector<int32_t> wanted;
    if (options.frame) {
      if (*options.frame < 0 || *options.frame >= frame_count)
        throw RenderError("there is no frame " + std::to_string(*options.frame) + "; the design has " +
                          std::to_string(frame_count));
      wanted.push_back(*options.frame);
    } else {
      for (int32_t f = 0; f < frame_count; ++f) wanted.push_back(f);
    }
    if (wanted.size() > 1 && format == Format::kPng)
      throw RenderError("the design has " + std::to_string(wanted.size()) +
                        " frames and a PNG holds one: write .webp or .gif, or choose one with --frame");
    for (size_t i = 0; i < design.elements.size(); ++i)
      if (design.elements[i].frame_index >= frame_count)
        rendered.notes.push_back("element " + std::to_string(i + 1) + ": frame " +
                                 std::to_string(design.elements[i].frame_index) +
                                 " is beyond the frames; not drawn");

    std::optional<VImage> probe = probe_photo(photo, limits);
    auto [canvas_w, canvas_h] = canvas_size(probe, design, limits);
    double scale = options.scale;
    if (options.fit > 0)
      scale = std::min(1.0, double(options.fit) / std::max(canvas_w, canvas_h));
    int out_w = std::max(1, int(std::lround(canvas_w * scale)));
    int out_h = std::max(1, int(std::lround(canvas_h * scale)));
    if (out_w > limits.max_side || out_h > limits.max_side ||
        int64_t(out_w) * out_h * int64_t(wanted.size()) > limits.max_pixels * 4)
      throw RenderError("the output of " + std::to_string(out_w) + " x " + std::to_string(out_h) +
                        " is too large");

    // An output smaller than the canvas is drawn at its own size, every length of the design
    // scaled with it: a thumbnail of a large photo costs what its pixels cost, not the photo's.
    // A larger one is drawn on the canvas and enlarged.
    const bool smaller = out_w < canvas_w && out_h < canvas_h;
    const int draw_w = smaller ? out_w : canvas_w, draw_h = smaller ? out_h : canvas_h;
    double work = estimate_work(design, wanted, canvas_w, canvas_h, draw_w, draw_h, out_w, out_h);
    if (work > double(limits.max_work))
      throw RenderError("drawing the design would take about " + std::to_string(int64_t(work / 1e6)) +
                        " million pixel passes, beyond the limit of " +
                        std::to_string(limits.max_work / 1'000'000) +
                        " million (max_work): fewer or smaller elements, actions or frames");
    VImage base = load_photo(photo, probe, draw_w, draw_h, budget);
    FrameRenderer renderer(design, base, canvas_w, canvas_h, budget, rendered.notes);
    std::vector<VImage> frames;
    for (int32_t f : wanted) {
      VImage frame = renderer.draw(f);
      if (out_w != frame.width() || out_h != frame.height())
        frame = fit_scale(frame, out_w, out_h);
      frames.push_back(frame);
      int32_t delay = 0;
      for (const DesignElement& e : design.elements)
        if (e.frame_index == f) delay = std::max(delay, e.frame_delay);
      rendered.delays.push_back(delay > 0 ? std::min(delay, 60'000) : 100);
    }
    VImage out = frames.size() == 1 ? frames[0] : VImage::arrayjoin(frames, VImage::option()->set("across", 1));
    if (frames.size() > 1) {
      out = out.copy();
      out.set("page-height", frames[0].height());
      out.set("delay", std::vector<int>(rendered.delays.begin(), rendered.delays.end()));
      out.set("loop", 0);
    }
    rendered.bytes = encode(out, format, options.png_compression, budget);
    rendered.width = frames[0].width();
    rendered.height = frames[0].height();
    rendered.frames = int32_t(frames.size());
  } catch (const vips::VError& e) {
    std::string detail = library_error();
    if (std::string why = budget.stopped(); !why.empty()) throw RenderError(why);
    if (out_of_memory(detail) || out_of_memory(e.what())) throw RenderError(kDrawingMemory);
    throw RenderError("the picture cannot be drawn: " + (detail.empty() ? std::string(e.what()) : detail));
  } catch (const std::bad_alloc&) {
    library_error();
    throw RenderError(kDrawingMemory);
  }
  return rendered;
}

}  // namespace vmx::render

#if defined(__SANITIZE_ADDRESS__)
#define VMX_RENDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VMX_RENDER_ASAN 1
#endif
#endif
#ifdef VMX_RENDER_ASAN
// Text goes through Pango and fontconfig, whose font caches live until the process ends and are
// never freed; the leak checker of the sanitizer builds is told so, and nothing else.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpangoft2\nleak:libpango-1.0.so\n";
}
#endif
