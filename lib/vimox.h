/* libvimox: frames from other programs. Compiles frame definitions into frame files (.vmf) byte
 * for byte as vmxmk does, checks definitions, decodes frame files and writes their definitions
 * back, renders frames to pictures, and gives the definition format as JSON.
 *
 * Every function takes what it needs and keeps nothing between calls: the library has no global
 * state and may be called from several threads at once. Whatever it returns through a pointer
 * argument (texts, frame bytes, check results, images) belongs to the caller, who releases it with
 * vimox_free(), vimox_check_free() or vimox_image_free(). An output pointer may be NULL when the
 * caller does not want that output; the work is done all the same and its result code returned.
 *
 * The interface can grow without breaking callers built against an older header: results are
 * opaque handles read through functions, and every structure a caller fills begins with its own
 * size (set it to sizeof the structure, or start from the _INIT macro), which the library checks.
 * Build with `pkg-config --cflags --libs vimox`; see vimox(3). */
#ifndef VIMOX_H
#define VIMOX_H

#include <stddef.h>
#include <stdint.h>

#include "vimox_version.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VIMOX_API __attribute__((visibility("default")))
#else
#define VIMOX_API
#endif

/* Results. A compile returns vmxmk's result code (its exit status: 0 made, -1 to 20 the reasons it
 * gives, see vmxmk(1)); every function returns one of the codes below when the library itself
 * cannot do what was asked. vimox_strerror() says each in English. */
#define VIMOX_OK 0
#define VIMOX_ERROR_ARGUMENT (-100) /* a required pointer is NULL, or a structure's size is wrong */
#define VIMOX_ERROR_MEMORY (-101)   /* memory ran out */
#define VIMOX_ERROR_DAMAGED (-102)  /* the frame's structure does not add up */
#define VIMOX_ERROR_INTERNAL (-103) /* anything else; never expected */
#define VIMOX_ERROR_RENDER (-104)   /* the frame cannot be drawn as asked; the messages say why */

/* The library's version, "MAJOR.MINOR.PATCH", the same as the programs'. */
VIMOX_API const char *vimox_version(void);
/* The same as a number, VIMOX_VERSION_NUMBER of the library loaded. */
VIMOX_API int32_t vimox_version_number(void);

/* What a result code means, one English phrase; for any code, including ones no function returns
 * ("unknown result code"). The text is static: never released. */
VIMOX_API const char *vimox_strerror(int32_t code);

/* Releases anything the library returned, except check results and images. NULL is ignored. */
VIMOX_API void vimox_free(void *pointer);

/* How to compile. Set size to sizeof(vimox_compile_options) (VIMOX_COMPILE_OPTIONS_INIT does), the
 * rest as wanted; a NULL options pointer is the defaults: no photo, no size limit. */
typedef struct vimox_compile_options {
  size_t size;
  /* The photo to embed: its bytes, or else (photo_bytes NULL) the regular file at photo_path,
   * read as vmxmk reads it. Neither: a frame without a photo. */
  const void *photo_bytes;
  size_t photo_size;
  const char *photo_path;
  /* vmxmk's -limit_size WIDTH,HEIGHT: the largest photo the compile is asked to embed, 0 for no
   * limit. The compile reports it in its messages; like vmxmk, it resizes nothing. */
  int32_t max_width;
  int32_t max_height;
} vimox_compile_options;
#define VIMOX_COMPILE_OPTIONS_INIT {sizeof(vimox_compile_options), NULL, 0, NULL, 0, 0}

/* Compiles the definition text (as vmxmk reads a definition file: to its first zero byte, line
 * ends normalised, within the same bounds) into frame bytes, the file vmxmk would write, in
 * memory. Returns vmxmk's result code; on 0, *frame (release it with vimox_free) holds
 * *frame_size bytes, otherwise it is NULL. *messages receives the text vmxmk prints for this
 * compile, line by line, in order; lines beginning with "@" report progress, the others say what
 * failed. Where vmxmk would print a path of the definition, photo or output that lives in memory,
 * the text says "(memory)". Memory running out fails the compile as it fails vmxmk's: code 1,
 * with "...: out of memory!" in the messages; VIMOX_ERROR_MEMORY only when not even the messages
 * or the frame can be given. frame, frame_size and messages may each be NULL. */
VIMOX_API int32_t vimox_compile(const char *definition, size_t definition_size,
                                const vimox_compile_options *options, unsigned char **frame,
                                size_t *frame_size, char **messages);

/* The same compile into the file at output_path, written as vmxmk writes it: complete or not at
 * all, replacing the file only once every byte has reached the disk. */
VIMOX_API int32_t vimox_compile_to_file(const char *definition, size_t definition_size,
                                        const vimox_compile_options *options,
                                        const char *output_path, char **messages);

/* The findings of a check: an opaque handle, read with the functions below, released with
 * vimox_check_free(). */
typedef struct vimox_check_result vimox_check_result;

/* One finding. Set size to sizeof(vimox_diagnostic) before vimox_check_diagnostic() fills it;
 * the texts live as long as the check result. */
typedef struct vimox_diagnostic {
  size_t size;
  const char *severity; /* "error" (vmxmk fails), "warning" (vmxmk passes it over) */
  int32_t line;         /* 1-based; 0 when the finding has no place in the text */
  int32_t column;       /* 1-based; 0 with line 0 */
  const char *kind;     /* a stable identifier, such as "unknown-child" */
  const char *message;  /* one sentence */
} vimox_diagnostic;
#define VIMOX_DIAGNOSTIC_INIT {sizeof(vimox_diagnostic), NULL, 0, 0, NULL, NULL}

/* Checks a definition text, read as vimox_compile reads it. *result is released with
 * vimox_check_free. Returns VIMOX_OK, or a library error (and *result is NULL). */
VIMOX_API int32_t vimox_check(const char *definition, size_t definition_size,
                              vimox_check_result **result);
/* What vmxmk would return, given a readable photo and output (VIMOX_ERROR_ARGUMENT for NULL). */
VIMOX_API int32_t vimox_check_result_code(const vimox_check_result *result);
/* How many findings (0 for NULL); numbered from 0 in the order of their place in the text. */
VIMOX_API size_t vimox_check_count(const vimox_check_result *result);
/* Fills *diagnostic with finding `index`. VIMOX_ERROR_ARGUMENT for an index past the count or a
 * diagnostic whose size is not set. */
VIMOX_API int32_t vimox_check_diagnostic(const vimox_check_result *result, size_t index,
                                         vimox_diagnostic *diagnostic);
VIMOX_API void vimox_check_free(vimox_check_result *result);

/* Decodes frame bytes (untrusted: every size and offset is checked, nothing outside the bytes is
 * read, no allocation exceeds their size) into a JSON object: "size", "header" (each field by
 * name), "elements" and "actions" (offset, size, and the values by name, typed: numbers, texts,
 * choices by name, lists), "photo" (offset and size, or null) and "problems" (offset, severity,
 * message). Returns VIMOX_OK, or VIMOX_ERROR_DAMAGED when a problem is an error (the JSON still
 * says what was found and where). */
VIMOX_API int32_t vimox_decode(const void *frame, size_t frame_size, char **json);

/* A definition that compiles, with the frame's own photo, back to the same frame bytes. *notes
 * receives one line per value or record that does not read back exactly (empty when the
 * definition reproduces the frame), or, with VIMOX_ERROR_DAMAGED, the problems found. */
VIMOX_API int32_t vimox_to_xml(const void *frame, size_t frame_size, char **xml, char **notes);

/* The definition format as JSON: what vmftool schema prints. */
VIMOX_API int32_t vimox_schema(char **json);

/* The photo a frame embeds, unscrambled: *photo (NULL and size 0 when the frame has none).
 * Returns VIMOX_OK or VIMOX_ERROR_DAMAGED. */
VIMOX_API int32_t vimox_photo_bytes(const void *frame, size_t frame_size, unsigned char **photo,
                                    size_t *photo_size);

/* What vimox_render writes. */
#define VIMOX_FORMAT_PNG 0  /* one frame */
#define VIMOX_FORMAT_WEBP 1 /* lossless, animated when it holds several frames */
#define VIMOX_FORMAT_GIF 2  /* animated when it holds several frames */
#define VIMOX_FORMAT_RGBA 3 /* no file: the pixels, 8-bit sRGB and alpha, row by row, the frames one
                             * below the other (width * height * frames * 4 bytes) */
#define VIMOX_ALL_FRAMES (-1)

/* How to render. Set size to sizeof(vimox_render_options) (VIMOX_RENDER_OPTIONS_INIT does and
 * gives the defaults); a NULL options pointer is the defaults: PNG, every frame, scale 1, the
 * frame's own photo, the renderer's limits. */
typedef struct vimox_render_options {
  size_t size;
  int32_t format; /* VIMOX_FORMAT_ */
  int32_t frame;  /* only this frame, from 0; VIMOX_ALL_FRAMES for all (a PNG holds one) */
  double scale;   /* of the output against the canvas, above 0 and at most 8 */
  int32_t fit;    /* above 0: the output's longer side, at most the canvas's; overrides scale */
  /* A photo file's bytes drawn instead of the one the frame embeds; NULL for the frame's own. */
  const void *photo_bytes;
  size_t photo_size;
  /* The renderer's bounds on hostile frames and photos; 0 keeps its default (in parentheses).
   * Larger than the default is allowed: the caller then answers for the cost. */
  int32_t max_side;        /* of the canvas and the output (16384) */
  int64_t max_pixels;      /* of the canvas and the output, per frame (64000000) */
  int64_t max_photo_pixels; /* of the photo (400000000) */
  int32_t max_frames;      /* frames beyond are not drawn, and a message says so (100) */
  size_t max_text;         /* bytes of a text action's context; the rest is cut (1000) */
} vimox_render_options;
#define VIMOX_RENDER_OPTIONS_INIT \
  {sizeof(vimox_render_options), VIMOX_FORMAT_PNG, VIMOX_ALL_FRAMES, 1.0, 0, NULL, 0, 0, 0, 0, 0, 0}

/* A rendered picture: an opaque handle, read with the functions below, released with
 * vimox_image_free(). */
typedef struct vimox_image vimox_image;

/* Draws the frame file's bytes (untrusted, as vimox_decode takes them) with the renderer vmftool
 * render uses: the same picture, pixel for pixel. Returns VIMOX_OK with *image; VIMOX_ERROR_DAMAGED
 * for a frame whose structure does not add up (*messages names the problems), VIMOX_ERROR_RENDER
 * when it cannot be drawn as asked (a photo that is no picture, an output too large, no such
 * frame: *messages says which), VIMOX_ERROR_ARGUMENT for options out of range. On success
 * *messages holds the renderer's notes, one line each, on what it did not draw as asked (empty
 * when none). */
VIMOX_API int32_t vimox_render(const void *frame, size_t frame_size,
                               const vimox_render_options *options, vimox_image **image,
                               char **messages);
/* The encoded file, or the pixels with VIMOX_FORMAT_RGBA; *size receives their count. The bytes
 * live as long as the image. */
VIMOX_API const unsigned char *vimox_image_bytes(const vimox_image *image, size_t *size);
VIMOX_API int32_t vimox_image_width(const vimox_image *image);  /* of one frame, in pixels */
VIMOX_API int32_t vimox_image_height(const vimox_image *image); /* of one frame */
VIMOX_API int32_t vimox_image_frames(const vimox_image *image);
/* How long frame `index` (from 0) shows, in milliseconds; 0 for an index out of range. */
VIMOX_API int32_t vimox_image_delay(const vimox_image *image, int32_t index);
VIMOX_API void vimox_image_free(vimox_image *image);

#ifdef __cplusplus
}
#endif

#endif /* VIMOX_H */
