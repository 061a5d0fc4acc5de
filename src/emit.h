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
// The array's closing 0 and "};".
void emitClosing(FILE *out);

// Ways to format whole lines of 20 pixel values, each ended by '\n'. All
// give the same text; each is faster than the one before it on the values
// it takes.
enum class LineFormat {
  Table,  // any value: its text copied from a table of 256
  Pairs,  // values below 16: two at a time, from a table of 256 pairs
  Quads,  // values 0 and 1: four at a time, from a table of 16
  Ssse3,  // any value, 16 at a time with SSSE3 instructions
  Avx2,   // any value, 32 at a time with AVX2 instructions
};
// Whether this processor runs `format`.
bool available(LineFormat format);
// Formats `lines` lines of 20 values from `values` into `out` and returns
// the end. `out` needs room for 81 bytes a line and 16 more.
char *formatLines(LineFormat format, const unsigned char *values, size_t lines, char *out);
// The same for pixels packed as a row stores them, from pixel `first` of
// `packed`: at 1 bit (Quads; `first` a multiple of 4) or at 4 bits (Pairs,
// Ssse3 or Avx2; `first` even).
char *formatPackedLines(LineFormat format, int bits, const unsigned char *packed, size_t first,
                        size_t lines, char *out);

// Writes pixel values as "value,", 20 to a line, counting across calls, in
// the fastest line format that this processor runs for values up to
// `maxValue`, into a buffer sized for the `values` expected. A large text
// goes past the stream to its file, 1 MiB at a time, at offsets that are
// multiples of 1 MiB; a write that fails is kept in error().
class PixelWriter {
 public:
  PixelWriter(FILE *out, uint64_t values, unsigned maxValue);
  ~PixelWriter();
  PixelWriter(const PixelWriter &) = delete;
  PixelWriter &operator=(const PixelWriter &) = delete;

  void put(const unsigned char *values, size_t count);
  // Whether the next value falls where putPacked can take pixels of
  // `bits` (1 or 4) straight from their bytes.
  bool takesPacked(int bits) const { return onLine_ % (bits == 1 ? 4 : 2) == 0; }
  // Writes `pixels` pixels of 1 or 4 bits as a row stores them, from the
  // first pixel of `stored`; only where takesPacked(bits).
  void putPacked(int bits, const unsigned char *stored, size_t pixels);
  // Writes what the buffer holds; then 0, or the errno of a failed write.
  int finish();
  int error() const { return error_; }

 private:
  void flush();
  // Makes room for a line and what a format may write past it.
  char *room();
  // Counts `run` values just written, up to `end`, on the current line,
  // and ends the line once it is full.
  void putPart(char *end, size_t run);

  FILE *out_;
  LineFormat format_;
  LineFormat packedFormat_;  // for pixels of 4 bits straight from their bytes
  std::unique_ptr<char[]> heap_;
  char *buf_;
  size_t capacity_;
  size_t size_ = 0;
  int onLine_ = 0;
  bool through_ = false;  // writing past the stream
  int64_t offset_ = 0;    // where the buffer's text begins in the file
  int error_ = 0;
  // Used when the large buffer cannot be had: room for one line.
  char small_[128];
};

// The pixel values of `rows` rows of `rowBytes` bytes, top row first: the
// buffer's last row first when `bottomUp`, else its first.
void emitPixelRows(PixelWriter &writer, const unsigned char *buf, uint64_t rowBytes,
                   uint32_t rows, bool bottomUp);

#endif
