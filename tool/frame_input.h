// Reading frame files from disk: the leading bytes the decoder needs, never the whole photo, and
// the photo itself streamed through a fixed buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vmx::tool {

struct FrameBytes {
  std::vector<uint8_t> bytes;  // the header and the records: up to the photo, or the whole file
  uint64_t file_size = 0;
};

// Nothing, with `error` set, when the file cannot be opened or read or is not a regular file.
std::optional<FrameBytes> read_frame(const std::string& path, std::string& error);

// Copies `size` bytes from `offset` of the file at `path` to `out`, each XORed with the scramble
// mask, 64 KiB at a time. False, with `error` set, when the file cannot be read or ends early.
bool copy_photo(const std::string& path, uint64_t offset, uint64_t size, std::ostream& out,
                std::string& error);

}  // namespace vmx::tool
