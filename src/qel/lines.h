// The text of pixel values: one to three digits and a comma a value, 20
// values a line, however the rows fall. Whole lines are formatted from
// tables of ready texts: any value, values below 16 two at a time, values
// 0 and 1 four at a time, and 1- and 4-bit pixels straight from the bytes
// of their rows. The SSSE3 and AVX2 forms are in the kernels (kernels.h).
#ifndef MKQEL_QEL_LINES_H
#define MKQEL_QEL_LINES_H

#include <cstddef>
#include <cstring>

// A line ends once it holds 20 values: 20 pixel values, or 7 palette
// entries of 3 (the seventh brings the count to 21).
constexpr int kValuesPerLine = 20;
// The most a line takes: 20 values of at most four bytes and its break.
constexpr size_t kLineBytes = kValuesPerLine * 4 + 1;
// What a line format may write past the end it returns.
constexpr size_t kOverrun = 16;

// A text of up to 8 bytes, padded with zeros, and its length.
struct Text {
  char text[8];
  unsigned char size;
};

template <int N>
struct Texts {
  Text entry[N];
};

// "v," for one value, to be copied four bytes at a time.
constexpr Texts<256> makeValues() {
  Texts<256> t{};
  for (int v = 0; v < 256; ++v) {
    Text &e = t.entry[v];
    int n = 0;
    if (v >= 100) e.text[n++] = static_cast<char>('0' + v / 100);
    if (v >= 10) e.text[n++] = static_cast<char>('0' + v / 10 % 10);
    e.text[n++] = static_cast<char>('0' + v % 10);
    e.text[n++] = ',';
    e.size = static_cast<unsigned char>(n);
  }
  return t;
}

inline constexpr Texts<256> kValues = makeValues();

// Writes "v," at `out`, and up to 4 bytes in all; returns the end.
inline char *putValue(char *out, unsigned char v) {
  std::memcpy(out, kValues.entry[v].text, 4);
  return out + kValues.entry[v].size;
}

// Pixel `p` of a 1- or 4-bit row as stored.
inline unsigned char packedPixel(int bits, const unsigned char *stored, size_t p) {
  if (bits == 1) return static_cast<unsigned char>(stored[p >> 3] >> (7 - (p & 7)) & 1u);
  return static_cast<unsigned char>(p & 1 ? stored[p >> 1] & 15u : stored[p >> 1] >> 4);
}

// Whole lines of 20 values into `out`, each ended by '\n'; each returns
// the end and may write kOverrun bytes past it.
// Any value: the portable Kernels::formatLines.
char *tableLines(const unsigned char *values, size_t lines, char *out);
// Values below 16, two at a time.
char *pairLines(const unsigned char *values, size_t lines, char *out);
// Values 0 and 1, four at a time.
char *quadLines(const unsigned char *values, size_t lines, char *out);
// 1-bit pixels as a row stores them, from pixel `first`, a multiple of 4.
char *bitLines(const unsigned char *packed, size_t first, size_t lines, char *out);
// 4-bit pixels as a row stores them, a pair to a byte, from the first
// byte: the portable Kernels::formatNibbleLines.
char *nibbleLines(const unsigned char *packed, size_t lines, char *out);

#endif
