// The designer's preview: argument checks, one drawing, and the queue that keeps only the newest.
#include "host/external/preview.h"

#include <glib.h>
#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <new>
#include <sstream>
#include <utility>
#include <vector>

#include "compiler/base/json.h"
#include "host/external/design_files.h"
#include "host/runner/paths.h"
#include "host/runner/texts.h"
#include "render/render.h"
#include "render/render_input.h"

namespace vmx::host {
namespace {

// A whole decimal number in [low, high]; nothing for any other text (signs, blanks, "1e3").
std::optional<int32_t> NumberIn(std::string_view text, int32_t low, int32_t high) {
  // from_chars accepts a leading minus but no plus or blanks. The range check then rejects
  // negatives, an overflowing text fails with result_out_of_range, and end must reach the text's
  // end, so "12px" fails.
  int32_t value = 0;
  auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || problem != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// Encoded straight into the string returned, sized once: a preview's PNG is megabytes, and every
// copy of it is time the designer waits.
std::string DataAddress(const std::vector<uint8_t>& png) {
  static constexpr std::string_view kPrefix = "data:image/png;base64,";
  // Room for the 22-byte prefix plus an upper bound on what the step and close calls write
  // together: a 10-byte PNG reserves 22 + (3+1)*4 + 4 = 42 bytes, of which 22 + 16 end up used.
  std::string address(kPrefix.size() + (png.size() / 3 + 1) * 4 + 4, '\0');
  std::copy(kPrefix.begin(), kPrefix.end(), address.begin());
  char* at = address.data() + kPrefix.size();
  // state and save carry a partial 3-byte group from the step call to the close call, which
  // flushes it with padding.
  gint state = 0, save = 0;
  size_t n = g_base64_encode_step(png.data(), png.size(), FALSE, at, &state, &save);
  n += g_base64_encode_close(FALSE, at + n, &state, &save);
  // Trims the unused reserve so the string ends at the last encoded character.
  address.resize(kPrefix.size() + n);
  return address;
}

}  // namespace

bool IsPhotoKey(std::string_view key) {
  // The dot must sit at index 64 with at least one character after it, so a key of exactly 65
  // characters is refused.
  constexpr size_t kDigits = 64;
  if (key.size() <= kDigits + 1 || key[kDigits] != '.') return false;
  // Only lower-case hexadecimal digits pass; "A" to "F" are refused.
  for (char c : key.substr(0, kDigits)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  std::string_view extension = key.substr(kDigits + 1);
  // The extension must equal a listed one exactly, case included.
  for (std::string_view known : kCachedPhotoExtensions) {
    if (extension == known) return true;
  }
  return false;
}

std::optional<PreviewRequest> PreviewRequestOf(std::span<const std::string> args,
                                               const std::string& photo_folder,
                                               std::string* error) {
  // Arguments are checked in order, and the first failing one sets *error, which is dereferenced
  // without a null check.
  if (args.size() != 4) {
    *error = "wrong number of arguments";
    return std::nullopt;
  }
  PreviewRequest request;
  if (std::string problem = DesignTextProblem(args[0]); !problem.empty()) {
    *error = problem;
    return std::nullopt;
  }
  request.text = args[0];
  // An empty key means no photo. A key is joined onto photo_folder only after IsPhotoKey passes,
  // so it holds no slash, and with no folder configured every key is refused.
  if (!args[1].empty()) {
    if (!IsPhotoKey(args[1]) || photo_folder.empty()) {
      *error = "not a photo of the cache";
      return std::nullopt;
    }
    request.photo_path = JoinPath(photo_folder, args[1]);
  }
  std::optional<int32_t> fit = NumberIn(args[2], kMinPreviewFit, kMaxPreviewFit);
  if (!fit) {
    *error = "the size must be a whole number from " + std::to_string(kMinPreviewFit) + " to " +
             std::to_string(kMaxPreviewFit);
    return std::nullopt;
  }
  request.fit = *fit;
  // An empty frame leaves request.frame at 0, so "" and "0" give the same request.
  if (!args[3].empty()) {
    std::optional<int32_t> frame = NumberIn(args[3], 0, kMaxPreviewFrame);
    if (!frame) {
      *error = "the frame must be a whole number from 0 to " + std::to_string(kMaxPreviewFrame);
      return std::nullopt;
    }
    request.frame = *frame;
  }
  return request;
}

PreviewDrawing DrawPreview(const PreviewRequest& request) {
  try {
    std::vector<uint8_t> photo;
    if (!request.photo_path.empty()) {
      std::string reason;
      // A photo that cannot be read fails the whole preview with kind "photo" and code 0, instead
      // of drawing on the gray canvas.
      std::optional<std::vector<uint8_t>> bytes = render::read_photo(request.photo_path, reason);
      if (!bytes) return PreviewFailure{"photo", 0, "the photo " + reason};
      photo = std::move(*bytes);
    }
    render::CompiledDefinition compiled = render::compile_definition_text(request.text);
    // Any nonzero compile result stops before drawing and is passed on as the failure's code.
    if (compiled.result_code != 0) {
      return PreviewFailure{"compile", compiled.result_code, "vmxmk would make no frame file"};
    }
    render::Design design = render::design_of(compiled.frame);
    render::Options options;
    options.fit = request.fit;
    // As the renderer counts them: at least one frame, at most its limit.
    int32_t frames = std::clamp(design.frame_count, 1, options.limits.max_frames);
    int32_t frame = std::min(request.frame, frames - 1);
    options.frame = frame;
    // Shown at once and replaced at the next change: stored, not deflated.
    options.png_compression = 0;
    render::Rendered rendered = render::render(design, photo, options, render::Format::kPng);
    PreviewImage image;
    image.png = std::move(rendered.bytes);
    image.width = rendered.width;
    image.height = rendered.height;
    image.frame = frame;
    image.frames = frames;
    // With no delays reported, the answer gives 100 ms.
    image.delay = rendered.delays.empty() ? 100 : rendered.delays[0];
    image.notes = std::move(rendered.notes);
    return image;
  } catch (const render::RenderError& e) {
    return PreviewFailure{"render", 0, e.what()};
  } catch (const std::bad_alloc&) {
    return PreviewFailure{"render", 0, std::string(kPreviewOutOfMemory)};
  } catch (const std::exception& e) {
    return PreviewFailure{"render", 0, e.what()};
  }
}

// The failure travels in the JSON body while the answer's first field stays true.
SiteAnswer PreviewAnswer(std::string_view kind, int32_t code, std::string_view message) {
  std::ostringstream text;
  JsonWriter json(text);
  json.begin_object();
  json.key("error").value(kind);
  json.key("code").value(code);
  json.key("message").value(message);
  json.end_object();
  return {true, text.str()};
}

SiteAnswer PreviewAnswer(const PreviewDrawing& drawing) {
  if (const auto* failure = std::get_if<PreviewFailure>(&drawing)) {
    return PreviewAnswer(failure->kind, failure->code, failure->message);
  }
  const PreviewImage& image = std::get<PreviewImage>(drawing);
  std::ostringstream text;
  JsonWriter json(text);
  json.begin_object();
  // The PNG goes inline as a base64 data address.
  json.key("image").value(DataAddress(image.png));
  json.key("width").value(image.width);
  json.key("height").value(image.height);
  json.key("frame").value(image.frame);
  json.key("frames").value(image.frames);
  json.key("delay").value(image.delay);
  json.key("notes").begin_array();
  for (const std::string& note : image.notes) json.value(note);
  json.end_array();
  json.end_object();
  // Moving out of the stream takes its text without a copy, and the encoded image is most of that
  // text.
  return {true, std::move(text).str()};
}

SiteAnswer RenderPreview(const PreviewRequest& request) {
  return PreviewAnswer(DrawPreview(request));
}

PreviewQueue::PreviewQueue(BackgroundWork& work, PreviewDrawer& drawer)
    : work_(work), drawer_(drawer) {}

void PreviewQueue::Submit(PreviewRequest request, SiteReply reply) {
  // Each request takes a number, and only the drawing whose number still equals newest_ when it
  // ends keeps its answer.
  ++newest_;
  if (!drawing_) {
    Start(std::move(request), std::move(reply));
    return;
  }
  if (waiting_) waiting_->reply({true, std::string(kSupersededAnswer)});
  // exchange returns the flag's old value, so Wake is called only for the first request that
  // overtakes a drawing, not for each later one.
  if (drawing_overtaken_ && !drawing_overtaken_->exchange(true)) drawer_.Wake();
  waiting_ = Waiting{std::move(request), std::move(reply)};
}

void PreviewQueue::Start(PreviewRequest request, SiteReply reply) {
  drawing_ = true;
  drawing_reply_ = std::move(reply);
  uint64_t number = newest_;
  // Each drawing gets a fresh flag, shared with its work closure, so setting the flag for a later
  // drawing cannot touch an earlier one.
  drawing_overtaken_ = std::make_shared<std::atomic<bool>>(false);
  // The closure holds the drawer by reference and the flag and request by value, which is why the
  // drawer must outlive the queue's work.
  work_.Run([&drawer = drawer_, overtaken = drawing_overtaken_, request = std::move(request)] {
              return drawer.Draw(request, *overtaken);
            },
            [this, number, alive = std::weak_ptr<int>(alive_)](SiteAnswer answer) {
              if (alive.lock()) Finished(number, std::move(answer));
            });
}

void PreviewQueue::Finished(uint64_t number, SiteAnswer answer) {
  drawing_ = false;
  // Dropping the flag here keeps a later Submit from setting or waking a drawing that has already
  // ended.
  drawing_overtaken_.reset();
  SiteReply reply = std::move(drawing_reply_);
  drawing_reply_ = nullptr;
  if (number != newest_) answer = {true, std::string(kSupersededAnswer)};
  if (reply) reply(std::move(answer));
  if (waiting_) {
    Waiting next = std::move(*waiting_);
    waiting_.reset();
    Start(std::move(next.request), std::move(next.reply));
  }
}

// 64 << 20 is 64 MiB and 128 << 20 is 128 MiB: blocks below the first come from the heap rather
// than mmap, and free heap space up to the second is kept rather than returned to the system.
void KeepPreviewMemory() {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

}  // namespace vmx::host
