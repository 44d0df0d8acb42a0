// Fuzz target for libvimox's frame entry points, through its C interface as a caller uses it: any
// bytes decoded, written back as a definition, their photo taken out and rendered. None may crash,
// read outside the bytes or leak, and all four must agree on whether the frame is damaged; a
// render of an undamaged frame draws it or says why not. The render is held to a small output so
// that each input stays quick.
#include <vimox.h>

#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define VMX_VIMOX_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VMX_VIMOX_FUZZ_ASAN 1
#endif
#endif
#ifdef VMX_VIMOX_FUZZ_ASAN
// The renderer's text goes through Pango and fontconfig, whose font caches live until the process
// ends. The renderer tells the leak checker so, but inside the shared library, which exports none
// of its own names, it goes unheard: the program says it again.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpangoft2\nleak:libpango-1.0.so\n";
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* json = nullptr;
  char* xml = nullptr;
  char* notes = nullptr;
  unsigned char* photo = nullptr;
  size_t photo_size = 0;
  int32_t decoded = vimox_decode(data, size, &json);
  int32_t written = vimox_to_xml(data, size, &xml, &notes);
  int32_t extracted = vimox_photo_bytes(data, size, &photo, &photo_size);
  vimox_render_options options = VIMOX_RENDER_OPTIONS_INIT;
  options.format = VIMOX_FORMAT_RGBA;
  options.frame = 0;
  options.fit = 32;
  options.max_side = 4096;
  options.max_pixels = 1 << 20;
  options.max_photo_pixels = 1 << 22;
  vimox_image* image = nullptr;
  char* render_messages = nullptr;
  int32_t rendered = vimox_render(data, size, &options, &image, &render_messages);
  bool damaged = decoded == VIMOX_ERROR_DAMAGED;
  if (rendered == VIMOX_ERROR_DAMAGED ? !damaged : (damaged || (rendered != VIMOX_OK &&
                                                                rendered != VIMOX_ERROR_RENDER)))
    std::abort();
  if ((rendered == VIMOX_OK) != (image != nullptr) || !render_messages) std::abort();
  size_t pixels_size = 0;
  vimox_image_bytes(image, &pixels_size);
  if (image && pixels_size != size_t(vimox_image_width(image)) *
                                  size_t(vimox_image_height(image)) * 4)
    std::abort();
  vimox_image_free(image);
  vimox_free(render_messages);
  if (decoded != VIMOX_OK && !damaged) std::abort();
  if (written != decoded || extracted != decoded || !json) std::abort();
  if (damaged != (xml == nullptr) || (photo == nullptr && photo_size != 0)) std::abort();
  vimox_free(json);
  vimox_free(xml);
  vimox_free(notes);
  vimox_free(photo);
  return 0;
}
