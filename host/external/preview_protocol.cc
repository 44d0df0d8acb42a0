// The preview worker's messages: written whole, read field by field with every length checked.
#include "host/external/preview_protocol.h"

#include <algorithm>
#include <string_view>

#include "host/external/design_files.h"
#include "compiler/base/json.h"

namespace vmx::host {
namespace {

// The first byte of each body names its kind, and DecodeDrawAnswer branches on it.
constexpr char kDrawType = 'D';
constexpr char kImageType = 'I';
constexpr char kFailureType = 'F';
// Longer than any path of the photo cache, far shorter than anything that could hurt.
constexpr size_t kMaxPathBytes = 4096;
// The eight-byte signature every PNG file begins with. An image answer whose bytes lack it is
// refused.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

class Writer {
 public:
  explicit Writer(char type) {
    // Reserves the header for Finish to fill once the body's length is known, then makes the type
    // byte the body's first.
    bytes_.resize(kPreviewMessageHeader);
    bytes_ += type;
  }
  Writer& U32(uint32_t value) {
    // Lowest byte first: for example, 0x01020304 is written as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) bytes_ += static_cast<char>(value >> shift);
    return *this;
  }
  Writer& U64(uint64_t value) {
    // Low half first, the order Reader::U64 reads.
    U32(static_cast<uint32_t>(value));
    return U32(static_cast<uint32_t>(value >> 32));
  }
  // A negative number travels as its two's-complement bits, so -1 is written as ff ff ff ff, and
  // Reader::I32 turns it back.
  Writer& I32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
  Writer& Str(std::string_view text) {
    U32(static_cast<uint32_t>(text.size()));
    bytes_.append(text);
    return *this;
  }
  // The header says the body's length.
  std::string Finish() {
    // The length counts the type byte and every field but not the header itself: a 37-byte body
    // writes 25 00 00 00.
    uint32_t body = static_cast<uint32_t>(bytes_.size() - kPreviewMessageHeader);
    for (size_t i = 0; i < kPreviewMessageHeader; ++i)
      bytes_[i] = static_cast<char>(body >> (8 * i));
    // Moving out leaves the buffer empty, so Finish is the last call on a Writer.
    return std::move(bytes_);
  }

 private:
  std::string bytes_;
};

uint32_t LittleU32(std::string_view bytes) {
  uint32_t value = 0;
  // Each byte goes through uint8_t first so that a char above 0x7f is not sign-extended into the
  // higher bits. bytes must hold at least 4 bytes.
  for (size_t i = 0; i < 4; ++i) value |= uint32_t{static_cast<uint8_t>(bytes[i])} << (8 * i);
  return value;
}

// Reads a body front to back; the first field that runs past the end leaves it failed.
class Reader {
 public:
  explicit Reader(std::string_view body) : rest_(body) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return rest_.empty(); }
  char Type() {
    std::string_view byte = Take(1);
    // After a failure every read returns zero or empty, so the decoders read all fields and check
    // ok() once.
    return ok_ ? byte[0] : '\0';
  }
  uint32_t U32() {
    std::string_view bytes = Take(4);
    return ok_ ? LittleU32(bytes) : 0;
  }
  uint64_t U64() {
    uint64_t low = U32();
    // low is read in its own statement because the operands of | are unsequenced, which would
    // leave the two halves' order unspecified.
    return low | uint64_t{U32()} << 32;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  // A text of at most `max` bytes.
  std::string_view Str(size_t max) {
    uint32_t size = U32();
    // The bound is checked before taking, so an announced size above max fails even when that many
    // bytes are present.
    if (size > max) ok_ = false;
    return ok_ ? Take(size) : std::string_view();
  }

 private:
  std::string_view Take(size_t n) {
    // Once failed, the reader stays failed: later Takes return empty views and consume nothing.
    if (!ok_ || rest_.size() < n) {
      ok_ = false;
      return {};
    }
    // The views point into the body, so the body must outlive them, and the decoders copy them
    // into std::string fields.
    std::string_view taken = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return taken;
  }

  std::string_view rest_;
  bool ok_ = true;
};

template <typename T>
std::optional<T> Refused(std::string* error, std::string reason) {
  *error = std::move(reason);
  return std::nullopt;
}

bool Within(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// A line of the answer's texts: UTF-8 without control characters but tabs.
bool IsLine(std::string_view text) {
  // Every byte below 0x20 except tab is rejected, newline and carriage return included; 0x7f
  // passes.
  return vmx::is_utf8(text) && std::none_of(text.begin(), text.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x20 && c != '\t';
         });
}

}  // namespace

std::string EncodeDrawRequest(const DrawRequest& request) {
  // Fields are written in the order DecodeDrawRequest reads them back.
  return Writer(kDrawType)
      .U64(request.id)
      .Str(request.request.text)
      .Str(request.request.photo_path)
      .I32(request.request.fit)
      .I32(request.request.frame)
      .Finish();
}

std::string EncodeDrawing(uint64_t id, const PreviewDrawing& drawing) {
  if (const auto* failure = std::get_if<PreviewFailure>(&drawing)) {
    return Writer(kFailureType)
        .U64(id)
        .Str(failure->kind)
        .I32(failure->code)
        .Str(failure->message)
        .Finish();
  }
  const PreviewImage& image = std::get<PreviewImage>(drawing);
  Writer writer(kImageType);
  // The note count precedes the notes so the reader knows how many texts follow, and the PNG comes
  // last.
  writer.U64(id).I32(image.width).I32(image.height).I32(image.frame).I32(image.frames);
  writer.I32(image.delay).U32(static_cast<uint32_t>(image.notes.size()));
  for (const std::string& note : image.notes) writer.Str(note);
  writer.Str(std::string_view(reinterpret_cast<const char*>(image.png.data()), image.png.size()));
  return writer.Finish();
}

std::optional<size_t> MessageLength(std::string_view received) {
  if (received.size() < kPreviewMessageHeader) return std::nullopt;
  // Only the four header bytes are read; whether the announced length is within bounds is not
  // checked here.
  return LittleU32(received);
}

std::optional<DrawRequest> DecodeDrawRequest(std::string_view body, std::string* error) {
  Reader in(body);
  // A wrong type byte is refused before any further field is read.
  if (in.Type() != kDrawType) return Refused<DrawRequest>(error, "not a draw request");
  DrawRequest request;
  request.id = in.U64();
  request.request.text = in.Str(kMaxPreviewRequestBytes);
  request.request.photo_path = in.Str(kMaxPathBytes);
  request.request.fit = in.I32();
  request.request.frame = in.I32();
  // A short body and leftover bytes after the last field are both refused.
  if (!in.ok() || !in.AtEnd()) return Refused<DrawRequest>(error, "a malformed draw request");
  const PreviewRequest& r = request.request;
  if (std::string problem = DesignTextProblem(r.text); !problem.empty()) {
    return Refused<DrawRequest>(error, problem);
  }
  // An empty path means no photo. Any other path must start with '/' and hold no NUL byte before
  // it can reach read_photo.
  if (!r.photo_path.empty() &&
      (!r.photo_path.starts_with('/') || r.photo_path.find('\0') != std::string::npos)) {
    return Refused<DrawRequest>(error, "the photo is not an absolute path");
  }
  // These are the ranges PreviewRequestOf enforces, checked again because the bytes come from
  // another process.
  if (!Within(r.fit, kMinPreviewFit, kMaxPreviewFit) || !Within(r.frame, 0, kMaxPreviewFrame)) {
    return Refused<DrawRequest>(error, "the size or the frame is out of range");
  }
  return request;
}

std::optional<DrawAnswer> DecodeDrawAnswer(std::string_view body, std::string* error) {
  Reader in(body);
  DrawAnswer answer;
  // The id is read before the type is judged, so an answer of unknown type still consumes it, and
  // both are dropped with the refusal.
  char type = in.Type();
  answer.id = in.U64();
  if (type == kFailureType) {
    PreviewFailure failure;
    // 16 bytes is room for "compile", the longest of the three kinds.
    failure.kind = in.Str(16);
    failure.code = in.I32();
    failure.message = in.Str(kMaxPreviewNoteBytes);
    if (!in.ok() || !in.AtEnd()) return Refused<DrawAnswer>(error, "a malformed failure");
    // Only the three kinds DrawPreview produces are accepted.
    if (failure.kind != "compile" && failure.kind != "photo" && failure.kind != "render") {
      return Refused<DrawAnswer>(error, "an unknown kind of failure");
    }
    if (!IsLine(failure.message)) return Refused<DrawAnswer>(error, "a message that is no line");
    answer.drawing = std::move(failure);
    return answer;
  }
  if (type != kImageType) return Refused<DrawAnswer>(error, "an unknown kind of answer");
  PreviewImage image;
  image.width = in.I32();
  image.height = in.I32();
  image.frame = in.I32();
  image.frames = in.I32();
  image.delay = in.I32();
  uint32_t notes = in.U32();
  // A large count is refused before any note is read, which holds the loop to at most 1000
  // iterations.
  if (notes > kMaxPreviewNotes) return Refused<DrawAnswer>(error, "too many notes");
  // The loop stops at the first failed read, and the check after the PNG reports that failure.
  for (uint32_t i = 0; i < notes && in.ok(); ++i) {
    std::string_view note = in.Str(kMaxPreviewNoteBytes);
    if (in.ok() && !IsLine(note)) return Refused<DrawAnswer>(error, "a note that is no line");
    image.notes.emplace_back(note);
  }
  std::string_view png = in.Str(kMaxPreviewAnswerBytes);
  if (!in.ok() || !in.AtEnd()) return Refused<DrawAnswer>(error, "a malformed image");
  // Width and height must be at least 1, frames may reach 10000 (one past the largest frame a
  // request may ask for), and frame must lie in 0..frames-1, so frames 3 allows frames 0 to 2.
  if (!Within(image.width, 1, kMaxPreviewFit) || !Within(image.height, 1, kMaxPreviewFit) ||
      !Within(image.frames, 1, kMaxPreviewFrame + 1) || !Within(image.frame, 0, image.frames - 1) ||
      image.delay < 0) {
    return Refused<DrawAnswer>(error, "the image's numbers are out of range");
  }
  if (!png.starts_with(kPngSignature)) return Refused<DrawAnswer>(error, "the image is no PNG");
  // Copied out of the body so the answer owns its bytes.
  image.png.assign(png.begin(), png.end());
  answer.drawing = std::move(image);
  return answer;
}

}  // namespace vmx::host
