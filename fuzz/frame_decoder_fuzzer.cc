// Fuzz target for the frame decoder: any bytes, as a frame file, through the decoder, both dump
// forms and, for what decodes cleanly, the definition writer with its recompile check. It must
// never crash, read outside the input or allocate more than the input's size.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <streambuf>

#include "compiler/base/json.h"
#include "compiler/decode/definition_writer.h"
#include "compiler/decode/dump.h"
#include "compiler/decode/frame_decoder.h"

namespace {

// Output goes nowhere; formatting it is what is exercised.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vmx::decode;
  using vmx::JsonWriter;
  std::span<const uint8_t> bytes(data, size);
  NullBuffer buffer;
  std::ostream out(&buffer);

  // As the programs read a file: only the bytes before the photo the header names.
  uint64_t needed = bytes_needed(bytes.first(std::min<size_t>(size, 253)), size);
  std::span<const uint8_t> prefix = bytes.first(static_cast<size_t>(needed));
  DecodedFrame frame = decode_frame(prefix, size);
  print_dump(frame, "fuzz", out);
  print_problems(frame, "fuzz", out);
  JsonWriter json(out);
  print_dump_json(frame, "fuzz", json);
  if (!frame.has_errors()) write_definition(frame, prefix);
  return 0;
}
