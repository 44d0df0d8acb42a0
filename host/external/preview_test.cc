// Tests of the designer's preview: what the page may ask, one drawing from the cache, and the
// queue that answers only the newest request.
#include "host/external/preview.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "host/external/design_files.h"
#include "host/external/site_object.h"
#include "host/runner/posix_platform.h"
#include "host/runner/testing/fake_platform.h"
#include "host/runner/testing/temp_folder.h"

namespace vmx::host {
namespace {

using testing::FakePlatform;
using testing::TempFolder;
using Args = std::vector<std::string>;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, and the
// comparisons that use it then fail.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string SampleDefinition() { return FileText(VMX_EXAMPLES_DIR "/sample.xml"); }

// A key in the form the cache gives its photos: 64 lower-case hex digits and ".jpg". The cases
// below change one part of it at a time.
const std::string kKey = std::string(64, 'a') + ".jpg";

// Work that runs when the test says so, in the order the test chooses.
class ManualWork final : public BackgroundWork {
 public:
  // Only queues the work. Nothing runs until Finish, so a test can count the drawings under way
  // and finish them in the order it chooses.
  void Run(std::function<SiteAnswer()> work, std::function<void(SiteAnswer)> done) override {
    pending.push_back({std::move(work), std::move(done)});
  }
  // The piece is moved out and erased before it runs. A done callback that submits new work then
  // appends to pending without disturbing the index being finished.
  void Finish(size_t index = 0) {
    Piece piece = std::move(pending.at(index));
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(index));
    piece.done(piece.work());
  }
  struct Piece {
    std::function<SiteAnswer()> work;
    std::function<void(SiteAnswer)> done;
  };
  std::vector<Piece> pending;
};

// Draws with a function of the test's; records whether each drawing was overtaken.
class DrawWith final : public PreviewDrawer {
 public:
  explicit DrawWith(std::function<SiteAnswer(const PreviewRequest&)> draw)
      : draw_(std::move(draw)) {}
  // Records the flag as it stands after the drawing, that is, whether the request was overtaken
  // while it was being drawn.
  SiteAnswer Draw(const PreviewRequest& request, const std::atomic<bool>& overtaken) override {
    SiteAnswer answer = draw_(request);
    overtaken_.push_back(overtaken);
    return answer;
  }
  // The queue test below expects exactly one wake, sent when c overtakes a while a is being drawn.
  void Wake() override { ++wakes_; }
  std::vector<bool> overtaken_;
  int wakes_ = 0;

 private:
  std::function<SiteAnswer(const PreviewRequest&)> draw_;
};

TEST(PreviewRequest, RefusesWhatThePageMustNotAsk) {
  std::string text = SampleDefinition();
  struct Case {
    const char* what;
    Args args;
    std::string reason;
  };
  // Each reason must occur somewhere in the error. The zero-byte case's empty fragment is found in
  // any text, so it only asks that some reason be given.
  const Case cases[] = {
      {"too few arguments", {text, kKey, "800"}, "wrong number of arguments"},
      {"an oversized definition", {std::string(kMaxDesignBytes + 1, ' '), kKey, "800", ""}, "超过"},
      {"a zero byte", {std::string("<frame>\0</frame>", 16), kKey, "800", ""}, ""},
      {"a path for the photo", {text, "/etc/passwd", "800", ""}, "not a photo of the cache"},
      {"a way out of the cache", {text, "../" + kKey, "800", ""}, "not a photo of the cache"},
      {"upper-case digits", {text, std::string(64, 'A') + ".jpg", "800", ""}, "not a photo"},
      {"an extension the cache never gives",
       {text, std::string(64, 'a') + ".svg", "800", ""},
       "not a photo"},
      {"a key with a folder", {text, kKey + "/x", "800", ""}, "not a photo"},
      {"no size", {text, kKey, "", ""}, "the size must be"},
      {"a size too small", {text, kKey, "15", ""}, "the size must be"},
      {"a size too large", {text, kKey, "4097", ""}, "the size must be"},
      {"a size with a blank", {text, kKey, " 800", ""}, "the size must be"},
      {"a negative frame", {text, kKey, "800", "-1"}, "the frame must be"},
      {"a fractional frame", {text, kKey, "800", "1.5"}, "the frame must be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(PreviewRequestOf(c.args, "/cache", &error));
    EXPECT_NE(error, "");
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // Without a cache folder no key names a photo.
  std::string error;
  // With an empty cache folder, even a well-formed key is refused.
  EXPECT_FALSE(PreviewRequestOf(Args{text, kKey, "800", ""}, "", &error));

  // The largest size, 4096, is accepted (4097 is not), and the key is joined onto the cache folder
  // to give the photo's path.
  std::optional<PreviewRequest> request =
      PreviewRequestOf(Args{text, kKey, "4096", "3"}, "/cache", &error);
  ASSERT_TRUE(request) << error;
  EXPECT_EQ(request->photo_path, "/cache/" + kKey);
  EXPECT_EQ(request->fit, 4096);
  EXPECT_EQ(request->frame, 3);
  // An empty key means no photo, and an empty frame means frame 0. 16 is the smallest size, since
  // 15 is refused.
  request = PreviewRequestOf(Args{text, "", "16", ""}, "/cache", &error);
  ASSERT_TRUE(request) << error;
  EXPECT_EQ(request->photo_path, "");
  EXPECT_EQ(request->frame, 0);
}

// The PNG's size from its header.
std::pair<int, int> PngSize(const std::string& answer) {
  // Takes the first data URL in the answer, with its base64 running up to the closing quote.
  std::string marker = "data:image/png;base64,";
  size_t at = answer.find(marker);
  // An answer with no image gives 0 by 0, which no expected size matches.
  if (at == std::string::npos) return {0, 0};
  at += marker.size();
  std::string base64 = answer.substr(at, answer.find('"', at) - at);
  gsize size = 0;
  std::unique_ptr<guchar, decltype(&g_free)> png(g_base64_decode(base64.c_str(), &size), &g_free);
  // The 24 bytes reach the end of the height field. Byte 0 of the signature is not ASCII, so only
  // bytes 1 to 3 are compared with "PNG".
  if (size < 24 || std::string(reinterpret_cast<char*>(png.get()) + 1, 3) != "PNG") return {0, 0};
  // PNG numbers are big-endian. Width and height are the first fields of the IHDR chunk, at bytes
  // 16 and 20 of the file.
  auto be32 = [&](size_t o) {
    const guchar* p = png.get() + o;
    return (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
  };
  return {be32(16), be32(20)};
}

class RenderPreviewTest : public ::testing::Test {
 protected:
  // Stores the example photo in this test's folder and returns the key it was given. On failure
  // the expectation reports the code, and an empty key is returned.
  std::string CachedSample() {
    int code = 0;
    std::optional<std::string> key =
        CachePhoto(files, FileText(VMX_EXAMPLES_DIR "/sample.jpg"), temp / "photos", &code);
    EXPECT_TRUE(key) << code;
    return key.value_or("");
  }
  TempFolder temp;
  PosixPlatform files{{}};
};

TEST_F(RenderPreviewTest, DrawsTheDefinitionOnTheCachedPhotoAtTheAskedSize) {
  std::string key = CachedSample();
  EXPECT_TRUE(IsPhotoKey(key)) << key;
  SiteAnswer answer = RenderPreview({SampleDefinition(), temp / "photos/" + key, 32, 0});
  ASSERT_TRUE(answer.ok);
  // The size bounds the larger side: at 32 the sample photo comes out 32 by 24. The answer also
  // gives the sample's one frame and its delay of 100.
  EXPECT_EQ(PngSize(answer.text), std::make_pair(32, 24)) << answer.text.substr(0, 200);
  EXPECT_NE(answer.text.find("\"frames\": 1"), std::string::npos);
  EXPECT_NE(answer.text.find("\"delay\": 100"), std::string::npos);

  // Two frames, the second asked for; one beyond them shows the last.
  std::string two = SampleDefinition();
  // "<frame_count>1" is 14 characters, so exactly that text becomes "<frame_count>2".
  two.replace(two.find("<frame_count>1"), 14, "<frame_count>2");
  // The 15 characters of frame_index="0" are replaced, which moves the element to the second frame
  // and gives that frame a delay of its own for the answer to report.
  two.replace(two.find("frame_index=\"0\""), 15, "frame_index=\"1\" frame_delay=\"250\"");
  // Frame 7 is past the last, yet the answer names frame 1 with the second frame's delay: an asked
  // frame beyond them is drawn as the last one.
  for (int32_t asked : {1, 7}) {
    answer = RenderPreview({two, temp / "photos/" + key, 64, asked});
    ASSERT_TRUE(answer.ok);
    EXPECT_NE(answer.text.find("\"frame\": 1,"), std::string::npos) << answer.text.substr(0, 300);
    EXPECT_NE(answer.text.find("\"frames\": 2"), std::string::npos);
    EXPECT_NE(answer.text.find("\"delay\": 250"), std::string::npos);
  }
}

TEST_F(RenderPreviewTest, SaysWhyNothingCanBeDrawn) {
  struct Case {
    const char* what;
    PreviewRequest request;
    std::string kind;
  };
  std::string key = CachedSample();
  const Case cases[] = {
      // The cache was emptied since the photo was chosen.
      {"a photo no longer cached", {SampleDefinition(), temp / "photos/" + kKey, 64, 0}, "photo"},
      {"a definition vmxmk refuses", {"<frame><elements/></frame>", "", 64, 0}, "compile"},
      {"no XML at all", {"not a definition", temp / "photos/" + key, 64, 0}, "compile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A definition that cannot be drawn still gives an ok answer. The page gets an object whose
    // "error" field names the kind of failure.
    SiteAnswer answer = RenderPreview(c.request);
    ASSERT_TRUE(answer.ok);
    EXPECT_NE(answer.text.find("\"error\": \"" + c.kind + "\""), std::string::npos) << answer.text;
  }
}

TEST(PreviewQueue, AnswersOnlyTheNewestRequest) {
  ManualWork work;
  std::vector<std::string> drawn;
  DrawWith drawer([&](const PreviewRequest& r) {
    drawn.push_back(r.text);
    return SiteAnswer{true, "{\"drew\": \"" + r.text + "\"}"};
  });
  PreviewQueue queue(work, drawer);
  std::vector<std::pair<std::string, std::string>> answers;
  auto reply = [&](std::string name) {
    return [&answers, name](SiteAnswer a) { answers.emplace_back(name, a.text); };
  };
  // a starts at once, since nothing is being drawn.
  queue.Submit({"a", "", 64, 0}, reply("a"));
  queue.Submit({"b", "", 64, 0}, reply("b"));  // waits for a
  // c takes b's place: b is answered at once, and the drawer is woken because a is now overtaken.
  queue.Submit({"c", "", 64, 0}, reply("c"));  // replaces b
  // b and c take no background work while a is drawn.
  ASSERT_EQ(work.pending.size(), 1u);          // one drawing at a time
  ASSERT_EQ(answers.size(), 1u);
  // b's answer comes when c replaces it, before any drawing has finished.
  EXPECT_EQ(answers[0], std::make_pair(std::string("b"), std::string(kSupersededAnswer)));

  work.Finish();  // a is drawn, but c has overtaken it; c starts
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], std::make_pair(std::string("a"), std::string(kSupersededAnswer)));
  ASSERT_EQ(work.pending.size(), 1u);
  work.Finish();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[2], std::make_pair(std::string("c"), std::string("{\"drew\": \"c\"}")));
  EXPECT_EQ(drawn, (std::vector<std::string>{"a", "c"}));  // b was never drawn
  // The drawer was told once that a was overtaken, so that it may give up on it.
  EXPECT_EQ(drawer.overtaken_, (std::vector<bool>{true, false}));
  EXPECT_EQ(drawer.wakes_, 1);

  // A request alone is answered with its drawing.
  queue.Submit({"d", "", 64, 0}, reply("d"));
  // With nothing newer waiting, d's drawing reaches its reply unchanged.
  work.Finish();
  EXPECT_EQ(answers.back().second, "{\"drew\": \"d\"}");
}

TEST(PreviewQueue, AnAnswerAfterTheQueueHasGoneIsDropped) {
  ManualWork work;
  bool answered = false;
  DrawWith drawer([](const PreviewRequest&) { return SiteAnswer{true, "{}"}; });
  {
    PreviewQueue queue(work, drawer);
    // The queue is destroyed while a's work is still pending. Finishing that work afterwards must
    // not reach the reply.
    queue.Submit({"a", "", 64, 0}, [&](SiteAnswer) { answered = true; });
  }
  work.Finish();
  EXPECT_FALSE(answered);
}

// The site object's row: the photo chosen is cached under the key the preview takes back.
TEST(SiteObjectPreview, DrawsTheChosenPhotoByItsKey) {
  TempFolder temp;
  FakePlatform fake;
  PosixPlatform files{{}};
  CExternal external{fake.runner(), false};
  ManualWork work;
  DrawInProcess drawer;
  SiteObject site(fake, files, external, temp / "photos", work, drawer, work);

  // choosePhoto is given this file, as if the user had picked it.
  fake.open_path = VMX_EXAMPLES_DIR "/sample.jpg";
  SiteAnswer chosen = site.Invoke("choosePhoto", {});
  ASSERT_TRUE(chosen.ok);
  size_t at = chosen.text.find("\"photo\": \"");
  ASSERT_NE(at, std::string::npos) << chosen.text;
  // `"photo": "` is 10 characters, and a key is 68: its 64 digits and ".jpg".
  std::string key = chosen.text.substr(at + 10, 68);
  // The cached file must be a byte-for-byte copy of the chosen photo.
  EXPECT_EQ(FileText(temp / ("photos/" + key)), FileText(VMX_EXAMPLES_DIR "/sample.jpg"));

  Args args{SampleDefinition(), key, "48", ""};
  SiteAnswer refused = site.Invoke("renderPreview", args);  // no way to answer later
  EXPECT_FALSE(refused.ok);
  // A refused call is answered at once, never through its callback, and queues no work.
  refused = site.Invoke("renderPreview", Args{SampleDefinition(), "/etc/passwd", "48", ""},
                        [](SiteAnswer) { ADD_FAILURE() << "a refused call answered later"; });
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(work.pending.empty());

  std::optional<SiteAnswer> later;
  SiteAnswer now = site.Invoke("renderPreview", args, [&](SiteAnswer a) { later = a; });
  // An accepted preview answers now only that it is pending; the drawing arrives through the
  // callback once its work is finished.
  EXPECT_TRUE(now.pending);
  ASSERT_EQ(work.pending.size(), 1u);
  work.Finish();
  ASSERT_TRUE(later && later->ok);
  // 48 wide gives 36 high, the same 4:3 shape as at size 32.
  EXPECT_EQ(PngSize(later->text), std::make_pair(48, 36));
}

}  // namespace
}  // namespace vmx::host
