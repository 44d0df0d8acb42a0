// What `vmftool xml` prints: a definition that vmxmk compiles, with the frame's own photo, back to
// the same frame file.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "compiler/decode/frame_decoder.h"

namespace vmx::decode {

struct WrittenDefinition {
  std::string xml;
  // One line per stored value that no text reads back to exactly, and per record that does not
  // compile back to its own bytes; empty when the definition reproduces the frame.
  std::vector<std::string> notes;
};

// `frame` decoded from `bytes` (the file's start, as decode_frame was given it) without errors.
// Values equal to their defaults are left out; every written value is checked by reading it back
// with the compiler's readers, and the whole definition by compiling its records again.
WrittenDefinition write_definition(const DecodedFrame& frame, std::span<const uint8_t> bytes);

// The same for a frame read from `source` record by record, written to `out` as it goes: memory
// does not grow with the number of records. The frame must decode without errors (decode it
// first with a sink that keeps nothing). Returns the notes.
std::vector<std::string> stream_definition(FrameSource& source, uint64_t file_size,
                                           std::ostream& out);

}  // namespace vmx::decode
