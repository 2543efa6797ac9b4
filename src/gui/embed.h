/*
 * Turns a file into two linker symbols through the assembler's .incbin, so its bytes can be used
 * as a plain array with no loading at run time; the length is name_end - name_begin.
 */
#pragma once
// Assembles a file into the binary's read-only data at build time: QUILL_EMBED(name, "path")
// defines name_begin and name_end around the file's bytes.
#include <cstdint>

// The labels are global, so a name may be embedded in one source file only. The C linkage keeps
// the declared array names equal to the labels, and .previous returns to the section in use
// before.
#define QUILL_EMBED(name, path)                                                             \
  __asm__(".section .rodata." #name                                                         \
          ",\"a\",@progbits\n"                                                              \
          ".balign 16\n"                                                                    \
          ".global " #name "_begin\n.hidden " #name                                         \
          "_begin\n"                                                                        \
          ".global " #name "_end\n.hidden " #name "_end\n" #name "_begin:\n.incbin \"" path \
          "\"\n" #name                                                                      \
          "_end:\n"                                                                         \
          ".previous\n");                                                                   \
  extern "C" const std::uint8_t name##_begin[];                                             \
  extern "C" const std::uint8_t name##_end[];
