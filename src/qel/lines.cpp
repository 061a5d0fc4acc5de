// Whole lines of pixel values from tables of ready texts.
#include "qel/lines.h"

#include <cstdint>
#include <initializer_list>

namespace {

// "a,b," for the pair a * 16 + b of values below 16.
constexpr Texts<256> makePairs() {
  Texts<256> t{};
  for (int pair = 0; pair < 256; ++pair) {
    Text &e = t.entry[pair];
    int n = 0;
    for (const int v : {pair >> 4, pair & 15}) {
      for (int i = 0; i < kValues.entry[v].size; ++i) e.text[n++] = kValues.entry[v].text[i];
    }
    e.size = static_cast<unsigned char>(n);
  }
  return t;
}

constexpr Texts<256> kPairs = makePairs();

// "a,b,c,d," for four values 0 or 1, the first in bit 0 of the index.
constexpr Texts<16> makeQuads() {
  Texts<16> t{};
  for (int quad = 0; quad < 16; ++quad) {
    for (int i = 0; i < 4; ++i) {
      t.entry[quad].text[2 * i] = static_cast<char>('0' + (quad >> i & 1));
      t.entry[quad].text[2 * i + 1] = ',';
    }
    t.entry[quad].size = 8;
  }
  return t;
}

constexpr Texts<16> kQuads = makeQuads();

// The same four values as a nibble of a 1-bit row holds them: the first
// in bit 3.
constexpr Texts<16> makeNibbleQuads() {
  Texts<16> t{};
  for (int nibble = 0; nibble < 16; ++nibble) {
    const int reversed = (nibble >> 3 & 1) | (nibble >> 1 & 2) | (nibble << 1 & 4) | (nibble << 3 & 8);
    t.entry[nibble] = kQuads.entry[reversed];
  }
  return t;
}

constexpr Texts<16> kNibbleQuads = makeNibbleQuads();

}  // namespace

char *tableLines(const unsigned char *v, size_t lines, char *out) {
  for (size_t l = 0; l < lines; ++l, v += kValuesPerLine) {
    for (int i = 0; i < kValuesPerLine; ++i) out = putValue(out, v[i]);
    *out++ = '\n';
  }
  return out;
}

char *pairLines(const unsigned char *v, size_t lines, char *out) {
  for (size_t l = 0; l < lines; ++l, v += kValuesPerLine) {
    for (int i = 0; i < kValuesPerLine; i += 2) {
      const Text &e = kPairs.entry[(v[i] & 15u) << 4 | (v[i + 1] & 15u)];
      std::memcpy(out, e.text, 8);
      out += e.size;
    }
    *out++ = '\n';
  }
  return out;
}

char *quadLines(const unsigned char *v, size_t lines, char *out) {
  for (size_t l = 0; l < lines; ++l, v += kValuesPerLine) {
    for (int i = 0; i < kValuesPerLine; i += 4) {
      // Bit 0 of each of four bytes, gathered into bits 21 to 24 by one
      // multiplication (the shifted copies land on distinct bits).
      const uint32_t bits = (uint32_t{v[i]} | uint32_t{v[i + 1]} << 8 |
                             uint32_t{v[i + 2]} << 16 | uint32_t{v[i + 3]} << 24) &
                            0x01010101u;
      std::memcpy(out, kQuads.entry[(bits * 0x00204081u) >> 21 & 15u].text, 8);
      out += 8;
    }
    *out++ = '\n';
  }
  return out;
}

namespace {

// 1-bit rows: four pixels to a nibble, eight to a byte, their texts from
// tables. A line takes 2.5 bytes, so two lines take five whole bytes and
// their texts have fixed places.
struct ByteTexts {
  char text[256][16];
};

constexpr ByteTexts makeByteTexts() {
  ByteTexts t{};
  for (int b = 0; b < 256; ++b) {
    for (int i = 0; i < 8; ++i) {
      t.text[b][2 * i] = static_cast<char>('0' + (b >> (7 - i) & 1));
      t.text[b][2 * i + 1] = ',';
    }
  }
  return t;
}

constexpr ByteTexts kByteTexts = makeByteTexts();

inline char *nibbleQuads(const unsigned char *packed, size_t nibble, char *out) {
  for (int i = 0; i < 5; ++i, ++nibble) {
    const unsigned byte = packed[nibble >> 1];
    std::memcpy(out + 8 * i, kNibbleQuads.entry[nibble & 1 ? byte & 15u : byte >> 4].text, 8);
  }
  out[40] = '\n';
  return out + 41;
}

}  // namespace

char *bitLines(const unsigned char *packed, size_t first, size_t lines, char *out) {
  size_t nibble = first / 4;
  if (lines > 0 && nibble % 2 == 1) {
    out = nibbleQuads(packed, nibble, out);
    nibble += 5;
    --lines;
  }
  const unsigned char *b = packed + nibble / 2;
  for (; lines >= 2; lines -= 2, b += 5) {
    std::memcpy(out, kByteTexts.text[b[0]], 16);
    std::memcpy(out + 16, kByteTexts.text[b[1]], 16);
    std::memcpy(out + 32, kByteTexts.text[b[2]], 16);
    out[40] = '\n';
    std::memcpy(out + 41, kByteTexts.text[b[2]] + 8, 8);
    std::memcpy(out + 49, kByteTexts.text[b[3]], 16);
    std::memcpy(out + 65, kByteTexts.text[b[4]], 16);
    out[81] = '\n';
    out += 82;
  }
  if (lines == 1) out = nibbleQuads(b, 0, out);
  return out;
}

// 4-bit rows: a byte holds a pair of pixels, and its text is that pair's.
char *nibbleLines(const unsigned char *packed, size_t lines, char *out) {
  for (size_t l = 0; l < lines; ++l, packed += kValuesPerLine / 2) {
    for (int i = 0; i < kValuesPerLine / 2; ++i) {
      const Text &e = kPairs.entry[packed[i]];
      std::memcpy(out, e.text, 8);
      out += e.size;
    }
    *out++ = '\n';
  }
  return out;
}

