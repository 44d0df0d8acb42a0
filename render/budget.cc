#include "render/budget.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "render/pass.h"

namespace vmx::render {

using vips::VImage;

namespace {

// The processor time the process has taken, over all its threads, in seconds: what a render costs
// whatever else the machine runs (a clock on the wall would stop renders on a busy machine).
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

struct Budget::Watch {
  enum Stop : int { kNone, kTime, kMemory };
  double deadline = 0;  // in cpu_seconds()
  int32_t seconds = 0;
  int64_t max_memory = 0;
  std::atomic<int> stop{kNone};
};

namespace {

// A pass that copies its input, tile by tile, and fails the drawing once the watch says stop: the
// processor time allowed is spent, or the library holds more pixel memory than allowed. Checked on every tile by
// the thread that draws it, so a computation ends within a tile's time of running out.
class Guard final : public Pass {
 public:
  explicit Guard(std::shared_ptr<Budget::Watch> watch) : watch_(std::move(watch)) {}
  bool bytes_only() const override { return false; }
  bool proceed() const override;
  void run(VipsRegion* in, VipsRegion* out) const override {
    const VipsRect& r = out->valid;
    const size_t row = size_t(VIPS_IMAGE_SIZEOF_PEL(out->im)) * size_t(r.width);
    for (int y = r.top; y < r.top + r.height; ++y)
      std::memcpy(VIPS_REGION_ADDR(out, r.left, y), VIPS_REGION_ADDR(in, r.left, y), row);
  }

 private:
  std::shared_ptr<Budget::Watch> watch_;
};

int depth_of(VipsImage* image, std::unordered_map<VipsImage*, int>& seen) {
  // Only a partial image is drawn by computing its inputs; one in memory or in a file (or being
  // written to one) is read as it is, whatever made it.
  if (image->dtype != VIPS_IMAGE_PARTIAL) return 0;
  auto [at, fresh] = seen.try_emplace(image, 0);
  if (!fresh) return at->second;
  int deepest = 0;
  // The library links each image to the images its pixels are computed from (its "upstream").
  for (GSList* p = image->upstream; p; p = p->next)
    deepest = std::max(deepest, depth_of(static_cast<VipsImage*>(p->data), seen));
  return seen[image] = deepest + 1;
}

}  // namespace

bool Guard::proceed() const {
  int stop = watch_->stop.load(std::memory_order_relaxed);
  if (stop == Budget::Watch::kNone) {
    if (cpu_seconds() > watch_->deadline) stop = Budget::Watch::kTime;
    else if (int64_t(vips_tracked_get_mem()) > watch_->max_memory) stop = Budget::Watch::kMemory;
    if (stop != Budget::Watch::kNone) watch_->stop.store(stop, std::memory_order_relaxed);
  }
  if (stop == Budget::Watch::kNone) return true;
  vips_error("vmx_guard", "%s", "the render's means are spent");
  return false;
}

Budget::Budget(const Limits& limits) : limits_(limits), watch_(std::make_shared<Watch>()) {
  watch_->seconds = std::max(1, limits.max_seconds);
  watch_->deadline = cpu_seconds() + watch_->seconds;
  watch_->max_memory = limits.max_memory;
}

int Budget::depth(const VImage& image) {
  std::unordered_map<VipsImage*, int> seen;
  return depth_of(image.get_image(), seen);
}

VImage Budget::guarded(const VImage& image) const { return run_pass(image, std::make_unique<Guard>(watch_)); }

VImage Budget::keep(const VImage& image) const {
  if (int64_t(image.width()) * image.height() <= kInMemoryPixels) return guarded(image).copy_memory();
  VImage stored = VImage::new_temp_file("%s.v");
  guarded(image).write(stored);
  return stored;
}

VImage Budget::bounded(const VImage& image, int deeper_than) const {
  int most = deeper_than >= 0 ? std::min(deeper_than, limits_.max_depth) : limits_.max_depth;
  return depth(image) > most ? keep(image) : image;
}

std::string Budget::stopped() const {
  switch (watch_->stop.load()) {
    case Watch::kTime:
      return "the picture took more than " + std::to_string(watch_->seconds) +
             " s of processor time to draw (max_seconds); nothing drawn";
    case Watch::kMemory:
      return "the picture needed more than " + std::to_string(watch_->max_memory >> 20) +
             " MiB of memory to draw (max_memory); nothing drawn";
    default:
      return "";
  }
}

}  // namespace vmx::render
