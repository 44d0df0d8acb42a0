/* A user's C99 program against libvimox: renders a frame to PNG, says in words why a compile
 * failed, and holds the header's version to the library's, at compile time and at run time.
 * Usage: c_program_test SAMPLE.xml SAMPLE.jpg OUT.png */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vimox.h>

#if !defined(VIMOX_VERSION_NUMBER) || VIMOX_VERSION_NUMBER < 10000
#error "vimox.h gives no usable VIMOX_VERSION_NUMBER"
#endif
#if VIMOX_VERSION_NUMBER != VIMOX_VERSION_MAJOR * 10000 + VIMOX_VERSION_MINOR * 100 + \
                                VIMOX_VERSION_PATCH
#error "VIMOX_VERSION_NUMBER does not follow its parts"
#endif

/* Gives a malloc'd buffer holding the whole file, with its length in *size, or NULL when the file
   cannot be opened, measured, allocated or fully read; the caller frees it. The extra byte means
   an empty file still gets a pointer that is not NULL. */
static char *read_all(const char *path, size_t *size) {
  FILE *in = fopen(path, "rb");
  char *bytes = NULL;
  long length;
  if (!in) return NULL;
  if (fseek(in, 0, SEEK_END) == 0 && (length = ftell(in)) >= 0 && fseek(in, 0, SEEK_SET) == 0 &&
      (bytes = malloc((size_t)length + 1)) != NULL) {
    *size = fread(bytes, 1, (size_t)length, in);
    /* A short read counts as a failure, so a caller never works on part of a file. */
    if (*size != (size_t)length) {
      free(bytes);
      bytes = NULL;
    }
  }
  fclose(in);
  return bytes;
}

int main(int argc, char **argv) {
  size_t definition_size = 0, photo_size = 0, png_size = 0;
  char *definition, *photo, *messages = NULL;
  unsigned char *frame = NULL;
  size_t frame_size = 0;
  vimox_compile_options compile = VIMOX_COMPILE_OPTIONS_INIT;
  vimox_render_options render = VIMOX_RENDER_OPTIONS_INIT;
  vimox_image *image = NULL;
  const unsigned char *png;
  FILE *out;
  int32_t code;

  /* Exit code 2 means wrong usage or an unreadable input, and 1 means the library failed. */
  if (argc != 4) return 2;
  /* This catches a header and a library that disagree at run time, which the compile-time checks
     cannot see. */
  if (vimox_version_number() != VIMOX_VERSION_NUMBER) {
    fprintf(stderr, "header %d, library %d\n", VIMOX_VERSION_NUMBER, (int)vimox_version_number());
    return 1;
  }
  definition = read_all(argv[1], &definition_size);
  photo = read_all(argv[2], &photo_size);
  if (!definition || !photo) return 2;

  /* A failing compile, in words. */
  code = vimox_compile("<frame/>", 8, NULL, NULL, NULL, NULL);
  printf("compile: %d: %s\n", (int)code, vimox_strerror(code));

  /* Photo bytes are given, so the library does not look at a photo path. */
  compile.photo_bytes = photo;
  compile.photo_size = photo_size;
  code = vimox_compile(definition, definition_size, &compile, &frame, &frame_size, &messages);
  /* The messages come back on success too; vimox_free is free(), which accepts NULL. */
  vimox_free(messages);
  if (code != 0) {
    fprintf(stderr, "compile: %s\n", vimox_strerror(code));
    return 1;
  }

  render.format = VIMOX_FORMAT_PNG;
  /* vimox_render sets messages to NULL first, so the pointer freed above is not kept. */
  code = vimox_render(frame, frame_size, &render, &image, &messages);
  if (code != VIMOX_OK) {
    fprintf(stderr, "render: %s: %s", vimox_strerror(code), messages ? messages : "");
    return 1;
  }
  vimox_free(messages);
  png = vimox_image_bytes(image, &png_size);
  out = fopen(argv[3], "wb");
  /* A short write or a failing close counts as a failure. */
  if (!out || fwrite(png, 1, png_size, out) != png_size || fclose(out) != 0) return 1;
  printf("render: %d x %d, %d frame(s)\n", (int)vimox_image_width(image),
         (int)vimox_image_height(image), (int)vimox_image_frames(image));

  vimox_image_free(image);
  /* The frame is released with vimox_free, while the image needs vimox_image_free. */
  vimox_free(frame);
  free(definition);
  free(photo);
  return 0;
}
