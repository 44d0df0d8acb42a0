// Any request text, read by the server's pattern.
#include <cstdint>
#include <string_view>

#include "compiler/service/request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vmx::Request;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Request request = vmx::parse_request(text);
  // Every kind has its prefix; limits always carry a width.
  bool consistent = true;
  switch (request.kind) {
    case Request::Kind::kJob:
      consistent = text.starts_with("seqid=") && !request.max_width;
      break;
    case Request::Kind::kLimits:
      consistent = text.starts_with("seqid=") && request.max_width.has_value();
      break;
    case Request::Kind::kQuit:
      consistent = text.starts_with("quit");
      break;
    case Request::Kind::kUnknown:
      break;
  }
  if (!consistent) __builtin_trap();
  return 0;
}
