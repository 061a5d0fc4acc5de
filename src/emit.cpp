// Pixel values are most of an icon source file: one to three digits and a
// comma per byte of pixels, 20 to a line, however the rows fall. Whole
// lines are formatted from tables of ready texts (or with SSSE3) into a
// buffer that goes to the stream in large writes; the head and palette are
// a few lines and are written with fprintf.
#include "emit.h"

#include <cstring>
#include <new>

#include "platform.h"
#include "x86.h"

namespace {

// A line ends once it holds 20 values: 20 pixel values, or 7 palette
// entries of 3 (the seventh brings the count to 21).
constexpr int kValuesPerLine = 20;
// The most a line takes: 20 values of at most four bytes and its break.
constexpr size_t kLineBytes = kValuesPerLine * 4 + 1;
// What a line format may write past the end it returns.
constexpr size_t kOverrun = 16;
// A large text is written 1 MiB at a time, straight to the file and at
// offsets that are multiples of 1 MiB: a C stream writes a large block in
// two calls (one to fill its own buffer, one for the rest), and on a file
// the system's cost for each call, and for each page a call begins in the
// middle of, is a tenth of the conversion. The buffer has room for a few
// lines more than that.
constexpr size_t kWriteBytes = 1024 * 1024;
constexpr size_t kBufferBytes = kWriteBytes + 8192;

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

constexpr Texts<256> kValues = makeValues();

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

// Pixel `p` of a 1- or 4-bit row as stored.
inline unsigned char packedPixel(int bits, const unsigned char *stored, size_t p) {
  if (bits == 1) return static_cast<unsigned char>(stored[p >> 3] >> (7 - (p & 7)) & 1u);
  return static_cast<unsigned char>(p & 1 ? stored[p >> 1] & 15u : stored[p >> 1] >> 4);
}

inline char *putValue(char *out, unsigned char v) {
  std::memcpy(out, kValues.entry[v].text, 4);
  return out + kValues.entry[v].size;
}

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

char *nibbleQuadLines(const unsigned char *packed, size_t first, size_t lines, char *out) {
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
char *bytePairLines(const unsigned char *packed, size_t lines, char *out) {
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

// The widest vector form this processor runs, else `otherwise`.
LineFormat vectorOr(LineFormat otherwise) {
  if (available(LineFormat::Avx2)) return LineFormat::Avx2;
  if (available(LineFormat::Ssse3)) return LineFormat::Ssse3;
  return otherwise;
}

LineFormat fastestFor(unsigned maxValue) {
  if (maxValue <= 1) return LineFormat::Quads;
  if (maxValue <= 15) return LineFormat::Pairs;
  return vectorOr(LineFormat::Table);
}

// Room for `values` values with their line breaks, within the buffer's limit.
size_t bufferFor(uint64_t values) {
  if (values >= kWriteBytes) return kBufferBytes;
  const uint64_t bytes = values * 4 + values / kValuesPerLine + 1 + kLineBytes + kOverrun;
  return bytes < kWriteBytes ? static_cast<size_t>(bytes) : kBufferBytes;
}

}  // namespace

bool available(LineFormat format) {
  static const bool ssse3 = haveSsse3();
  static const bool avx2 = haveAvx2();
  return format == LineFormat::Ssse3 ? ssse3 : format == LineFormat::Avx2 ? avx2 : true;
}

char *formatLines(LineFormat format, const unsigned char *values, size_t lines, char *out) {
  switch (format) {
    case LineFormat::Pairs: return pairLines(values, lines, out);
    case LineFormat::Quads: return quadLines(values, lines, out);
    case LineFormat::Ssse3: {
      // Four lines at a time; the rest from the table.
      out = formatBlocksSsse3(values, lines / 4, out);
      const size_t done = lines / 4 * 4;
      return tableLines(values + done * kValuesPerLine, lines - done, out);
    }
    case LineFormat::Avx2: {
      // Eight lines at a time, then four, then the rest from the table.
      out = formatBlocksAvx2(values, lines / 8, out);
      size_t done = lines / 8 * 8;
      out = formatBlocksSsse3(values + done * kValuesPerLine, (lines - done) / 4, out);
      done += (lines - done) / 4 * 4;
      return tableLines(values + done * kValuesPerLine, lines - done, out);
    }
    case LineFormat::Table: break;
  }
  return tableLines(values, lines, out);
}

char *formatPackedLines(LineFormat format, int bits, const unsigned char *packed, size_t first,
                        size_t lines, char *out) {
  if (bits == 1) return nibbleQuadLines(packed, first, lines, out);
  packed += first / 2;
  if (format == LineFormat::Avx2 || format == LineFormat::Ssse3) {
    return formatNibbleLinesSsse3(packed, lines, out);
  }
  return bytePairLines(packed, lines, out);
}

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

void emitClosing(FILE *out) { fprintf(out, "0};\n"); }

void emitPixelRows(PixelWriter &writer, const unsigned char *buf, uint64_t rowBytes,
                   uint32_t rows, bool bottomUp) {
  if (rowBytes == 0) return;  // no values, however many rows
  for (uint32_t r = 0; r < rows; ++r) {
    const uint32_t row = bottomUp ? rows - 1 - r : r;
    writer.put(buf + row * rowBytes, rowBytes);
  }
}

PixelWriter::PixelWriter(FILE *out, uint64_t values, unsigned maxValue)
    : out_(out),
      format_(fastestFor(maxValue)),
      packedFormat_(vectorOr(LineFormat::Pairs)),
      capacity_(bufferFor(values)) {
  static_assert(sizeof small_ >= kLineBytes + kOverrun, "a line must fit the small buffer");
  if (capacity_ > sizeof small_) heap_.reset(new (std::nothrow) char[capacity_]);
  buf_ = heap_ ? heap_.get() : small_;
  if (!heap_) capacity_ = sizeof small_;
}

PixelWriter::~PixelWriter() { finish(); }

int PixelWriter::finish() {
  if (size_ > 0 && error_ == 0) {
    if (through_) {
      error_ = writeThrough(out_, buf_, size_);
    } else {
      fwrite(buf_, 1, size_, out_);
    }
  }
  size_ = 0;
  return error_;
}

void PixelWriter::flush() {
  if (capacity_ != kBufferBytes || !canWriteThrough(out_)) {
    finish();
    return;
  }
  if (!through_) {
    // The stream's own buffer goes first; from here on it stays empty.
    fflush(out_);
    through_ = true;
    const int64_t at = positionOf(out_);
    offset_ = at > 0 ? at : 0;
  }
  // Up to the next multiple of 1 MiB in the file, and the rest kept.
  const auto end = static_cast<uint64_t>(offset_) + size_;
  const uint64_t to = end / kWriteBytes * kWriteBytes;
  const size_t n = to > static_cast<uint64_t>(offset_) ? static_cast<size_t>(to - static_cast<uint64_t>(offset_)) : size_;
  if (error_ == 0) error_ = writeThrough(out_, buf_, n);
  offset_ += static_cast<int64_t>(n);
  size_ -= n;
  std::memmove(buf_, buf_ + n, size_);
}

char *PixelWriter::room() {
  if (capacity_ - size_ < kLineBytes + kOverrun) flush();
  return buf_ + size_;
}

void PixelWriter::putPart(char *end, size_t run) {
  onLine_ += static_cast<int>(run);
  if (onLine_ == kValuesPerLine) {
    *end++ = '\n';
    onLine_ = 0;
  }
  size_ = static_cast<size_t>(end - buf_);
}

void PixelWriter::put(const unsigned char *values, size_t count) {
  while (count > 0) {
    char *p = room();
    if (onLine_ == 0 && count >= kValuesPerLine) {
      // Whole lines, as many as there are and as fit.
      const size_t fit = (capacity_ - size_ - kOverrun) / kLineBytes;
      const size_t lines = count / kValuesPerLine < fit ? count / kValuesPerLine : fit;
      size_ = static_cast<size_t>(formatLines(format_, values, lines, p) - buf_);
      values += lines * kValuesPerLine;
      count -= lines * kValuesPerLine;
      continue;
    }
    // The rest of a line begun, or the start of one that does not end here.
    const size_t toEnd = static_cast<size_t>(kValuesPerLine - onLine_);
    const size_t run = count < toEnd ? count : toEnd;
    for (size_t i = 0; i < run; ++i) p = putValue(p, values[i]);
    putPart(p, run);
    values += run;
    count -= run;
  }
}

void PixelWriter::putPacked(int bits, const unsigned char *stored, size_t pixels) {
  // Lines begin on a nibble at 1 bit and on a byte at 4 bits: each line
  // begun here is finished here, or is the last.
  size_t at = 0;
  while (at < pixels) {
    char *p = room();
    if (onLine_ == 0 && pixels - at >= kValuesPerLine) {
      const size_t fit = (capacity_ - size_ - kOverrun) / kLineBytes;
      const size_t whole = (pixels - at) / kValuesPerLine;
      const size_t lines = whole < fit ? whole : fit;
      size_ = static_cast<size_t>(
          formatPackedLines(packedFormat_, bits, stored, at, lines, p) - buf_);
      at += lines * kValuesPerLine;
      continue;
    }
    const size_t toEnd = static_cast<size_t>(kValuesPerLine - onLine_);
    const size_t run = pixels - at < toEnd ? pixels - at : toEnd;
    for (size_t i = 0; i < run; ++i) p = putValue(p, packedPixel(bits, stored, at + i));
    putPart(p, run);
    at += run;
  }
}
