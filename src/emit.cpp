// Pixel values are most of an icon source file: one to three digits and a
// comma per byte of pixels. They are copied from a table of the 256 texts
// into a fixed buffer that goes to the stream in large writes, rather than
// formatted one call at a time.
#include "emit.h"

#include <cstring>

namespace {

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
constexpr int kValuesPerLine = 20;
// The most a line takes: 20 values of at most four bytes (each copy moves
// four) and its line break.
constexpr size_t kLineBytes = kValuesPerLine * 4 + 1;

class ValueWriter {
 public:
  explicit ValueWriter(FILE *out) : out_(out) {}
  ValueWriter(const ValueWriter &) = delete;
  ValueWriter &operator=(const ValueWriter &) = delete;
  ~ValueWriter() { flush(); }

  // Writes `count` values, a line's worth at a time: room for a whole line
  // is made once, then its values are copied without further checks.
  void put(const unsigned char *values, size_t count) {
    while (count > 0) {
      const size_t run = count < size_t(kValuesPerLine - onLine_)
                             ? count
                             : size_t(kValuesPerLine - onLine_);
      if (sizeof buf_ - size_ < kLineBytes) flush();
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

 private:
  void flush() {
    if (size_ > 0) fwrite(buf_, 1, size_, out_);
    size_ = 0;
  }

  FILE *out_;
  char buf_[256 * 1024];
  size_t size_ = 0;
  int onLine_ = 0;
};

}  // namespace

void writePixelValues(FILE *out, const unsigned char *buf, uint32_t rowBytes,
                      uint32_t rows, bool bottomUp) {
  if (rowBytes == 0) return;  // no values, however many rows
  ValueWriter writer(out);
  for (uint32_t r = 0; r < rows; ++r) {
    const uint32_t row = bottomUp ? rows - 1 - r : r;
    const unsigned char *p = buf + static_cast<size_t>(row) * rowBytes;
    writer.put(p, rowBytes);
  }
}
