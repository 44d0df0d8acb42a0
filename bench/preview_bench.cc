// The designer's preview from a change to the image the page shows: the definition's text
// compiled in memory, the cached photo read, the frame drawn at the work area's size, encoded as
// PNG and put into the answer as a data: address (host/external/preview.h), on one thread:
//
//   preview_bench RUNS DIR FIT [WORKER]
//       previews DIR/design.xml over DIR/photo.jpg (render_bench make writes them) at FIT pixels
//       on the longer side RUNS + 1 times and prints "mean_ms best_ms answer_kib first_ms": the
//       mean and best of all runs but the first (which starts the image library, and the worker)
//       and the first. With WORKER (the trelvan-preview program), drawn by it as Trelvan has it
//       drawn: the request and the answer through its socket, the answer checked.
//
// The designer asks for a preview 150 ms after the last change; what it waits for beyond that is
// this figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "host/external/preview.h"
#include "host/external/preview_worker.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: preview_bench RUNS DIR FIT [WORKER]\n");
    return 2;
  }
  vmx::host::KeepPreviewMemory();  // as Trelvan does
  int runs = std::max(1, std::atoi(argv[1]));
  std::string dir = argv[2];
  std::ifstream in(dir + "/design.xml", std::ios::binary);
  vmx::host::PreviewRequest request{std::string(std::istreambuf_iterator<char>(in), {}),
                                    dir + "/photo.jpg", std::atoi(argv[3]), 0};
  vmx::host::DrawInProcess here;
  std::unique_ptr<vmx::host::PreviewWorker> worker;
  if (argc == 5)
    worker = std::make_unique<vmx::host::PreviewWorker>(argv[4], vmx::host::PreviewLimits{});
  vmx::host::PreviewDrawer& drawer =
      worker ? static_cast<vmx::host::PreviewDrawer&>(*worker) : here;
  const std::atomic<bool> overtaken{false};
  double total = 0, best = 1e300, first = 0;
  size_t bytes = 0;
  for (int run = 0; run <= runs; ++run) {
    auto start = std::chrono::steady_clock::now();
    vmx::host::SiteAnswer answer = drawer.Draw(request, overtaken);
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!answer.ok || answer.text.find("\"image\"") == std::string::npos) {
      std::fprintf(stderr, "preview_bench: %s\n", answer.text.c_str());
      return 1;
    }
    bytes = answer.text.size();
    if (run == 0) {
      first = ms;
      continue;
    }
    total += ms;
    best = std::min(best, ms);
  }
  std::printf("%.1f %.1f %.0f %.1f\n", total / runs, best, bytes / 1024.0, first);
  return 0;
}
