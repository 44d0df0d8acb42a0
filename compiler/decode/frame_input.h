// Reading frame files from disk: the leading bytes the decoder needs, never the whole photo, and
// the photo itself streamed through a fixed buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "compiler/decode/frame_decoder.h"

namespace vmx::decode {

struct FrameBytes {
  std::vector<uint8_t> bytes;  // the header and the records: up to the photo, or the whole file
  uint64_t file_size = 0;
};

// Nothing, with `error` set, when the file cannot be opened or read or is not a regular file.
std::optional<FrameBytes> read_frame(const std::string& path, std::string& error);

// A frame file read where the decoder asks (see FrameSource): the header and the records, one
// record at a time, never the photo.
class FrameFileSource final : public FrameSource {
 public:
  // Nothing, with `error` set, when the file cannot be opened or is not a regular file.
  static std::unique_ptr<FrameFileSource> open(const std::string& path, std::string& error);
  ~FrameFileSource() override;
  uint64_t file_size() const { return file_size_; }
  uint64_t size() const override { return readable_; }
  bool read(uint64_t offset, std::span<uint8_t> into) override;

 private:
  FrameFileSource(int fd, uint64_t file_size) : fd_(fd), file_size_(file_size) {}
  bool pread_all(uint64_t offset, std::span<uint8_t> into);
  int fd_;
  uint64_t file_size_;
  uint64_t readable_ = 0;
  // Records are small and read front to back: one read serves many of them.
  std::vector<uint8_t> buffer_;
  uint64_t buffer_offset_ = 0;
};

// Copies `size` bytes from `offset` of the file at `path` to `out`, each XORed with the scramble
// mask, 64 KiB at a time. False, with `error` set, when the file cannot be read or ends early.
bool copy_photo(const std::string& path, uint64_t offset, uint64_t size, std::ostream& out,
                std::string& error);

}  // namespace vmx::decode
