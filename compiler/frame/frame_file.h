// The frame file being written: a binary file written front to back, whose header is rewritten at
// the end. Every write, the seek and the close are checked; one failure sticks, so the compile can
// refuse to report a half-written file as made (a full disk must not look like success). The
// bytes go to a ReplacingFile, which reaches the path only when close() succeeds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "compiler/frame/replacing_file.h"

namespace vmx {

class FrameFile {
 public:
  // Opens the place where the file at `path` is made (see ReplacingFile); null when that fails.
  static std::unique_ptr<FrameFile> create(const std::string& path, SyncGroup* group = nullptr);
  // A file that is a caller's buffer (the library's compile to memory): `bytes` is emptied and
  // then holds what is written, complete once close() succeeds.
  static std::unique_ptr<FrameFile> in_memory(std::vector<uint8_t>& bytes);
  ~FrameFile();
  FrameFile(const FrameFile&) = delete;
  FrameFile& operator=(const FrameFile&) = delete;

  void write(std::span<const uint8_t> bytes);
  // The current position: bytes written since the start, or since the last rewind.
  int64_t position() const { return position_; }
  void rewind();
  // Completes the file and puts it at its path; false when this or any earlier operation failed,
  // and then nothing is put there.
  bool close();
  // Gives the file up: whatever stood at the path stays. Also what destruction does.
  void discard();

 private:
  FrameFile(std::unique_ptr<ReplacingFile> target, std::FILE* file)
      : target_(std::move(target)), file_(file) {}
  explicit FrameFile(std::vector<uint8_t>& memory) : file_(nullptr), memory_(&memory) {}
  std::unique_ptr<ReplacingFile> target_;
  std::FILE* file_;
  std::vector<uint8_t>* memory_ = nullptr;  // instead of file_ and target_
  int64_t position_ = 0;
  int64_t length_ = 0;
  int64_t written_back_ = 0;  // bytes handed to the disk's writeback already
  bool failed_ = false;
};

// Removes what a failed compile may have left at `path`, but only a regular file or a symbolic
// link: a directory or a device node of that name is not ours to destroy.
void remove_output(const std::string& path);

}  // namespace vmx
