// Fuzz target for libvimox's definition entry points, through its C interface: any text checked
// and compiled in memory. Neither may crash or leak, and the check must predict the compile's
// result code (in memory the output can always be written and there is no photo to read).
#include <vimox.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  vimox_check_result* check = nullptr;
  if (vimox_check(text, size, &check) != VIMOX_OK) std::abort();
  unsigned char* frame = nullptr;
  size_t frame_size = 0;
  char* messages = nullptr;
  int32_t code = vimox_compile(text, size, nullptr, &frame, &frame_size, &messages);
  if (code != vimox_check_result_code(check) || !messages || (code == 0) != (frame != nullptr)) std::abort();
  vimox_check_free(check);
  vimox_free(frame);
  vimox_free(messages);
  return 0;
}
