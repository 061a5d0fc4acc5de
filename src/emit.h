// Writing pixel values as icon source text.
#ifndef MKQEL_EMIT_H
#define MKQEL_EMIT_H

#include <cstdint>
#include <cstdio>

// Writes each byte of `rows` rows of `rowBytes` bytes as "value,", 20
// values to a line, top row first: the buffer's last row first when
// `bottomUp`, else its first. Output errors are left on `out`'s error flag.
void writePixelValues(FILE *out, const unsigned char *buf, uint32_t rowBytes,
                      uint32_t rows, bool bottomUp);

#endif
