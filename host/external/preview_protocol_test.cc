// Tests of the preview worker's messages: what each side writes reads back, and what either side
// refuses of the other's bytes.
#include "host/external/preview_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vmx::host {
namespace {

// Strips the header from an encoded message after checking that the length it declares is exactly
// the rest of the message. Each test then hands the decoders a bare body, as the reading side
// would.
std::string Body(const std::string& message) {
  EXPECT_EQ(MessageLength(message), message.size() - kPreviewMessageHeader);
  return message.substr(kPreviewMessageHeader);
}

PreviewImage Image() {
  PreviewImage image;
  // Only the start of these bytes has to look like a PNG: the "no PNG" case below shows the
  // decoder looks at it. The bytes are never drawn.
  std::string_view png = "\x89PNG\r\n\x1a\npixels";
  image.png.assign(png.begin(), png.end());
  image.width = 640;
  image.height = 480;
  image.frame = 1;
  image.frames = 2;
  image.delay = 300;
  // One note is plain ASCII and one is a non-ASCII UTF-8 character, so the round trip shows notes
  // are carried byte for byte.
  image.notes = {"pcl_fractal is not previewed", "ü"};
  return image;
}

TEST(PreviewProtocol, WhatIsWrittenReadsBack) {
  std::string error;
  DrawRequest request{0x0102030405060708, {"<frame/>", "/cache/a.jpg", 800, 3}};
  std::string message = EncodeDrawRequest(request);
  // The header: the body's length, little-endian; the body: its type, then the number.
  EXPECT_EQ(message.substr(0, 5), std::string("\x2d\0\0\0D", 5));
  // The id 0x0102030405060708 comes out lowest byte first, the same byte order as the header's
  // length.
  EXPECT_EQ(message.substr(5, 8), "\x08\x07\x06\x05\x04\x03\x02\x01");
  std::optional<DrawRequest> back = DecodeDrawRequest(Body(message), &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->id, request.id);
  EXPECT_EQ(back->request.text, "<frame/>");
  EXPECT_EQ(back->request.photo_path, "/cache/a.jpg");
  EXPECT_EQ(back->request.fit, 800);
  EXPECT_EQ(back->request.frame, 3);

  std::optional<DrawAnswer> image = DecodeDrawAnswer(Body(EncodeDrawing(7, Image())), &error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->id, 7u);
  // The drawing is compared as the page would see it, through PreviewAnswer's text, rather than
  // field by field.
  EXPECT_EQ(PreviewAnswer(image->drawing).text, PreviewAnswer(Image()).text);

  PreviewFailure failure{"compile", 16, "vmxmk would make no frame file"};
  // A failure comes back in the same kind of answer as an image, so one decoder serves both.
  std::optional<DrawAnswer> failed = DecodeDrawAnswer(Body(EncodeDrawing(8, failure)), &error);
  ASSERT_TRUE(failed) << error;
  EXPECT_EQ(PreviewAnswer(failed->drawing).text, PreviewAnswer(failure).text);
}

TEST(PreviewProtocol, MessageLengthWaitsForItsHeader) {
  // Three bytes are not yet a whole header, so no length is known and the reader has to wait for
  // more.
  EXPECT_EQ(MessageLength(std::string("\x10\0\0", 3)), std::nullopt);
  // The four bytes are read least significant first. A length far above any limit is still
  // returned: bounding it is left to the reader, as the worker does with kMaxPreviewRequestBytes
  // and the host with kMaxPreviewAnswerBytes.
  EXPECT_EQ(MessageLength(std::string("\x10\0\0\x01", 4)), 0x01000010u);
}

TEST(PreviewProtocol, TheHostRefusesAnswersThatAreNotOnes) {
  std::string good = Body(EncodeDrawing(1, Image()));
  // Builds a body from the sample image with one field changed, so each case differs from a good
  // answer in that field alone.
  auto with = [](auto change) {
    PreviewImage image = Image();
    change(image);
    return Body(EncodeDrawing(1, image));
  };
  struct Case {
    const char* what;
    std::string body;
    std::string error;
  };
  // A draw request's body is refused as an unknown kind of answer. A note one byte over its limit
  // fails as a malformed image, not with the note's own message.
  const std::vector<Case> cases = {
      {"empty", "", "an unknown kind of answer"},
      {"a request", Body(EncodeDrawRequest({1, {"x", "", 64, 0}})), "an unknown kind of answer"},
      {"cut short", good.substr(0, good.size() - 1), "a malformed image"},
      {"bytes left over", good + "x", "a malformed image"},
      {"a string longer than the body",
       good.substr(0, 29) + std::string("\1\0\0\0\0\x10\0\0abc", 11), "a malformed image"},
      {"no PNG", with([](PreviewImage& i) {
         // Three bytes that do not start the way a PNG does.
         i.png = {'G', 'I', 'F'};
       }),
       "the image is no PNG"},
      {"no width", with([](PreviewImage& i) { i.width = 0; }),
       "the image's numbers are out of range"},
      {"too high", with([](PreviewImage& i) { i.height = kMaxPreviewFit + 1; }),
       "the image's numbers are out of range"},
      {"a frame past the last", with([](PreviewImage& i) { i.frame = 2; }),
       "the image's numbers are out of range"},
      {"a negative delay", with([](PreviewImage& i) { i.delay = -1; }),
       "the image's numbers are out of range"},
      {"a note not UTF-8", with([](PreviewImage& i) { i.notes = {"\xff"}; }),
       "a note that is no line"},
      {"a note of two lines", with([](PreviewImage& i) { i.notes = {"a\nb"}; }),
       "a note that is no line"},
      {"a note too long",
       with([](PreviewImage& i) { i.notes = {std::string(kMaxPreviewNoteBytes + 1, 'n')}; }),
       "a malformed image"},
      {"too many notes", with([](PreviewImage& i) { i.notes.assign(kMaxPreviewNotes + 1, "n"); }),
       "too many notes"},
      {"an unknown failure", Body(EncodeDrawing(1, PreviewFailure{"disk", 0, "full"})),
       "an unknown kind of failure"},
      {"a message of control characters",
       Body(EncodeDrawing(1, PreviewFailure{"render", 0, "\x1b[2J"})), "a message that is no line"},
  };
  // Each case must be refused and must name its reason exactly; SCOPED_TRACE tells which case a
  // failed expectation came from.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(DecodeDrawAnswer(c.body, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(PreviewProtocol, TheWorkerRefusesRequestsTheHostNeverSends) {
  struct Case {
    const char* what;
    PreviewRequest request;
    std::string error;
  };
  // Each request goes unchanged through the host's own encoder, which writes these fields as
  // given: the checks are made only when decoding.
  const std::vector<Case> cases = {
      {"a relative photo path",
       {"<frame/>", "photos/a.jpg", 64, 0},
       "the photo is not an absolute path"},
      {"a size too small",
       {"<frame/>", "", kMinPreviewFit - 1, 0},
       "the size or the frame is out of range"},
      {"a negative frame", {"<frame/>", "", 64, -1}, "the size or the frame is out of range"},
      {"a definition not UTF-8", {"\xc0\xaf", "", 64, 0}, "定义不是 UTF-8 文本"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(DecodeDrawRequest(Body(EncodeDrawRequest({1, c.request})), &error));
    EXPECT_EQ(error, c.error);
  }
  std::string error;
  std::string body = Body(EncodeDrawRequest({1, {"<frame/>", "", 64, 0}}));
  // A body cut two bytes short gives the general error, not one about a field.
  EXPECT_FALSE(DecodeDrawRequest(body.substr(0, body.size() - 2), &error));
  EXPECT_EQ(error, "a malformed draw request");
}

}  // namespace
}  // namespace vmx::host
