// Frame file input.
#include "compiler/decode/frame_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "compiler/base/bytes.h"
#include "compiler/base/open_input.h"
#include "compiler/decode/frame_decoder.h"
#include "compiler/format/catalogue.h"

namespace vmx::decode {
namespace {

// Closer lets the unique_ptr close the stream with fclose, so every early return below releases
// the file without an explicit close.
struct Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, Closer>;

// Opens path and takes its size from fstat, returning null with error set on failure. errno is
// cleared first so that a failure which sets no errno reports "cannot be opened" instead of an
// older message.
File open_regular(const std::string& path, uint64_t& size, std::string& error) {
  errno = 0;
  File file(open_input(path));
  if (!file) {
    error = errno ? std::strerror(errno) : "cannot be opened";
    return nullptr;
  }
  struct stat st;
  // Only regular files pass, because st_size of a pipe or device gives no byte count to read up
  // to.
  if (::fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return nullptr;
  }
  size = uint64_t(st.st_size);
  return file;
}

}  // namespace

std::optional<FrameBytes> read_frame(const std::string& path, std::string& error) {
  FrameBytes frame;
  File file = open_regular(path, frame.file_size, error);
  if (!file) return std::nullopt;
  // The header first: it says where the photo begins, and nothing after that is needed.
  frame.bytes.resize(size_t(std::min<uint64_t>(frame.file_size, format::kHeaderSize)));
  if (std::fread(frame.bytes.data(), 1, frame.bytes.size(), file.get()) != frame.bytes.size()) {
    error = "read failed";
    return std::nullopt;
  }
  // The second fread continues the stream where the header read stopped, filling from have up to
  // needed. For example, a 10 000-byte file whose header places the payload at 4 000 ends with 4
  // 000 bytes.
  uint64_t needed = bytes_needed(frame.bytes, frame.file_size);
  size_t have = frame.bytes.size();
  frame.bytes.resize(size_t(needed));
  if (std::fread(frame.bytes.data() + have, 1, frame.bytes.size() - have, file.get()) !=
      frame.bytes.size() - have) {
    error = "read failed";
    return std::nullopt;
  }
  return frame;
}

std::unique_ptr<FrameFileSource> FrameFileSource::open(const std::string& path,
                                                       std::string& error) {
  uint64_t file_size = 0;
  File file = open_regular(path, file_size, error);
  if (!file) return nullptr;
  // The descriptor is duplicated so the source owns its own fd once the FILE closes at return;
  // CLOEXEC keeps it out of child processes.
  int fd = ::fcntl(fileno(file.get()), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<FrameFileSource> source(new FrameFileSource(fd, file_size));
  // The header says where the photo begins; nothing after that is read.
  std::vector<uint8_t> header(size_t(std::min<uint64_t>(file_size, format::kHeaderSize)));
  // read refuses anything past readable_, so it is set to the header length for this first read
  // and widened afterwards to what bytes_needed allows.
  source->readable_ = header.size();
  if (!source->read(0, header)) {
    error = "read failed";
    return nullptr;
  }
  source->readable_ = bytes_needed(header, file_size);
  return source;
}

FrameFileSource::~FrameFileSource() { ::close(fd_); }

bool FrameFileSource::read(uint64_t offset, std::span<uint8_t> into) {
  // The bounds check subtracts instead of adding, so offset plus size cannot overflow.
  if (offset > readable_ || into.size() > readable_ - offset) return false;
  constexpr size_t kBuffer = 256 * 1024;
  // Requests larger than the buffer skip it and go straight to pread.
  if (into.size() > kBuffer) return pread_all(offset, into);
  // Refills from offset when the request is not wholly inside the buffer, capped at readable_:
  // offset 1 000 with readable_ 1 500 buffers 500 bytes. On failure the buffer is cleared so no
  // stale range can match.
  if (offset < buffer_offset_ || offset + into.size() > buffer_offset_ + buffer_.size()) {
    buffer_.resize(size_t(std::min<uint64_t>(kBuffer, readable_ - offset)));
    buffer_offset_ = offset;
    if (!pread_all(offset, buffer_)) {
      buffer_.clear();
      return false;
    }
  }
  std::copy_n(buffer_.begin() + ptrdiff_t(offset - buffer_offset_), into.size(), into.begin());
  return true;
}

bool FrameFileSource::pread_all(uint64_t offset, std::span<uint8_t> into) {
  for (size_t done = 0; done < into.size();) {
    // pread may return fewer bytes than asked, so it loops; EINTR retries, while zero (end of
    // file) or any other error fails.
    ssize_t n = ::pread(fd_, into.data() + done, into.size() - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool copy_photo(const std::string& path, uint64_t offset, uint64_t size, std::ostream& out,
                std::string& error) {
  uint64_t file_size = 0;
  File file = open_regular(path, file_size, error);
  if (!file) return false;
  // The range is checked before seeking, again by subtraction, so a size reaching past the end is
  // refused up front.
  if (offset > file_size || size > file_size - offset ||
      std::fseek(file.get(), long(offset), SEEK_SET) != 0) {
    error = "the photo lies outside the file";
    return false;
  }
  std::array<uint8_t, 64 * 1024> buffer;
  for (uint64_t left = size; left > 0;) {
    size_t n = size_t(std::min<uint64_t>(left, buffer.size()));
    if (std::fread(buffer.data(), 1, n, file.get()) != n) {
      error = "the file ended inside the photo";
      return false;
    }
    // Each chunk goes through scramble in place before it is written.
    scramble(std::span(buffer.data(), n));
    out.write(reinterpret_cast<const char*>(buffer.data()), std::streamsize(n));
    // A failed write stops the copy at once, leaving out with the chunks already written.
    if (!out) {
      error = "write failed";
      return false;
    }
    left -= n;
  }
  return true;
}

}  // namespace vmx::decode
