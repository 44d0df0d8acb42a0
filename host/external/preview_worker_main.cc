// trelvan-preview: the designer's preview worker. Started by Trelvan with a socket as its standard
// input and output, it draws each request it reads there and writes the answer back, until the
// socket ends. Its bounds are set by Trelvan; its standard error is Trelvan's.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "host/external/preview.h"
#include "host/external/preview_protocol.h"
#include "host/external/preview_worker.h"

namespace {

using vmx::host::kPreviewMessageHeader;

// Reads exactly `size` bytes; false at the end of the input (or an error) before them.
bool ReadExactly(int fd, char* into, size_t size) {
  while (size > 0) {
    ssize_t n = read(fd, into, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

int Serve(int channel) {
  std::string body;
  for (;;) {
    char header[kPreviewMessageHeader];
    if (!ReadExactly(channel, header, sizeof header)) return 0;  // the host has gone
    size_t length = *vmx::host::MessageLength(std::string_view(header, sizeof header));
    if (length > vmx::host::kMaxPreviewRequestBytes) {
      std::fprintf(stderr, "trelvan-preview: a request of %zu bytes, more than any\n", length);
      return 2;
    }
    body.resize(length);
    if (!ReadExactly(channel, body.data(), length)) return 2;
    std::string error;
    std::optional<vmx::host::DrawRequest> request = vmx::host::DecodeDrawRequest(body, &error);
    if (!request) {
      std::fprintf(stderr, "trelvan-preview: %s\n", error.c_str());
      return 2;
    }
    vmx::host::PreviewDrawing drawing = vmx::host::DrawPreview(request->request);
    if (!WriteAll(channel, vmx::host::EncodeDrawing(request->id, drawing))) return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1] != vmx::host::kPreviewWorkerArgument) {
    std::fputs("trelvan-preview draws the designer's previews for Trelvan, which starts it.\n",
               stderr);
    return 2;
  }
  // The socket is kept apart from the standard streams: a library that prints to standard output
  // would otherwise write into the answers.
  int channel = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (channel < 0 || nothing < 0 || dup2(nothing, STDIN_FILENO) < 0 ||
      dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::perror("trelvan-preview");
    return 2;
  }
  close(nothing);
  vmx::host::KeepPreviewMemory();
  // Each thread's own arena reserves 64 MiB of address space, which counts against the worker's
  // bound although little of it is used; two are plenty for the image library's threads.
  mallopt(M_ARENA_MAX, 2);
  return Serve(channel);
}
