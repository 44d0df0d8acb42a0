// The designer's preview: the definition the page holds and its photo, taken from the host's
// private photo cache by the name the host gave it, compiled in memory as vmxmk would and drawn by
// the renderer, small enough for the work area. Drawing takes long enough to stall the window, so
// it runs away from the main loop (the BackgroundWork seam), through a PreviewDrawer (in the
// desktop program, a bounded worker process: preview_worker.h); a newer request replaces the one
// still waiting, and an answer that a newer request has overtaken is not shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/external/site_answer.h"

namespace vmx::host {

// The longer side of a preview, in pixels: from a thumbnail to a large screen's work area.
inline constexpr int32_t kMinPreviewFit = 16;
inline constexpr int32_t kMaxPreviewFit = 4096;
// The largest photo previewed: a 100-megapixel JPEG is far smaller.
inline constexpr size_t kMaxPreviewPhotoBytes = 64 << 20;
// Frames beyond any a design can show (the renderer draws at most 100).
inline constexpr int32_t kMaxPreviewFrame = 9999;

// One preview to draw, its arguments checked.
struct PreviewRequest {
  std::string text;        // the definition
  std::string photo_path;  // in the photo cache; "" draws on a gray canvas
  int32_t fit = 0;         // the image's longer side at most
  int32_t frame = 0;       // from 0; a design with fewer frames shows its last
};

// Whether `key` is a name the photo cache gives (see CachePhoto): 64 lower-case hexadecimal
// digits, a dot and one of the extensions it uses. Nothing else of the page's becomes a path.
bool IsPhotoKey(std::string_view key);

// renderPreview's arguments: the definition's text, the photo's key in the cache ("" for none),
// the longer side (decimal, kMinPreviewFit to kMaxPreviewFit) and the frame ("" for the first).
// nullopt with the reason in *error when one of them is not so.
std::optional<PreviewRequest> PreviewRequestOf(std::span<const std::string> args,
                                               const std::string& photo_folder, std::string* error);

// A drawn preview: one frame as a PNG.
struct PreviewImage {
  std::vector<uint8_t> png;
  int32_t width = 0;
  int32_t height = 0;
  int32_t frame = 0;   // the frame drawn
  int32_t frames = 0;  // of the design, as the renderer counts them
  int32_t delay = 0;   // milliseconds
  std::vector<std::string> notes;
};

// Why nothing was drawn: `kind` is "compile" (with vmxmk's result code), "photo" or "render".
struct PreviewFailure {
  std::string kind;
  int32_t code = 0;
  std::string message;
};

using PreviewDrawing = std::variant<PreviewImage, PreviewFailure>;

// Compiles and draws one preview; touches nothing but its request, so it may run on any thread.
PreviewDrawing DrawPreview(const PreviewRequest& request);

// The page's answer for a drawing, always `ok`, JSON:
//   {"image": "data:image/png;base64,...", "width", "height", "frame", "frames", "delay", "notes"}
// or, when nothing can be drawn, {"error": "compile"|"photo"|"render", "code", "message"}.
SiteAnswer PreviewAnswer(const PreviewDrawing& drawing);
SiteAnswer PreviewAnswer(std::string_view kind, int32_t code, std::string_view message);

// DrawPreview in this process, answered for the page.
SiteAnswer RenderPreview(const PreviewRequest& request);

// Previews allocate pictures and answers of megabytes, again after every change. By default each
// comes from fresh pages of the system, faulted in one by one and handed back when freed, which
// costs about as much as drawing an 800 x 600 preview; kept in the heap instead (blocks up to
// 64 MiB, up to 128 MiB of free space held), the next preview reuses them. Called once, at the
// start of a process that draws previews: it sets how the process's allocator works.
void KeepPreviewMemory();

// The answer to a request a newer one has overtaken.
inline constexpr std::string_view kSupersededAnswer = "{\"superseded\": true}";

// Runs work away from the main loop's thread.
class BackgroundWork {
 public:
  virtual ~BackgroundWork() = default;
  // Runs `work` on another thread, then `done` with its answer on the main loop's thread. `done`
  // is not called once this object is gone.
  virtual void Run(std::function<SiteAnswer()> work, std::function<void(SiteAnswer)> done) = 0;
};

// Makes the answers of the preview queue.
class PreviewDrawer {
 public:
  virtual ~PreviewDrawer() = default;
  // Draws one preview; on the BackgroundWork's thread, one at a time. `overtaken` turns true
  // (from the main loop's thread, followed by Wake) once a newer request has come: the answer
  // will not be shown, and a drawer may give up on it.
  virtual SiteAnswer Draw(const PreviewRequest& request, const std::atomic<bool>& overtaken) = 0;
  // Called from the main loop's thread, while Draw may run, after a drawing's `overtaken` turned.
  virtual void Wake() {}
};

// Draws in the calling process: for tests, and as the worker process itself draws.
class DrawInProcess final : public PreviewDrawer {
 public:
  SiteAnswer Draw(const PreviewRequest& request, const std::atomic<bool>&) override {
    return RenderPreview(request);
  }
};

// One preview drawn at a time, the newest next: a request that arrives while one is drawn waits,
// replacing (and answering as superseded) any that waited before it; a drawn preview that a newer
// request has overtaken is answered as superseded too.
class PreviewQueue {
 public:
  // `drawer` makes the answer of each request; it must outlive the queue's work.
  PreviewQueue(BackgroundWork& work, PreviewDrawer& drawer);
  PreviewQueue(const PreviewQueue&) = delete;
  PreviewQueue& operator=(const PreviewQueue&) = delete;

  void Submit(PreviewRequest request, SiteReply reply);

 private:
  void Start(PreviewRequest request, SiteReply reply);
  void Finished(uint64_t number, SiteAnswer answer);

  BackgroundWork& work_;
  PreviewDrawer& drawer_;
  uint64_t newest_ = 0;  // the number of the latest request
  bool drawing_ = false;
  SiteReply drawing_reply_;
  std::shared_ptr<std::atomic<bool>> drawing_overtaken_;  // shared with the drawing's work
  struct Waiting {
    PreviewRequest request;
    SiteReply reply;
  };
  std::optional<Waiting> waiting_;
  // Held by the work's answers: one that arrives after the queue has gone finds it gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace vmx::host
