// The renderer drawn against small synthetic photos: what each element field means, each family
// and kind of rule against golden images (within a tolerance), every action of the catalogue, and
// the inputs that must end in a clear error or a documented fallback.
#include <gtest/gtest.h>
#include <vips/vips8>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "render/render.h"
#include "render/render_rules.h"

namespace vmx::render {
namespace {

using vips::VImage;

struct Library {
  Library() { VIPS_INIT("render_tests"); }
};

// A 64 x 48 photo: red rising left to right, green top to bottom, blue constant, crossed by
// black lines at x and y = 12, 28, 44, 60 (so that filters have edges to work on).
std::vector<uint8_t> photo_png(int w = 64, int h = 48) {
  static Library library;
  VImage xy = VImage::xyz(w, h);
  VImage red = xy.extract_band(0) * (255.0 / (w - 1));
  VImage green = xy.extract_band(1) * (255.0 / (h - 1));
  VImage lines = (xy.extract_band(0).remainder_const({16}) == 12) | (xy.extract_band(1).remainder_const({16}) == 12);
  VImage image = lines.ifthenelse(0.0, VImage::bandjoin({red, green, red * 0 + 96}).rint())
                     .cast(VIPS_FORMAT_UCHAR);
  void* data = nullptr;
  size_t size = 0;
  image.write_to_buffer(".png", &data, &size);
  std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  g_free(data);
  return bytes;
}

ParamValue number(const char* path, double value) { return ParamValue{path, value, {}, {}}; }
ParamValue text(const char* path, std::string value) { return ParamValue{path, 0, std::move(value), {}}; }
ParamValue numbers(const char* path, std::vector<std::optional<int32_t>> values) {
  return ParamValue{path, 0, {}, std::move(values)};
}

DesignAction action(int32_t id, std::string_view name, std::vector<ParamValue> params = {}) {
  DesignAction a;
  a.id = id;
  a.action = format::find_action(name);
  a.type = a.action ? a.action->type : 0;
  a.params = std::move(params);
  return a;
}

DesignElement element(int left, int top, int width, int height, std::vector<int32_t> ids) {
  DesignElement e;
  e.left = left;
  e.top = top;
  e.width = width;
  e.height = height;
  e.action_ids = std::move(ids);
  return e;
}

Design design_of(std::vector<DesignElement> elements, std::vector<DesignAction> actions) {
  Design d;
  d.image_width = 64;
  d.image_height = 48;
  d.elements = std::move(elements);
  d.actions = std::move(actions);
  return d;
}

VImage decode(const Rendered& r) {
  return VImage::new_from_buffer(r.bytes.data(), r.bytes.size(), "").copy_memory();
}

std::vector<double> pixel(const VImage& image, int x, int y) { return image.getpoint(x, y); }

Rendered draw(const Design& d, Options options = {}, Format format = Format::kPng) {
  return render(d, photo_png(), options, format);
}

TEST(Render, ElementFieldsPickTheirSourceTheirFrameAndTheirFirstAction) {
  // The first element darkens the whole canvas; the second takes its rectangle from the photo
  // again (photo_index 0) and adds 50 to red, skipping its first action (first_op 1); the third
  // takes the picture so far (photo_index -1).
  DesignElement restore = element(0, 0, 16, 16, {2, 3});
  restore.photo_index = 0;
  restore.first_op = 1;
  Design d = design_of({element(0, 0, 64, 48, {1}), restore, element(32, 0, 16, 16, {3})},
                       {action(1, "rgb", {number("red", -100), number("green", -100), number("blue", -50)}),
                        action(2, "negative"), action(3, "rgb", {number("red", 50)})});
  VImage out = decode(draw(d));
  ASSERT_EQ(out.width(), 64);
  ASSERT_EQ(out.bands(), 4);
  // (0, 0) of the photo is 0, 0, 96: from the photo, +50 red, not inverted.
  EXPECT_EQ(pixel(out, 0, 0), (std::vector<double>{50, 0, 96, 255}));
  // (32, 0): red 130 darkened by 100, then +50 by the third element.
  EXPECT_EQ(pixel(out, 32, 0), (std::vector<double>{80, 0, 46, 255}));
  // Outside the later elements only the darkening shows.
  EXPECT_EQ(pixel(out, 63, 47), (std::vector<double>{155, 155, 46, 255}));
}

TEST(Render, FramesAnimateWithTheirDelaysOrOneIsChosen) {
  DesignElement first = element(0, 0, 64, 48, {1});
  first.frame_delay = 250;
  DesignElement second = element(0, 0, 64, 48, {2});
  second.frame_index = 1;
  second.frame_delay = 40;
  DesignElement every = element(0, 0, 8, 8, {3});
  every.frame_index = -1;
  Design d = design_of({first, second, every},
                       {action(1, "negative"), action(2, "gray_scale"),
                        action(3, "fill_color", {number("red", 0), number("green", 0), number("blue", 0)})});
  d.frame_count = 2;

  for (Format format : {Format::kGif, Format::kWebp}) {
    Rendered r = draw(d, {}, format);
    EXPECT_EQ(r.frames, 2);
    EXPECT_EQ(r.delays, (std::vector<int32_t>{250, 40}));
    VImage all = VImage::new_from_buffer(r.bytes.data(), r.bytes.size(), "", VImage::option()->set("n", -1));
    EXPECT_EQ(all.get_int("n-pages"), 2);
  }
  EXPECT_THROW(draw(d), RenderError);  // a PNG holds one frame

  Options second_only;
  second_only.frame = 1;
  VImage out = decode(draw(d, second_only));
  std::vector<double> p = pixel(out, 40, 20);
  EXPECT_EQ(p[0], p[1]);  // gray, not inverted
  EXPECT_EQ(pixel(out, 2, 2), (std::vector<double>{0, 0, 0, 255}));  // the every-frame element
  second_only.frame = 2;
  EXPECT_THROW(draw(d, second_only), RenderError);
}

TEST(Render, ScaleResizesTheOutput) {
  Options half;
  half.scale = 0.5;
  Rendered r = draw(design_of({element(0, 0, 10, 10, {1})}, {action(1, "negative")}), half);
  EXPECT_EQ(r.width, 32);
  EXPECT_EQ(r.height, 24);
  half.scale = 0;
  EXPECT_THROW(draw(design_of({}, {}), half), RenderError);
}

// An output smaller than the canvas is drawn at its own size: rectangles and lengths (here the
// corners' radius) shrink with it, and the picture is the full one made smaller, near enough.
TEST(Render, SmallerOutputIsDrawnAtItsOwnSizeLikeTheFullOneShrunk) {
  Design d = design_of({element(16, 12, 32, 24, {1, 2})},
                       {action(1, "fill_color", {number("red", 0), number("green", 0), number("blue", 0),
                                                 number("alpha", 255)}),
                        action(2, "round", {number("radius", 8)})});
  VImage full = decode(draw(d)).cast(VIPS_FORMAT_FLOAT);
  Options half;
  half.scale = 0.5;
  VImage small = decode(draw(d, half));
  ASSERT_EQ(small.width(), 32);
  ASSERT_EQ(small.height(), 24);
  // The black rectangle from (8, 6) to (23, 17), its corners clear.
  EXPECT_EQ(pixel(small, 12, 9), (std::vector<double>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(small, 8, 10)[0], 0);
  EXPECT_EQ(pixel(small, 23, 10)[0], 0);
  EXPECT_NE(pixel(small, 7, 10)[0] + pixel(small, 7, 10)[1], 0);
  EXPECT_NE(pixel(small, 24, 10)[0] + pixel(small, 24, 10)[1], 0);
  EXPECT_EQ(pixel(small, 8, 6)[3], 0);
  EXPECT_EQ(pixel(small, 23, 17)[3], 0);
  EXPECT_GT(pixel(small, 10, 6)[3], 100);  // a radius of 4 here: 8 unscaled would clear it
  VImage shrunk = full.resize(0.5);
  EXPECT_LE((shrunk - small.cast(VIPS_FORMAT_FLOAT)).abs().avg(), 6);

  Options fit;
  fit.fit = 16;
  Rendered thumb = draw(d, fit);
  EXPECT_EQ(thumb.width, 16);
  EXPECT_EQ(thumb.height, 12);
}

// The 3 x 3 median has its own operation: it must give what the library's rank filter gives,
// edges of the rectangle included.
TEST(Render, MedianOfNineIsTheLibrarysRank) {
  Design d = design_of({element(8, 6, 48, 36, {1})}, {action(1, "median", {number("KSize", 3)})});
  VImage out = decode(draw(d)).extract_area(8, 6, 48, 36).extract_band(0, VImage::option()->set("n", 3));
  std::vector<uint8_t> bytes = photo_png();
  VImage want = VImage::new_from_buffer(bytes.data(), bytes.size(), "").extract_area(8, 6, 48, 36).rank(3, 3, 4);
  EXPECT_EQ((out.cast(VIPS_FORMAT_INT) - want.cast(VIPS_FORMAT_INT)).abs().max(), 0);
}

// Bad input: a clear error, or a fallback that draws and says so.
TEST(Render, BadInputEndsInAnErrorOrANotedFallback) {
  Design plain = design_of({element(0, 0, 8, 8, {1})}, {action(1, "negative")});
  std::vector<uint8_t> not_an_image = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  try {
    render(plain, not_an_image, {}, Format::kPng);
    FAIL() << "rendered a photo that is not an image";
  } catch (const RenderError& e) {
    EXPECT_STREQ(e.what(), "the photo is not an image that can be read: not a JPEG, PNG, GIF or BMP");
  }

  Design huge = plain;
  huge.image_width = 100000;
  huge.image_height = 100000;
  EXPECT_THROW(draw(huge), RenderError);

  // Outside the canvas, a missing action id, a kernel that is not KSize x KSize: drawn without
  // them, each noted.
  Design odd = design_of(
      {element(500, 500, 10, 10, {1}), element(0, 0, 32, 24, {9, 2})},
      {action(1, "negative"),
       action(2, "filter", {number("KSize", 3), numbers("kernel", {1, 1, 1, 1})})});
  Rendered r = draw(odd);
  ASSERT_EQ(r.notes.size(), 3u);
  EXPECT_EQ(r.notes[0], "element 1: lies outside the canvas; not drawn");
  EXPECT_EQ(r.notes[1], "element 2: no action has id 9; skipped");
  EXPECT_NE(r.notes[2].find("filter (id 2) is not previewed: its kernel is not 3 x 3"), std::string::npos);

  // A font that does not exist falls back; a text of 10,000 characters is cut to what fits.
  Design words = design_of(
      {element(0, 0, 64, 48, {1})},
      {action(1, "text", {text("font_name", "No Such Font 12345"), number("font_size", 12),
                          text("context", std::string(10000, 'W')),
                          numbers("front_brush/color1", {255, 255, 255, 255})})});
  VImage out = decode(draw(words));
  EXPECT_EQ(out.width(), 64);
  EXPECT_GT(out.extract_band(0).max(), 250);  // white letters on a photo whose red starts at 0

  // A text box far outside, or of sizes no int holds: nothing drawn, and nothing overflows.
  for (double far : {1e12, -1e12, std::nan("")}) {
    Design lost = design_of(
        {element(0, 0, 64, 48, {1})},
        {action(1, "text", {number("left", far), number("top", -far), number("width", far),
                            number("font_size", far), text("context", "far"),
                            numbers("back_brush/color1", {255, 255, 255, 255})})});
    Rendered r;
    ASSERT_NO_THROW(r = draw(lost)) << far;
    EXPECT_EQ(r.width, 64);
  }
}

// A design whose cost grows with its actions, elements or frames: drawn within the render's means
// (long chains computed and kept as they grow, so no worker thread's stack overflows), or ended
// with an error that names the limit, never a crash.
TEST(Render, CostlyDesignsDrawWithinTheirMeansOrEndInAnError) {
  // One element of `width` x `height` with `count` times the same action.
  auto chain = [](int count, int width, int height, std::string_view name, std::vector<ParamValue> params) {
    std::vector<int32_t> ids(size_t(count), 1);
    return design_of({element(0, 0, width, height, ids)}, {action(1, name, std::move(params))});
  };
  struct Case {
    const char* what;
    Design design;
  };
  std::vector<Case> cases = {
      // Each wide blur shrinks, blurs and enlarges: a few hundred of them chained used to overflow
      // a worker thread's stack.
      {"400 wide blurs", chain(400, 96, 80, "gaussian_blur", {number("radius", 40)})},
      // Each reads its input at displaced places: chained, every one computed all before it again.
      {"200 waves", chain(200, 24, 16, "pcl_wave", {number("amplitude", 200), number("wave_length", 10)})},
      {"20 zoom blurs", chain(20, 24, 16, "pcl_zoom_blur", {number("length", 100)})},
  };
  for (Case& c : cases) {
    c.design.image_width = 96;
    c.design.image_height = 80;
    Rendered r;
    ASSERT_NO_THROW(r = draw(c.design)) << c.what;
    EXPECT_EQ(r.width, 96) << c.what;
    VImage out = decode(r);
    EXPECT_GT(out.extract_band(0).max(), 0) << c.what;  // a picture, not a blank
  }

  auto fails_with = [](const Design& d, const Options& options, const std::string& words) {
    try {
      render(d, photo_png(), options, Format::kPng);
      ADD_FAILURE() << "drawn beyond " << words;
    } catch (const RenderError& e) {
      EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
    }
  };
  // Estimated before drawing: 100 elements of the whole canvas, over the work allowed.
  std::vector<DesignElement> many(100, element(0, 0, 64, 48, {1}));
  Options tight;
  tight.limits.max_work = 1'000'000;
  fails_with(design_of(many, {action(1, "gaussian_blur", {number("radius", 3)})}), tight, "(max_work)");
  // Watched while drawing: the library's memory over what is allowed stops the first tile.
  Options no_memory;
  no_memory.limits.max_memory = 1;
  fails_with(design_of({element(0, 0, 64, 48, {1})}, {action(1, "negative")}), no_memory, "(max_memory)");
}

// A 24-bit BMP of w x h, all one colour, as a photo editor writes it.
std::vector<uint8_t> bmp_photo(int w, int h, uint8_t red, uint8_t green, uint8_t blue) {
  const uint32_t row = (uint32_t(w) * 3 + 3) & ~3u, size = 54 + row * uint32_t(h);
  std::vector<uint8_t> b(size, 0);
  auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, size, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, uint32_t(w), 4);
  put(22, uint32_t(h), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, row * uint32_t(h), 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      size_t at = 54 + size_t(y) * row + size_t(x) * 3;
      b[at] = blue;
      b[at + 1] = green;
      b[at + 2] = red;
    }
  return b;
}

// Photos are what a frame's photo can be, told by their bytes: a BMP is read, an SVG or any other
// image the library could open is refused as not a photo.
TEST(Render, PhotosAreOnlyTheFormatsOfAFramesPhoto) {
  Design plain = design_of({element(0, 0, 8, 8, {1})}, {action(1, "negative")});
  VImage bmp = decode(render(plain, bmp_photo(64, 48, 10, 200, 30), {}, Format::kPng));
  EXPECT_EQ(pixel(bmp, 40, 30), (std::vector<double>{10, 200, 30, 255}));

  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='48'><rect width='64' height='48'/></svg>";
  void* data = nullptr;
  size_t size = 0;
  VImage::black(16, 16).write_to_buffer(".tif", &data, &size);
  std::vector<uint8_t> tiff(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  g_free(data);
  for (const std::vector<uint8_t>& photo : {std::vector<uint8_t>(svg.begin(), svg.end()), tiff}) {
    try {
      render(plain, photo, {}, Format::kPng);
      ADD_FAILURE() << "drew a photo that is not one";
    } catch (const RenderError& e) {
      EXPECT_STREQ(e.what(), "the photo is not an image that can be read: not a JPEG, PNG, GIF or BMP");
    }
  }
}

// A shadow moved off its rectangle, or a text whose letters would make too large a picture: drawn
// as near as can be, with a note, and the rest of the design drawn.
TEST(Render, ShadowsAndTextsBeyondTheirRectangleAreDrawnWithANote) {
  struct Case {
    const char* what;
    DesignAction action;
    int64_t max_picture_pixels;
    std::string note;
  };
  const std::vector<Case> cases = {
      {"shadow", action(1, "shadow", {number("shadow_size", 4), number("power", 50), number("x", 1000),
                                      number("y", -1000)}),
       Limits{}.max_picture_pixels, "element 1: shadow (id 1): its offset moves the lit part off the rectangle; drawn all in shadow"},
      {"text", action(1, "text", {text("font_name", "Sans"), number("font_size", 30), number("angle", 45),
                                  text("context", "a text of some length, turned"),
                                  numbers("front_brush/color1", {255, 255, 255, 255})}),
       6000, "element 1: text (id 1): the text is too large to lay out; only its first"},
  };
  for (const Case& c : cases) {
    Design d = design_of({element(0, 0, 64, 48, {1}), element(0, 0, 8, 8, {2})},
                         {c.action, action(2, "fill_color", {number("red", 0), number("green", 0),
                                                             number("blue", 0), number("alpha", 255)})});
    Options options;
    options.limits.max_picture_pixels = c.max_picture_pixels;
    Rendered r;
    ASSERT_NO_THROW(r = draw(d, options)) << c.what;
    ASSERT_EQ(r.notes.size(), 1u) << c.what;
    EXPECT_EQ(r.notes[0].rfind(c.note, 0), 0u) << r.notes[0];
    VImage out = decode(r);
    EXPECT_EQ(pixel(out, 2, 2), (std::vector<double>{0, 0, 0, 255})) << c.what;  // the element after
    if (std::string(c.what) == "shadow") {
      // All in shadow: half as bright as the photo everywhere.
      std::vector<uint8_t> bytes = photo_png();
      VImage photo = VImage::new_from_buffer(bytes.data(), bytes.size(), "");
      EXPECT_NEAR(pixel(out, 40, 30)[1], pixel(photo, 40, 30)[1] / 2, 1.5);
    }
  }
}

// A run of actions that each map a band's value on their own is drawn as one lookup table; it
// must draw what the same actions draw one element each, in their order (within a few units:
// one element each cuts every step to 8 bits). These actions keep values within 0 to 255, where
// cutting between them changes nothing else.
TEST(Render, RunOfPerValueActionsDrawsAsTheActionsOneByOne) {
  std::vector<DesignAction> actions = {
      action(1, "pcl_posterize", {number("level", 6)}),
      action(2, "negative"),
      action(3, "gamma", {number("gamma", 1.3)}),
      action(4, "color_level", {number("gamma", 0.8), number("low", 20), number("high", 230), number("channel", 15)}),
      action(5, "fill_color", {number("red", 0), number("green", 200), number("blue", 50), number("alpha", 60)}),
      action(6, "negative"),
  };
  std::vector<int32_t> ids;
  std::vector<DesignElement> one_each;
  for (const DesignAction& a : actions) {
    ids.push_back(a.id);
    one_each.push_back(element(4, 4, 56, 40, {a.id}));
  }
  VImage together = decode(draw(design_of({element(4, 4, 56, 40, ids)}, actions))).cast(VIPS_FORMAT_FLOAT);
  VImage apart = decode(draw(design_of(one_each, actions))).cast(VIPS_FORMAT_FLOAT);
  VImage diff = (together - apart).abs();
  EXPECT_LE(diff.avg(), 1.5);
  EXPECT_LE(diff.max(), 4);
  // Not a picture left as it was: the actions did apply.
  EXPECT_GT((together - decode(draw(design_of({}, {}))).cast(VIPS_FORMAT_FLOAT)).abs().avg(), 8);
}

// Hue, saturation and value on colours whose answers are known.
TEST(Render, HsvTurnsHueAndScalesSaturationAndValue) {
  struct Case {
    double hue, sat, val;
    std::vector<double> want;
  };
  const std::vector<Case> cases = {
      {120, 0, 0, {0, 255, 0, 255}},     // red a third of a turn on: green
      {-120, 0, 0, {0, 0, 255, 255}},    // and back: blue
      {0, -100, 0, {255, 255, 255, 255}},  // no saturation: gray at the same value
      {0, 0, -50, {128, 0, 0, 255}},     // half the value
      {0, -50, 0, {255, 128, 128, 255}},   // half the saturation
  };
  for (const Case& c : cases) {
    std::vector<DesignAction> actions = {
        action(1, "fill_color", {number("red", 255), number("green", 0), number("blue", 0), number("alpha", 255)}),
        action(2, "hsv", {number("hue", c.hue), number("sat", c.sat), number("val", c.val)})};
    VImage out = decode(draw(design_of({element(8, 8, 16, 16, {1, 2})}, actions)));
    EXPECT_EQ(pixel(out, 12, 12), c.want) << c.hue << " " << c.sat << " " << c.val;
  }
}

// Goldens: one design per family and per kind of rule, compared within a tolerance (font
// rasterising and the library's rounding may move a few values). VMX_UPDATE_GOLDEN=1 writes them.
struct Golden {
  const char* name;
  std::vector<DesignAction> actions;
};

// `from_row`: rows above it are not compared (a label, whose letters depend on the fonts installed).
void expect_golden(const std::string& name, const Rendered& r, int from_row = 0) {
  std::string path = std::string(VMX_RENDER_GOLDEN_DIR) + "/" + name + ".png";
  if (std::getenv("VMX_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(r.bytes.data()), std::streamsize(r.bytes.size()));
    return;
  }
  VImage want = VImage::new_from_file(path.c_str()).cast(VIPS_FORMAT_FLOAT);
  VImage got = decode(r).cast(VIPS_FORMAT_FLOAT);
  ASSERT_EQ(got.width(), want.width()) << name;
  ASSERT_EQ(got.height(), want.height()) << name;
  VImage diff = (got - want).abs().extract_area(0, from_row, got.width(), got.height() - from_row);
  EXPECT_LE(diff.avg(), 1.5) << name;
  EXPECT_LE(diff.max(), 48) << name;
}

TEST(Render, FamiliesAndRuleKindsMatchTheirGoldens) {
  const std::vector<Golden> cases = {
      // Families.
      {"tone", {action(1, "gamma", {number("bright", 20), number("contrast", 30), number("gamma", 1.4)}),
                action(2, "hsv", {number("hue", 90), number("sat", 20)})}},
      {"filter", {action(1, "gaussian_blur", {number("radius", 2.5)}),
                  action(2, "edge", {number("KSize", 2)})}},
      {"stylise", {action(1, "pcl_mosaic", {number("block", 6)})}},
      {"drawing", {action(1, "fill_color", {number("red", 255), number("green", 255), number("blue", 255), number("alpha", 128)}),
                   action(2, "round", {number("radius", 10)})}},
      // Rule kinds: a parameter mapped through its bounds, an operation needing its record
      // (kernel), an approximation, and the outline of what is not previewed.
      {"kind_mapped", {action(1, "median", {number("KSize", 999)})}},
      {"kind_record", {action(1, "filter", {number("KSize", 3), number("Kfactor", 1),
                                            numbers("kernel", {0, -1, 0, -1, 5, -1, 0, -1, 0})})}},
      {"kind_approximated", {action(1, "pcl_whirl_pinch", {number("whirl", 90), number("pinch", 0.3)})}},
      {"kind_not_previewed", {action(1, "face_detect")}},
  };
  for (const Golden& g : cases) {
    std::vector<int32_t> ids;
    for (const DesignAction& a : g.actions) ids.push_back(a.id);
    Design d = design_of({element(8, 6, 48, 36, ids)}, g.actions);
    Rendered r = draw(d);
    if (std::string(g.name) == "kind_not_previewed") {
      // The outline is the rule's whole meaning: its colour on the rectangle's edge, the photo
      // inside untouched.
      VImage out = decode(r);
      EXPECT_EQ(pixel(out, 8, 30), (std::vector<double>{255, 0, 255, 255}));
      EXPECT_EQ(pixel(out, 55, 30), (std::vector<double>{255, 0, 255, 255}));
      EXPECT_EQ(pixel(out, 30, 41), (std::vector<double>{255, 0, 255, 255}));
      EXPECT_EQ(pixel(out, 40, 36)[2], 96);
      EXPECT_EQ(r.notes, (std::vector<std::string>{"element 1: face_detect (id 1) is not previewed"}));
    }
    bool labelled = std::string(g.name) == "kind_not_previewed";
    expect_golden(g.name, r, labelled ? 26 : 0);
  }
}

// Every action of the catalogue, with its defaults (and what it needs to draw at all), renders,
// on a rectangle of some size and on one of a single pixel.
TEST(Render, EveryActionRenders) {
  for (const format::Action& a : format::actions()) {
    std::vector<ParamValue> params;
    if (a.name == "filter")
      params = {number("KSize", 3), numbers("kernel", {1, 2, 1, 2, 4, 2, 1, 2, 1})};
    if (a.name == "text") params = {text("font_name", "Sans"), text("context", "Frame 框")};
    for (int size : {40, 1}) {
      Design d = design_of({element(4, 4, size, size * 3 / 4 + 1, {7})}, {action(7, a.name, params)});
      Rendered r;
      ASSERT_NO_THROW(r = draw(d)) << a.name << " " << size;
      EXPECT_EQ(r.width, 64) << a.name;
      bool outlined = !r.notes.empty();
      EXPECT_EQ(outlined, render_rule_for(a.name)->preview == Preview::kNotPreviewed) << a.name;
    }
  }
}

}  // namespace
}  // namespace vmx::render
