// Fuzz target for libvimox's frame entry points, through its C interface as a caller uses it: any
// bytes decoded, written back as a definition and their photo taken out. None may crash, read
// outside the bytes or leak, and all three must agree on whether the frame is damaged.
#include <vimox.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* json = nullptr;
  char* xml = nullptr;
  char* notes = nullptr;
  unsigned char* photo = nullptr;
  size_t photo_size = 0;
  int32_t decoded = vimox_decode(data, size, &json);
  int32_t written = vimox_to_xml(data, size, &xml, &notes);
  int32_t extracted = vimox_photo_bytes(data, size, &photo, &photo_size);
  bool damaged = decoded == VIMOX_ERROR_DAMAGED;
  if (decoded != VIMOX_OK && !damaged) std::abort();
  if (written != decoded || extracted != decoded || !json) std::abort();
  if (damaged != (xml == nullptr) || (photo == nullptr && photo_size != 0)) std::abort();
  vimox_free(json);
  vimox_free(xml);
  vimox_free(notes);
  vimox_free(photo);
  return 0;
}
