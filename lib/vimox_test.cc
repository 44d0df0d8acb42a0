// The C interface against the real vmxmk: the same result codes, messages and frame bytes, in
// memory and on disk, from several threads at once; and what it says about frames and
// definitions that are broken or hostile.
#include <gtest/gtest.h>
#include <vimox.h>
#include <vips/vips8>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "compiler/testing/support.h"
#include "compiler/testing/temp_dir.h"
#include "version.h"

namespace {

using vmx::testing::definition;
using vmx::testing::read_bytes;
using vmx::testing::read_file;
using vmx::testing::write_file;

// An element at left 1, top 2, 30 by 40, that names action id 9. kAction supplies that id, and
// together they make the definition that the check and size-limit tests compile. The compile table
// alters this definition one piece at a time.
const std::string kElement = "<element left='1' top='2' width='30' height='40' actions='9'/>";
// This is the record that kElement's actions='9' refers to. The "no action record" case keeps id 9
// but replaces it with an action of another name.
const std::string kAction = "<action name='negative' id='9'/>";

// Owns what the library hands out.
struct Text {
  // Starts null, so the destructor only passes NULL to vimox_free, which the header says is
  // ignored, when the library wrote nothing. str() turns a null text into "" so that expected
  // messages compare without a null check.
  char* p = nullptr;
  ~Text() { vimox_free(p); }
  std::string str() const { return p ? p : ""; }
};
// Holds the pointer and count that vimox_compile fills through &p and &n. vec() copies them out so
// the bytes outlive this owner. With p null and n 0 it gives an empty vector.
struct Bytes {
  unsigned char* p = nullptr;
  size_t n = 0;
  ~Bytes() { vimox_free(p); }
  std::vector<uint8_t> vec() const { return std::vector<uint8_t>(p, p + n); }
};

// Replaces every occurrence, resuming after the inserted text so a replacement that contains
// `from` is not replaced again. For example, "a\nb" with "\n" to "\r\n" matches at 1, becomes
// "a\r\nb", resumes at 3 and finds no more.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// vmxmk's output without the configuration file's line, which a library compile does not read.
std::string compile_messages(const std::string& output) {
  std::string kept;
  size_t start = 0;
  // Walks the output line by line. Each kept line carries its own newline, and a last line without
  // one runs to the end of the text.
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    end = end == std::string::npos ? output.size() : end + 1;
    // The length 16 is exactly that of "@vxf_read_config". Only lines starting with that prefix
    // are dropped; every other line is kept verbatim and in order.
    if (output.compare(start, 16, "@vxf_read_config") != 0) kept += output.substr(start, end - start);
    start = end;
  }
  return kept;
}

// Each test of this fixture gets its own temporary directory. It holds the files vmxmk reads and
// writes and the library's file output.
class VimoxTest : public ::testing::Test {
 protected:
  vmx::testing::TempDir dir{"vimox-test"};
};

// Each case runs real vmxmk first and then the library twice: once to a file with the photo given
// by path, once in memory with the photo's bytes. Both runs must give vmxmk's status, messages and
// frame bytes.
TEST_F(VimoxTest, CompilesAsVmxmkDoesInMemoryAndOnDisk) {
  const std::string photo = dir / "photo.jpg";
  write_file(photo, read_file(VMX_EXAMPLES_DIR "/sample.jpg"));
  const std::string sample = read_file(VMX_EXAMPLES_DIR "/sample.xml");
  struct Case {
    const char* what;
    std::string xml;
    bool with_photo;
  } cases[] = {
      {"the sample with its photo", sample, true},
      {"the sample without a photo", sample, false},
      {"CR LF line ends, as a file is read", replaced(sample, "\n", "\r\n"), true},
      {"text after a zero byte is not read", sample + std::string(1, '\0') + "<x>", true},
      {"no root element", "", true},
      {"no header", "<frame><elements/></frame>", true},
      {"version 2", replaced(definition(kElement, kAction), "<version>1<", "<version>2<"), true},
      {"no elements", "<frame><header><version>1</version></header></frame>", true},
      {"no action record", definition(kElement, "<action name='nothing' id='9'/>"), true},
      {"101 elements", definition([] {
         // Builds 101 copies of kElement, all naming the same action. The case compiles them
         // without a photo.
         std::string e;
         for (int i = 0; i < 101; ++i) e += kElement;
         return e;
       }(), kAction), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only vmxmk reads the definition from disk; the library is handed the same text directly.
    write_file(dir / "def.xml", c.xml);
    std::vector<std::string> args = {"-if", dir / "def.xml", "-o", dir / "vmxmk.vmf"};
    // Without a photo, vmxmk gets no -ii and the library gets null options, which the header makes
    // the defaults: no photo and no size limit.
    if (c.with_photo) args.insert(args.end(), {"-ii", photo});
    vmx::testing::RunResult made = vmx::testing::run_vmxmk(args);
    std::string expected = compile_messages(made.output);
    // Only status 0 produces a frame. Any other code must leave neither an output file nor a frame
    // pointer.
    bool has_frame = made.status == 0;

    vimox_compile_options by_path = VIMOX_COMPILE_OPTIONS_INIT;
    by_path.photo_path = photo.c_str();
    Text messages;
    int32_t code = vimox_compile_to_file(c.xml.data(), c.xml.size(),
                                         c.with_photo ? &by_path : nullptr,
                                         (dir / "lib.vmf").c_str(), &messages.p);
    EXPECT_EQ(code, made.status);
    // The library's messages name its own output, lib.vmf. Renaming that to vmxmk.vmf lets them
    // match vmxmk's text line for line.
    EXPECT_EQ(replaced(messages.str(), "lib.vmf", "vmxmk.vmf"), expected);
    if (has_frame) {
      EXPECT_EQ(read_bytes(dir / "lib.vmf"), read_bytes(dir / "vmxmk.vmf"));
    }
    // A failing compile must leave no lib.vmf behind, which matches the complete-or-nothing
    // writing the header promises.
    EXPECT_EQ(std::filesystem::exists(dir / "lib.vmf"), has_frame);

    // Read from the copy in the test directory, so the in-memory compile embeds the same bytes
    // vmxmk read from that path.
    std::string photo_bytes = read_file(photo);
    vimox_compile_options in_memory = VIMOX_COMPILE_OPTIONS_INIT;
    in_memory.photo_bytes = photo_bytes.data();
    in_memory.photo_size = photo_bytes.size();
    Bytes frame;
    Text memory_messages;
    code = vimox_compile(c.xml.data(), c.xml.size(), c.with_photo ? &in_memory : nullptr,
                         &frame.p, &frame.n, &memory_messages.p);
    EXPECT_EQ(code, made.status);
    // In memory there is no output file and no photo path, so both paths that vmxmk printed are
    // expected to read "(memory)" instead.
    std::string named = replaced(replaced(expected, dir / "vmxmk.vmf", "(memory)"), photo,
                                 "(memory)");
    EXPECT_EQ(memory_messages.str(), named);
    // A frame pointer must be present exactly when vmxmk made a frame, and then hold the file's
    // bytes.
    EXPECT_EQ(frame.p != nullptr, has_frame);
    if (has_frame) {
      EXPECT_EQ(frame.vec(), read_bytes(dir / "vmxmk.vmf"));
    }
  }
}

// A photo path that names no file fails with code 10. The message is vmxmk's own, carrying the
// path as given, and no frame is returned.
TEST_F(VimoxTest, PhotoPathThatNamesNothing) {
  std::string xml = definition(kElement, kAction);
  vimox_compile_options missing = VIMOX_COMPILE_OPTIONS_INIT;
  missing.photo_path = "/nonexistent/photo.jpg";
  Bytes frame;
  Text messages;
  EXPECT_EQ(vimox_compile(xml.data(), xml.size(), &missing, &frame.p, &frame.n, &messages.p), 10);
  EXPECT_EQ(messages.str(), "main: can't read image file(/nonexistent/photo.jpg)!\n");
  EXPECT_EQ(frame.p, nullptr);
}

TEST_F(VimoxTest, ThreadsCompileAtOnceWithTheResultsOfOneThread) {
  // 6 threads of 40 make 240 definitions, with left running from 0 to 239. Every frame therefore
  // differs, and bytes handed to the wrong thread would show.
  constexpr int kThreads = 6, kEach = 40;
  auto xml = [](int n) {
    return definition("<element left='" + std::to_string(n) + "' top='2' width='30' height='40'/>",
                      kAction);
  };
  // The expected bytes are made serially on this thread first, so the threaded results are
  // measured against single-threaded output.
  std::vector<std::vector<uint8_t>> expected;
  for (int n = 0; n < kThreads * kEach; ++n) {
    std::string text = xml(n);
    Bytes frame;
    ASSERT_EQ(vimox_compile(text.data(), text.size(), nullptr, &frame.p, &frame.n, nullptr), 0);
    expected.push_back(frame.vec());
  }
  // Each thread counts into its own slot, so no counter is shared and no lock is needed. The final
  // comparison shows which thread went wrong.
  std::vector<int> mismatches(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop variable moves on; the rest is shared by reference
    // and only read.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        int n = t * kEach + i;
        std::string text = xml(n);
        Bytes frame;
        Text messages;
        // Starts null because the || chain below stops at the first failure, so vimox_check may
        // never fill it.
        vimox_check_result* check = nullptr;
        // Any failing step counts as one mismatch for the iteration: the compile, its bytes, the
        // check call or the check's code.
        if (vimox_compile(text.data(), text.size(), nullptr, &frame.p, &frame.n, &messages.p) != 0 ||
            frame.vec() != expected[size_t(n)] ||
            vimox_check(text.data(), text.size(), &check) != 0 ||
            vimox_check_result_code(check) != 0)
          ++mismatches[size_t(t)];
        vimox_check_free(check);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

// The unknown <bogus/> child sits inside the action on the fourth line of the text. It is reported
// only as a warning, so vmxmk's code stays 0 and there is exactly one finding.
TEST_F(VimoxTest, CheckGivesPlacesKindsAndVmxmksCode) {
  std::string xml = "<frame>\n<header><version>1</version></header>\n<elements>" + kElement +
                    "</elements>\n<actions><action name='negative' id='9'><bogus/></action>"
                    "</actions>\n</frame>";
  vimox_check_result* result = nullptr;
  ASSERT_EQ(vimox_check(xml.data(), xml.size(), &result), VIMOX_OK);
  EXPECT_EQ(vimox_check_result_code(result), 0);
  ASSERT_EQ(vimox_check_count(result), 1u);
  vimox_diagnostic d = VIMOX_DIAGNOSTIC_INIT;
  ASSERT_EQ(vimox_check_diagnostic(result, 0, &d), VIMOX_OK);
  EXPECT_STREQ(d.severity, "warning");
  EXPECT_EQ(d.line, 4);
  EXPECT_GT(d.column, 1);
  EXPECT_STREQ(d.kind, "unknown-child");
  EXPECT_NE(std::strstr(d.message, "bogus"), nullptr);
  // Past the count, or a structure whose size the caller did not set: refused, not read.
  EXPECT_EQ(vimox_check_diagnostic(result, 1, &d), VIMOX_ERROR_ARGUMENT);
  // Zero-initialised, so size is 0. The library must refuse it, and the null message shows the
  // structure was not written.
  vimox_diagnostic unsized = {};
  EXPECT_EQ(vimox_check_diagnostic(result, 0, &unsized), VIMOX_ERROR_ARGUMENT);
  EXPECT_EQ(unsized.message, nullptr);
  vimox_check_free(result);

  // The empty text has no root element: vmxmk's code 13, with at least one finding to say so.
  ASSERT_EQ(vimox_check("", 0, &result), VIMOX_OK);
  EXPECT_EQ(vimox_check_result_code(result), 13);
  EXPECT_GE(vimox_check_count(result), 1u);
  vimox_check_free(result);
}

// Round trip: compile, decode, write back the definition, and recompile it with the same photo.
// The new frame must equal the first byte for byte, with no notes.
TEST_F(VimoxTest, DecodeWriteBackAndPhotoOfTheSample) {
  std::string xml = read_file(VMX_EXAMPLES_DIR "/sample.xml");
  std::string photo = read_file(VMX_EXAMPLES_DIR "/sample.jpg");
  vimox_compile_options p = VIMOX_COMPILE_OPTIONS_INIT;
  p.photo_bytes = photo.data();
  p.photo_size = photo.size();
  Bytes frame;
  ASSERT_EQ(vimox_compile(xml.data(), xml.size(), &p, &frame.p, &frame.n, nullptr), 0);

  Text json;
  ASSERT_EQ(vimox_decode(frame.p, frame.n, &json.p), VIMOX_OK);
  EXPECT_NE(json.str().find("\"gaussian_blur\""), std::string::npos);
  EXPECT_NE(json.str().find("\"problems\": []"), std::string::npos);
  EXPECT_EQ(json.str().find("\"file\""), std::string::npos) << "bytes in memory name no file";

  Text back, notes;
  ASSERT_EQ(vimox_to_xml(frame.p, frame.n, &back.p, &notes.p), VIMOX_OK);
  EXPECT_EQ(notes.str(), "");
  Bytes again;
  // The written-back definition is a zero-terminated text, so strlen gives its length.
  ASSERT_EQ(vimox_compile(back.p, std::strlen(back.p), &p, &again.p, &again.n, nullptr), 0);
  EXPECT_EQ(again.vec(), frame.vec());

  Bytes embedded;
  ASSERT_EQ(vimox_photo_bytes(frame.p, frame.n, &embedded.p, &embedded.n), VIMOX_OK);
  // The extracted photo must equal the original JPEG exactly, so storing and extracting give back
  // the same bytes.
  EXPECT_EQ(std::string(embedded.p, embedded.p + embedded.n), photo);
}

TEST_F(VimoxTest, BrokenFramesAreDamagedNeverRead) {
  std::string xml = read_file(VMX_EXAMPLES_DIR "/sample.xml");
  std::string photo = read_file(VMX_EXAMPLES_DIR "/sample.jpg");
  vimox_compile_options p = VIMOX_COMPILE_OPTIONS_INIT;
  p.photo_bytes = photo.data();
  p.photo_size = photo.size();
  Bytes frame;
  ASSERT_EQ(vimox_compile(xml.data(), xml.size(), &p, &frame.p, &frame.n, nullptr), 0);
  std::vector<uint8_t> good = frame.vec();

  // Each broken frame in a buffer of exactly its size, so that ASan sees any read past it.
  auto damaged = [](std::vector<uint8_t> bytes) {
    // At least one byte is allocated so that an empty input still has a real buffer; the size
    // passed on stays 0.
    auto copy = std::make_unique<uint8_t[]>(std::max<size_t>(bytes.size(), 1));
    std::copy(bytes.begin(), bytes.end(), copy.get());
    Text json, xml, notes;
    Bytes photo;
    // All four readers get the same broken bytes. Each must report damage, hand back no XML, photo
    // or image, and explain the failure in notes and render messages.
    int32_t decoded = vimox_decode(copy.get(), bytes.size(), &json.p);
    int32_t written = vimox_to_xml(copy.get(), bytes.size(), &xml.p, &notes.p);
    int32_t extracted = vimox_photo_bytes(copy.get(), bytes.size(), &photo.p, &photo.n);
    vimox_image* image = nullptr;
    Text render_messages;
    int32_t rendered = vimox_render(copy.get(), bytes.size(), nullptr, &image, &render_messages.p);
    vimox_image_free(image);
    return decoded == VIMOX_ERROR_DAMAGED && written == VIMOX_ERROR_DAMAGED &&
           extracted == VIMOX_ERROR_DAMAGED && rendered == VIMOX_ERROR_DAMAGED &&
           xml.p == nullptr && !notes.str().empty() && photo.p == nullptr && image == nullptr &&
           !render_messages.str().empty();
  };
  // Writes value little-endian, lowest byte first at offset. For example, 0x11223344 is stored as
  // 44 33 22 11.
  auto with_i32 = [&](size_t offset, uint32_t value) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[offset + size_t(i)] = uint8_t(value >> (8 * i));
    return b;
  };
  // Empty, cut to 100 or 300 bytes, one byte short, and one trailing zero byte too many: every
  // length that disagrees with the frame counts as damage.
  EXPECT_TRUE(damaged({}));
  EXPECT_TRUE(damaged(std::vector<uint8_t>(good.begin(), good.begin() + 100)));
  EXPECT_TRUE(damaged(std::vector<uint8_t>(good.begin(), good.end() - 1)));
  EXPECT_TRUE(damaged(std::vector<uint8_t>(good.begin(), good.begin() + 300)));
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  EXPECT_TRUE(damaged(longer));
  // The first element record's size word (scrambled as stored): 2 GiB, and -1.
  EXPECT_TRUE(damaged(with_i32(253, 0x7fffffff ^ 0x5a5a5a5a)));
  EXPECT_TRUE(damaged(with_i32(253, 0xffffffff ^ 0x5a5a5a5a)));

  Text json;
  // A null frame or definition is an argument error, checked before any damage is looked for.
  EXPECT_EQ(vimox_decode(nullptr, 5, &json.p), VIMOX_ERROR_ARGUMENT);
  EXPECT_EQ(vimox_compile(nullptr, 0, nullptr, nullptr, nullptr, nullptr), VIMOX_ERROR_ARGUMENT);
}

// The sample compiled with its photo, or with `photo` in its place.
std::vector<uint8_t> sample_frame(const std::string* photo = nullptr) {
  std::string xml = read_file(VMX_EXAMPLES_DIR "/sample.xml");
  std::string jpeg = read_file(VMX_EXAMPLES_DIR "/sample.jpg");
  vimox_compile_options options = VIMOX_COMPILE_OPTIONS_INIT;
  // The photo bytes are embedded whatever they are; the junk-photo render case relies on this
  // compile still returning 0.
  options.photo_bytes = photo ? photo->data() : jpeg.data();
  options.photo_size = photo ? photo->size() : jpeg.size();
  Bytes frame;
  // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions returning
  // void.
  EXPECT_EQ(vimox_compile(xml.data(), xml.size(), &options, &frame.p, &frame.n, nullptr), 0);
  return frame.vec();
}

// Owns a render result. bytes() copies the data because the header ties its lifetime to the image.
struct Image {
  vimox_image* p = nullptr;
  ~Image() { vimox_image_free(p); }
  std::vector<uint8_t> bytes() const {
    size_t n = 0;
    const unsigned char* b = vimox_image_bytes(p, &n);
    return std::vector<uint8_t>(b, b + n);
  }
};

TEST(VimoxRender, PngAndRawPixelsAreTheSamePicture) {
  std::vector<uint8_t> frame = sample_frame();
  vimox_render_options options = VIMOX_RENDER_OPTIONS_INIT;
  Image png, rgba;
  Text messages;
  ASSERT_EQ(vimox_render(frame.data(), frame.size(), &options, &png.p, &messages.p), VIMOX_OK)
      << messages.str();
  options.format = VIMOX_FORMAT_RGBA;
  // Same frame and options, but RGBA, so both results must describe one picture.
  ASSERT_EQ(vimox_render(frame.data(), frame.size(), &options, &rgba.p, nullptr), VIMOX_OK);

  const int32_t width = vimox_image_width(png.p), height = vimox_image_height(png.p);
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
  EXPECT_EQ(vimox_image_width(rgba.p), width);
  EXPECT_EQ(vimox_image_height(rgba.p), height);
  EXPECT_EQ(vimox_image_frames(rgba.p), 1);
  EXPECT_GT(vimox_image_delay(rgba.p, 0), 0);
  EXPECT_EQ(vimox_image_delay(rgba.p, 1), 0);
  std::vector<uint8_t> pixels = rgba.bytes();
  // One frame at 4 bytes per pixel; for example, 100 by 50 would be 20000 bytes.
  ASSERT_EQ(pixels.size(), size_t(width) * size_t(height) * 4);

  // The PNG, decoded, holds exactly those pixels.
  std::vector<uint8_t> file = png.bytes();
  ASSERT_GT(file.size(), 8u);
  EXPECT_EQ(std::memcmp(file.data(), "\x89PNG", 4), 0);
  // libvips must be initialised before it decodes the PNG; it returns 0 on success.
  ASSERT_EQ(VIPS_INIT("vimox_tests"), 0);
  vips::VImage decoded = vips::VImage::new_from_buffer(file.data(), file.size(), "");
  ASSERT_EQ(decoded.width(), width);
  ASSERT_EQ(decoded.bands(), 4);
  size_t size = 0;
  // write_to_memory returns a buffer allocated by GLib, which is copied and then released with
  // g_free.
  void* memory = decoded.write_to_memory(&size);
  std::vector<uint8_t> from_png(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + size);
  g_free(memory);
  EXPECT_TRUE(from_png == pixels);

  // The image is the caller's alone: a second render leaves the first as it was.
  Image again;
  // Renders RGBA again, since options.format was left at RGBA. It must match the first pixels,
  // which are still held.
  ASSERT_EQ(vimox_render(frame.data(), frame.size(), &options, &again.p, nullptr), VIMOX_OK);
  EXPECT_TRUE(again.bytes() == pixels);
}

// Two 32 by 24 frames. The first element sets a 300 ms delay, and the second sets none.
TEST(VimoxRender, FramesOverTimeComeWithTheirDelays) {
  const std::string xml = R"(<frame><header><version>1</version><image_width>32</image_width>
<image_height>24</image_height><frame_count>2</frame_count></header><elements>
<element width="32" height="24" frame_delay="300" actions="1"/>
<element width="32" height="24" frame_index="1" actions="2"/></elements>
<actions><action name="negative" id="1"/><action name="gray_scale" id="2"/></actions></frame>)";
  Bytes frame;
  ASSERT_EQ(vimox_compile(xml.data(), xml.size(), nullptr, &frame.p, &frame.n, nullptr), 0);

  vimox_render_options options = VIMOX_RENDER_OPTIONS_INIT;
  options.format = VIMOX_FORMAT_GIF;
  Image gif, rgba, second;
  ASSERT_EQ(vimox_render(frame.p, frame.n, &options, &gif.p, nullptr), VIMOX_OK);
  EXPECT_EQ(vimox_image_frames(gif.p), 2);
  EXPECT_EQ(vimox_image_delay(gif.p, 0), 300);
  EXPECT_EQ(vimox_image_delay(gif.p, 1), 100) << "no delay given: the renderer's";
  std::vector<uint8_t> file = gif.bytes();
  EXPECT_TRUE(file.size() > 6 && std::memcmp(file.data(), "GIF89a", 6) == 0);

  // Raw, the frames lie one below the other; the second is frame 1 drawn alone.
  options.format = VIMOX_FORMAT_RGBA;
  ASSERT_EQ(vimox_render(frame.p, frame.n, &options, &rgba.p, nullptr), VIMOX_OK);
  std::vector<uint8_t> both = rgba.bytes();
  // 32 × 24 × 4 is 3072 bytes per frame, so the two frames make 6144.
  ASSERT_EQ(both.size(), size_t(32 * 24 * 4 * 2));
  options.frame = 1;
  ASSERT_EQ(vimox_render(frame.p, frame.n, &options, &second.p, nullptr), VIMOX_OK);
  // The bytes from 3072 onward, the lower frame, must equal frame 1 rendered on its own.
  EXPECT_TRUE(second.bytes() == std::vector<uint8_t>(both.begin() + 32 * 24 * 4, both.end()));

  // A PNG holds one frame: all of them is refused, with the way out.
  options.format = VIMOX_FORMAT_PNG;
  options.frame = VIMOX_ALL_FRAMES;
  Text messages;
  // No image pointer is given, yet the messages still carry the reason and the way out.
  EXPECT_EQ(vimox_render(frame.p, frame.n, &options, nullptr, &messages.p), VIMOX_ERROR_RENDER);
  EXPECT_NE(messages.str().find("a PNG holds one"), std::string::npos) << messages.str();
}

TEST(VimoxRender, RefusesWhatCannotBeDrawnWithAReason) {
  std::vector<uint8_t> frame = sample_frame();
  const std::string not_a_picture = "these bytes are no picture";
  // The junk bytes compile into a frame as if they were a photo; only rendering finds that they
  // are no picture.
  std::vector<uint8_t> junk_photo = sample_frame(&not_a_picture);
  struct Case {
    const char* what;
    const std::vector<uint8_t>* frame;
    // A lambda with no captures converts to this function pointer, so each case can change its own
    // option.
    void (*set)(vimox_render_options&);
    int32_t code;
    const char* says;  // in the messages
  } cases[] = {
      {"an embedded photo that is no picture", &junk_photo, [](vimox_render_options&) {},
       VIMOX_ERROR_RENDER, "photo"},
      {"a frame that does not exist", &frame, [](vimox_render_options& o) { o.frame = 5; },
       VIMOX_ERROR_RENDER, "no frame 5"},
      {"a scale out of range", &frame, [](vimox_render_options& o) { o.scale = 9; },
       VIMOX_ERROR_RENDER, "scale"},
      {"an output over the caller's bound", &frame, [](vimox_render_options& o) { o.max_side = 10; },
       VIMOX_ERROR_RENDER, "too large"},
      {"no such format", &frame, [](vimox_render_options& o) { o.format = 9; },
       VIMOX_ERROR_ARGUMENT, ""},
      {"options whose size is not set", &frame, [](vimox_render_options& o) { o.size = 0; },
       VIMOX_ERROR_ARGUMENT, ""},
      {"a negative limit", &frame, [](vimox_render_options& o) { o.max_pixels = -1; },
       VIMOX_ERROR_ARGUMENT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vimox_render_options options = VIMOX_RENDER_OPTIONS_INIT;
    // fit 100 asks for an output whose longer side is 100. In the max_side case that exceeds the
    // bound of 10, so the output is "too large".
    options.fit = 100;
    c.set(options);
    Image image;
    Text messages;
    EXPECT_EQ(vimox_render(c.frame->data(), c.frame->size(), &options, &image.p, &messages.p),
              c.code);
    // Every refusal, whatever its code, must leave the image null.
    EXPECT_EQ(image.p, nullptr);
    EXPECT_NE(messages.str().find(c.says), std::string::npos) << messages.str();
  }
}

TEST(VimoxErrors, EveryCodeHasItsOwnEnglishText) {
  const std::string unknown = vimox_strerror(4);  // a code vmxmk leaves unused
  EXPECT_EQ(unknown, "unknown result code");
  EXPECT_EQ(std::string(vimox_strerror(12345)), unknown);
  std::vector<int32_t> codes = {VIMOX_ERROR_ARGUMENT, VIMOX_ERROR_MEMORY, VIMOX_ERROR_DAMAGED,
                                VIMOX_ERROR_INTERNAL, VIMOX_ERROR_RENDER};
  // Every code vmxmk returns (see vmxmk(1)): 0, -1, and 1 to 20 but for the unused ones.
  for (int32_t code = -1; code <= 20; ++code)
    if (code != 4 && code != 5 && code != 8 && (code < 17 || code > 19)) codes.push_back(code);
  std::vector<std::string> texts;
  for (int32_t code : codes) {
    SCOPED_TRACE(code);
    std::string text = vimox_strerror(code);
    EXPECT_NE(text, unknown);
    EXPECT_FALSE(text.empty());
    // Counting before the push_back makes any text that repeats an earlier one fail.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 0) << text << " twice";
    texts.push_back(text);
  }
  EXPECT_EQ(std::string(vimox_strerror(13)), "no root element");
}

TEST_F(VimoxTest, OutputsMayBeNull) {
  std::string xml = read_file(VMX_EXAMPLES_DIR "/sample.xml");
  // With every output null the compile still runs and returns its code: 0 for the sample, 13 for
  // empty text.
  EXPECT_EQ(vimox_compile(xml.data(), xml.size(), nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(vimox_compile("", 0, nullptr, nullptr, nullptr, nullptr), 13);
  // Preset to 7 so an overwrite is visible. The size is reported even though no frame pointer was
  // asked for.
  size_t size = 7;
  EXPECT_EQ(vimox_compile(xml.data(), xml.size(), nullptr, nullptr, &size, nullptr), 0);
  EXPECT_GT(size, 7u) << "the size alone";
  EXPECT_EQ(vimox_compile_to_file(xml.data(), xml.size(), nullptr, (dir / "f.vmf").c_str(),
                                  nullptr), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "f.vmf"));

  std::vector<uint8_t> frame = sample_frame();
  EXPECT_EQ(vimox_decode(frame.data(), frame.size(), nullptr), VIMOX_OK);
  EXPECT_EQ(vimox_to_xml(frame.data(), frame.size(), nullptr, nullptr), VIMOX_OK);
  vimox_render_options options = VIMOX_RENDER_OPTIONS_INIT;
  // fit 50 keeps the output small; neither the image nor the messages are wanted.
  options.fit = 50;
  EXPECT_EQ(vimox_render(frame.data(), frame.size(), &options, nullptr, nullptr), VIMOX_OK);

  // Options whose size the caller left unset are refused, not read.
  vimox_compile_options unsized = {};
  EXPECT_EQ(vimox_compile(xml.data(), xml.size(), &unsized, nullptr, nullptr, nullptr),
            VIMOX_ERROR_ARGUMENT);
}

TEST_F(VimoxTest, SizeLimitIsVmxmksLimitSize) {
  std::string xml = definition(kElement, kAction);
  write_file(dir / "def.xml", xml);
  vmx::testing::RunResult made = vmx::testing::run_vmxmk(
      {"-if", dir / "def.xml", "-o", dir / "vmxmk.vmf", "-limit_size", "640,480"});
  vimox_compile_options options = VIMOX_COMPILE_OPTIONS_INIT;
  options.max_width = 640;
  options.max_height = 480;
  Text messages;
  Bytes frame;
  EXPECT_EQ(vimox_compile(xml.data(), xml.size(), &options, &frame.p, &frame.n, &messages.p),
            made.status);
  EXPECT_EQ(messages.str(),
            replaced(compile_messages(made.output), dir / "vmxmk.vmf", "(memory)"));
  // The limit shows up in the messages. As with vmxmk, the compile reports it but resizes nothing.
  EXPECT_NE(messages.str().find("640"), std::string::npos);
}

TEST(VimoxSchema, IsTheToolsJson) {
  Text json;
  ASSERT_EQ(vimox_schema(&json.p), VIMOX_OK);
  EXPECT_EQ(json.str().front(), '{');
  EXPECT_NE(json.str().find("\"gaussian_blur\""), std::string::npos);
  EXPECT_STREQ(vimox_version(), VMX_VERSION);
  EXPECT_STREQ(VIMOX_VERSION_STRING, VMX_VERSION);
  EXPECT_EQ(vimox_version_number(), VIMOX_VERSION_NUMBER);
  // The three version macros must join as MAJOR.MINOR.PATCH into the programs' version string.
  EXPECT_EQ(std::to_string(VIMOX_VERSION_MAJOR) + "." + std::to_string(VIMOX_VERSION_MINOR) + "." +
                std::to_string(VIMOX_VERSION_PATCH),
            VMX_VERSION);
}

}  // namespace
