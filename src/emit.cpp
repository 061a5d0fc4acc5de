// Pixel values are most of an icon source file: one to three digits and a
// comma per byte of pixels. They are copied from a table of the 256 texts
// into a buffer that goes to the stream in large writes, rather than
// formatted one call at a time. The head and palette are a few lines and
// are written with fprintf.
#include "emit.h"

#include <cstring>
#include <new>

namespace {

// A line ends once it holds 20 values: 20 pixel values, or 7 palette
// entries of 3 (the seventh brings the count to 21).
constexpr int kValuesPerLine = 20;

struct ValueText {
  char text[4];  // "0," to "255,", unused bytes zero
  unsigned char size;
};

struct ValueTable {
  ValueText entry[256];
};

constexpr ValueTable makeTable() {
  ValueTable t{};
  for (int v = 0; v < 256; ++v) {
    ValueText &e = t.entry[v];
    int n = 0;
    if (v >= 100) e.text[n++] = static_cast<char>('0' + v / 100);
    if (v >= 10) e.text[n++] = static_cast<char>('0' + v / 10 % 10);
    e.text[n++] = static_cast<char>('0' + v % 10);
    e.text[n++] = ',';
    e.size = static_cast<unsigned char>(n);
  }
  return t;
}

constexpr ValueTable kValues = makeTable();
// The most a line takes: 20 values of at most four bytes (each copy moves
// four) and its line break.
constexpr size_t kLineBytes = kValuesPerLine * 4 + 1;
constexpr size_t kBufferBytes = 256 * 1024;

}  // namespace

void emitHead(FILE *out, const char *name, const BmpHeader &h) {
  const bool indexed = isIndexed(h);
  fprintf(out, indexed ? "//qel8\n" : "//qel24\n");
  fprintf(out, "#define %s_height %d\n", name, static_cast<int32_t>(imageRows(h)));
  fprintf(out, "#define %s_width %d\n", name, h.width);
  if (!indexed) {
    fprintf(out, "unsigned char %s[] = {\n", name);
    return;
  }
  // The palette count less one, wrapping at 32 bits like the count itself.
  const auto highest = static_cast<int32_t>(static_cast<uint32_t>(paletteCount(h)) - 1u);
  fprintf(out, "unsigned char %s_bits[] = {\n%d,\n", name, highest);
}

void emitPalette(FILE *out, const PaletteEntry *entries, size_t count) {
  int onLine = 0;
  for (size_t i = 0; i < count; ++i) {
    fprintf(out, "%d,%d,%d,", entries[i].red, entries[i].green, entries[i].blue);
    onLine += 3;
    if (onLine >= kValuesPerLine) {
      fputc('\n', out);
      onLine = 0;
    }
  }
  fprintf(out, "// begin bitmap\n");
}

void emitPixelRows(FILE *out, const unsigned char *buf, uint64_t rowBytes,
                   uint32_t rows, bool bottomUp) {
  if (rowBytes == 0) return;  // no values, however many rows
  PixelWriter writer(out, rowBytes * rows);
  for (uint32_t r = 0; r < rows; ++r) {
    const uint32_t row = bottomUp ? rows - 1 - r : r;
    writer.put(buf + row * rowBytes, rowBytes);
  }
}

void emitClosing(FILE *out) { fprintf(out, "0};\n"); }

namespace {

// Room for `values` values with their line breaks, within the buffer's limit.
size_t bufferFor(uint64_t values) {
  const uint64_t lines = values / kValuesPerLine + 1;
  return values < kBufferBytes ? static_cast<size_t>(values * 4 + lines + kLineBytes)
                               : kBufferBytes;
}

}  // namespace

PixelWriter::PixelWriter(FILE *out, uint64_t values)
    : out_(out), capacity_(bufferFor(values)) {
  static_assert(sizeof small_ >= kLineBytes, "a line must fit the small buffer");
  if (capacity_ > sizeof small_) heap_.reset(new (std::nothrow) char[capacity_]);
  buf_ = heap_ ? heap_.get() : small_;
  if (!heap_) capacity_ = sizeof small_;
}

PixelWriter::~PixelWriter() { flush(); }

void PixelWriter::flush() {
  if (size_ > 0) fwrite(buf_, 1, size_, out_);
  size_ = 0;
}

// A line's worth at a time: room for a whole line is made once, then its
// values are copied without further checks.
void PixelWriter::put(const unsigned char *values, size_t count) {
  while (count > 0) {
    const size_t room = static_cast<size_t>(kValuesPerLine - onLine_);
    const size_t run = count < room ? count : room;
    if (capacity_ - size_ < kLineBytes) flush();
    char *p = buf_ + size_;
    for (size_t i = 0; i < run; ++i) {
      const ValueText &e = kValues.entry[values[i]];
      std::memcpy(p, e.text, sizeof e.text);
      p += e.size;
    }
    onLine_ += static_cast<int>(run);
    if (onLine_ == kValuesPerLine) {
      *p++ = '\n';
      onLine_ = 0;
    }
    size_ = static_cast<size_t>(p - buf_);
    values += run;
    count -= run;
  }
}
