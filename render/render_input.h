// What the renderer draws, from a frame file or from a definition compiled in memory by the
// compiler's own code (so a preview shows exactly what vmxmk would make).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/decode/frame_decoder.h"
#include "render/design.h"

namespace vmx::render {

// The design a decoded frame holds, value by value.
Design design_of(const decode::DecodedFrame& frame);

// Photos larger than this are refused rather than read into memory.
inline constexpr uint64_t kMaxPhotoBytes = 512ull << 20;

// The embedded photo, unscrambled; empty when the frame holds none. Nothing, with `error` set,
// when it cannot be read or is larger than kMaxPhotoBytes.
std::optional<std::vector<uint8_t>> embedded_photo(const std::string& path,
                                                   const decode::DecodedFrame& frame,
                                                   std::string& error);

// A photo file's bytes; nothing, with `error` set, as above.
std::optional<std::vector<uint8_t>> read_photo(const std::string& path, std::string& error);

struct CompiledDefinition {
  int32_t result_code = 0;  // vmxmk's, when it would make no frame file; 0 otherwise
  decode::DecodedFrame frame;
  std::string photo;  // vmxmk's default photo for the definition's path, empty when none exists
};

// Compiles the definition at `path` without a photo and without writing a file, and decodes the
// result. Nothing, with `error` set, when the definition cannot be read at all.
std::optional<CompiledDefinition> compile_definition(const std::string& path, std::string& error);

// The same for a definition's text as "-is" takes it (the designer's, say); `photo` stays empty.
CompiledDefinition compile_definition_text(std::string_view text);

}  // namespace vmx::render
