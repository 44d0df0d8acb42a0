// Checked binary output for frame files.
#include "compiler/frame/frame_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace vmx {
namespace {

// A large photo is handed to the disk while it is still being copied, a stretch at a time, so that
// the sync at the end has little left to wait for. Small files never reach this.
constexpr int64_t kWritebackStretch = 8 << 20;

}  // namespace

std::unique_ptr<FrameFile> FrameFile::create(const std::string& path, SyncGroup* group) {
  std::unique_ptr<ReplacingFile> target = ReplacingFile::open(path, group);
  if (!target) return nullptr;
  // The stream gets a descriptor of its own: fclose closes it, and the target keeps its own for
  // syncing and renaming.
  int fd = ::fcntl(target->fd(), F_DUPFD_CLOEXEC, 0);
  std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "wb+");
  if (!file) {
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<FrameFile>(new FrameFile(std::move(target), file));
}

std::unique_ptr<FrameFile> FrameFile::in_memory(std::vector<uint8_t>& bytes) {
  bytes.clear();
  return std::unique_ptr<FrameFile>(new FrameFile(bytes));
}

FrameFile::~FrameFile() { discard(); }

void FrameFile::discard() {
  if (memory_) memory_->clear();
  memory_ = nullptr;
  if (file_) std::fclose(file_);
  file_ = nullptr;
  target_.reset();
}

void FrameFile::write(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  if (memory_) {
    // Writes after a rewind overwrite; the frame is only ever rewound to rewrite its header.
    size_t at = static_cast<size_t>(position_);
    if (memory_->size() < at + bytes.size()) memory_->resize(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), memory_->begin() + static_cast<ptrdiff_t>(at));
  } else if (!file_ || std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    failed_ = true;
  }
  position_ += static_cast<int64_t>(bytes.size());
  length_ = std::max(length_, position_);
  if (file_ && position_ - written_back_ >= kWritebackStretch && std::fflush(file_) == 0) {
    // Only starts the writing; the outcome shows in the sync at the end.
    (void)::sync_file_range(fileno(file_), written_back_, position_ - written_back_,
                            SYNC_FILE_RANGE_WRITE);
    written_back_ = position_;
  }
}

void FrameFile::rewind() {
  if (!memory_ && (!file_ || std::fseek(file_, 0, SEEK_SET) != 0)) failed_ = true;
  position_ = 0;
  written_back_ = 0;
}

bool FrameFile::close() {
  if (memory_) {
    if (failed_) memory_->clear();
    memory_ = nullptr;
    return !failed_;
  }
  if (file_) {
    // fclose flushes the buffer; a failure there is the last chance to notice a short write.
    if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
  }
  if (target_ && (failed_ || !target_->commit(length_))) failed_ = true;
  target_.reset();
  return !failed_;
}

void remove_output(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) ::unlink(path.c_str());
}

}  // namespace vmx
