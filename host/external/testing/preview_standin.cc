// A stand-in for the preview worker that does what each request's text says, to show what the
// host makes of a worker that crashes, spins, sleeps, eats memory or answers nonsense:
//   draw     a tiny image answer        crash   SIGILL           spin   processor time without end
//   sleep    never answers              exit    ends, status 3   memory  allocates until refused
//   garbage  a body that is no answer   huge    announces 1 GiB  other   answers another number
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "host/external/preview_protocol.h"
#include "host/external/testing/preview_standin.h"

namespace {

using namespace vmx::host;

bool ReadExactly(char* into, size_t size) {
  while (size > 0) {
    ssize_t n = read(STDIN_FILENO, into, size);
    if (n <= 0) return false;
    into += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n <= 0) std::exit(1);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Reserved, never touched: only the bound on the address space can refuse it, and no memory of
// the machine is used whether it does or not. Gives up past 64 GiB (no bound was set).
PreviewDrawing EatMemory() {
  std::vector<std::unique_ptr<char[]>> blocks;
  try {
    for (int i = 0; i < 1024; ++i) blocks.emplace_back(new char[64 << 20]);
  } catch (const std::bad_alloc&) {
    return PreviewFailure{"render", 0, "not enough memory"};
  }
  return PreviewFailure{"render", 0, "no bound on the address space"};
}

}  // namespace

int main() {
  std::string body;
  for (;;) {
    char header[kPreviewMessageHeader];
    if (!ReadExactly(header, sizeof header)) return 0;
    body.resize(*MessageLength(std::string_view(header, sizeof header)));
    if (!ReadExactly(body.data(), body.size())) return 1;
    std::string error;
    std::optional<DrawRequest> request = DecodeDrawRequest(body, &error);
    if (!request) return 1;
    const std::string& what = request->request.text;
    uint64_t id = request->id;
    if (what == "crash") {
      // Not SIGSEGV, which a sanitizer's handler would turn into an abort.
      raise(SIGILL);
    } else if (what == "spin") {
      volatile uint64_t turns = 0;
      for (;;) turns = turns + 1;
    } else if (what == "sleep") {
      for (;;) pause();
    } else if (what == "exit") {
      return 3;
    } else if (what == "memory") {
      WriteAll(EncodeDrawing(id, EatMemory()));
    } else if (what == "garbage") {
      WriteAll(std::string("\x05\0\0\0nope!", 9));
    } else if (what == "huge") {
      WriteAll(std::string("\0\0\0\x40", 4));
    } else if (what == "other") {
      WriteAll(EncodeDrawing(id + 1, testing::StandInImage()));
    } else {
      WriteAll(EncodeDrawing(id, testing::StandInImage()));
    }
  }
}
