/* libvimox: frames from other programs. Compiles frame definitions into frame files (.vmf) byte
 * for byte as vmxmk does, checks definitions, decodes frame files and writes their definitions
 * back, and gives the definition format as JSON.
 *
 * Every function takes what it needs and keeps nothing between calls: the library has no global
 * state and may be called from several threads at once. Whatever it returns through a pointer
 * argument (texts, frame bytes, check results) belongs to the caller, who releases it with
 * vimox_free() or vimox_check_free(). Output pointers may be NULL when the caller does not want
 * that output. Build with `pkg-config --cflags --libs vimox`; see vimox(3). */
#ifndef VIMOX_H
#define VIMOX_H

#include <stddef.h>
#include <stdint.h>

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
 * cannot do what was asked. */
#define VIMOX_OK 0
#define VIMOX_ERROR_ARGUMENT (-100) /* a required pointer is NULL */
#define VIMOX_ERROR_MEMORY (-101)   /* memory ran out */
#define VIMOX_ERROR_DAMAGED (-102)  /* the frame's structure does not add up */
#define VIMOX_ERROR_INTERNAL (-103) /* anything else; never expected */

/* The library's version, "MAJOR.MINOR.PATCH", the same as the programs'. */
VIMOX_API const char *vimox_version(void);

/* Releases anything the library returned, except check results. NULL is ignored. */
VIMOX_API void vimox_free(void *pointer);

/* The photo a compile embeds: its bytes, or else the file at its path (a regular file, as vmxmk
 * reads it). A NULL photo, or one with neither, compiles a frame without a photo. */
typedef struct vimox_photo {
  const void *bytes;
  size_t size;
  const char *path;
} vimox_photo;

/* Compiles the definition text (as vmxmk reads a definition file: to its first zero byte, line
 * ends normalised, within the same bounds) into frame bytes, the file vmxmk would write, in
 * memory. Returns vmxmk's result code; on 0, *frame (release it with vimox_free) holds
 * *frame_size bytes, otherwise it is NULL. *messages receives the text vmxmk prints for this
 * compile, line by line, in order; lines beginning with "@" report progress, the others say what
 * failed. Where vmxmk would print a path of the definition, photo or output that lives in memory,
 * the text says "(memory)". Memory running out fails the compile as it fails vmxmk's: code 1,
 * with "...: out of memory!" in the messages; VIMOX_ERROR_MEMORY only when not even the messages
 * or the frame can be given. */
VIMOX_API int32_t vimox_compile(const char *definition, size_t definition_size,
                                const vimox_photo *photo, unsigned char **frame,
                                size_t *frame_size, char **messages);

/* The same compile into the file at output_path, written as vmxmk writes it: complete or not at
 * all, replacing the file only once every byte has reached the disk. */
VIMOX_API int32_t vimox_compile_to_file(const char *definition, size_t definition_size,
                                        const vimox_photo *photo, const char *output_path,
                                        char **messages);

/* One finding of a check. */
typedef struct vimox_diagnostic {
  const char *severity; /* "error" (vmxmk fails), "warning" (vmxmk passes it over) */
  int32_t line;         /* 1-based; 0 when the finding has no place in the text */
  int32_t column;       /* 1-based; 0 with line 0 */
  const char *kind;     /* a stable identifier, such as "unknown-child" */
  const char *message;  /* one sentence */
} vimox_diagnostic;

typedef struct vimox_check_result {
  int32_t result_code; /* what vmxmk would return, given a readable photo and output */
  size_t count;
  const vimox_diagnostic *diagnostics; /* in the order of their place in the text */
} vimox_check_result;

/* Checks a definition text, read as vimox_compile reads it. *result is released with
 * vimox_check_free. Returns VIMOX_OK, or a library error (and *result is NULL). */
VIMOX_API int32_t vimox_check(const char *definition, size_t definition_size,
                              vimox_check_result **result);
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

#ifdef __cplusplus
}
#endif

#endif /* VIMOX_H */
