// Copying the photo into the frame file, scrambled, at the speed of a plain file copy.
#pragma once

#include "compiler/frame/frame_file.h"

namespace vmx {

enum class PayloadCopy {
  kCopied,
  kTooLarge,    // the frame's int32 offsets and sizes could not describe the result
  kReadFailed,  // a read failed, or the file's size changed while it was read
};

// Appends everything the regular file behind `photo` holds to `file`, each byte XORed with the
// scramble mask. The size the file had when the copy began is the size it must keep: a photo
// cut short or grown meanwhile is a failure, never a torn payload.
PayloadCopy append_scrambled(int photo, FrameFile& file);
// The same for a photo a caller holds in memory.
PayloadCopy append_scrambled(std::span<const uint8_t> photo, FrameFile& file);

}  // namespace vmx
