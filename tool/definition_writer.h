// What `vmftool xml` prints: a definition that vmxmk compiles, with the frame's own photo, back to
// the same frame file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tool/frame_decoder.h"

namespace vmx::tool {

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

}  // namespace vmx::tool
