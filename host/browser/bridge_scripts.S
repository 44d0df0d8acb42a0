/* The bridge's scripts (host/browser/scripts), carried inside the program byte for byte. The
   build puts their folder on the assembler's include path, so .incbin finds each by its name.
   Each is followed by a zero byte that is not part of it. */

#define CARRY(name, file)              \
  .global name##_begin;                \
  .type name##_begin, %object;         \
name##_begin:                          \
  .incbin file;                        \
  .global name##_end;                  \
  .type name##_end, %object;           \
name##_end:                            \
  .byte 0

  .section .rodata
CARRY(trelvan_external_page_script, "external_page.js")
CARRY(trelvan_external_world_script, "external_world.js")
CARRY(trelvan_site_page_script, "site_page.js")
CARRY(trelvan_site_world_script, "site_world.js")
CARRY(trelvan_transport_script, "transport.js")

/* No executable stack. */
  .section .note.GNU-stack, "", %progbits
