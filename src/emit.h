// Writing the icon source file: the head, the palette, the pixel values and
// the closing line, through the output stream.
#ifndef MKQEL_EMIT_H
#define MKQEL_EMIT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "bmp2qel.h"

// One palette entry as read; a component past the end of input is -1.
struct PaletteEntry {
  int red, green, blue;
};

// The form's first line, the two #defines and the opening of the array;
// in the indexed form also its first value, the palette count less one.
void emitHead(FILE *out, const char *name, const BmpHeader &h);
// The palette entries as red, green, blue, 7 to a line, then the marker
// line "// begin bitmap".
void emitPalette(FILE *out, const PaletteEntry *entries, size_t count);
// The pixel values of `rows` rows of `rowBytes` bytes, top row first: the
// buffer's last row first when `bottomUp`, else its first.
void emitPixelRows(FILE *out, const unsigned char *buf, uint64_t rowBytes,
                   uint32_t rows, bool bottomUp);
// The array's closing 0 and "};".
void emitClosing(FILE *out);

// Writes pixel values as "value,", 20 to a line, counting across calls.
// Values are copied from a table of their texts into a buffer that goes
// to the stream in large writes; the buffer is sized for the `values`
// expected, up to 256 KiB.
class PixelWriter {
 public:
  PixelWriter(FILE *out, uint64_t values);
  ~PixelWriter();
  PixelWriter(const PixelWriter &) = delete;
  PixelWriter &operator=(const PixelWriter &) = delete;

  void put(const unsigned char *values, size_t count);

 private:
  void flush();

  FILE *out_;
  std::unique_ptr<char[]> heap_;
  char *buf_;
  size_t capacity_;
  size_t size_ = 0;
  int onLine_ = 0;
  // Used when the large buffer cannot be had: room for one line.
  char small_[96];
};

#endif
