// Reading an icon source file back. The text is C: two #defines, then one
// array. The array's first value, in the indexed form, is the palette count
// less one; then come the palette (red, green, blue), the pixels and one
// closing 0. Comments, the form's own "//qel8" line among them, count as
// white space: which form the text is comes from the array's name, the
// icon's name alone (direct colour) or with "_bits" (indexed).
#include "icon.h"

#include "platform.h"
#include "blocks.h"
#include "decoders.h"
#include "x86.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The portable twin of readBlocksSsse3: the masks a byte at a time, and
// the values a comma at a time, from the 1 to 3 digits before it.
uint64_t readBlocks(const unsigned char *text, size_t bytes, unsigned char *out, uint64_t room,
                    size_t *consumed, size_t *lines) {
  Around around = aroundStart(text);
  size_t at = 0, breaks = 0;
  uint64_t done = 0;
  while (bytes - at >= 80) {
    const unsigned char *block = text + at;
    TextMasks m{0, 0, 0, 0, 0};
    for (int b = 0; b < 64; ++b) {
      const unsigned char c = block[b];
      m.commas |= uint64_t{c == ','} << b;
      m.lineEnds |= uint64_t{c == '\n'} << b;
      m.returns |= uint64_t{c == '\r'} << b;
      m.digits |= uint64_t{static_cast<unsigned>(c - '0') <= 9} << b;
      m.zeros |= uint64_t{c == '0'} << b;
    }
    around.next = block[64];
    const uint64_t values = bitsSet64(m.commas);
    if (!plainBlock(m, around) || done + values + 4 > room) break;
    // Bit e set where the byte 2 (or 2 and 3) before byte e are digits.
    const uint64_t d2 = m.digits << 2 | around.digitsBefore >> 62;
    const uint64_t d3 = m.digits << 3 | around.digitsBefore >> 61;
    const uint64_t hasTens = d2, hasHundreds = d2 & d3;
    unsigned over = 0;
    unsigned char *o = out + done;
    for (uint64_t commas = m.commas; commas != 0; commas &= commas - 1) {
      const unsigned char *comma = block + lowestBit64(commas);
      const auto e = static_cast<unsigned>(comma - block);
      const unsigned v = (comma[-1] - 48u) + static_cast<unsigned>(hasTens >> e & 1) * 10 * (comma[-2] - 48u) +
                         static_cast<unsigned>(hasHundreds >> e & 1) * 100 * (comma[-3] - 48u);
      over |= v > 255;
      *o++ = static_cast<unsigned char>(v);
    }
    if (over) break;  // a value above 255
    done += values;
    breaks += static_cast<size_t>(bitsSet64(m.lineEnds));
    passBlock(around, m);
    at += 64;
  }
  *consumed = at;
  *lines = breaks;
  return done;
}

constexpr uint64_t kMaxPixelBytes = uint64_t{1} << 31;
constexpr int64_t kMaxPalette = 65536;

// Reads the text through a window: the whole text when it is in memory,
// else a buffer refilled from the file, with a few bytes kept before the
// window's start for the block reader, which looks back at them. `more(n)` makes n bytes ahead
// readable unless the text ends first; every token is shorter than
// kLookahead, and only comments and runs of white space are longer.
constexpr size_t kLookahead = 4096;
constexpr size_t kWindowBytes = size_t{1} << 20;
constexpr size_t kHistory = 4;

class Parser {
 public:
  Parser(const char *text, size_t size, bool vectors)
      : p_(text), end_(text + size), vectors_(vectors), total_(size) {}
  Parser(FILE *in, uint64_t size, bool vectors)
      : buffer_(new char[kWindowBytes + kHistory]()), in_(in), vectors_(vectors), total_(size) {
    p_ = end_ = buffer_.get() + kHistory;
  }

  // Makes `n` bytes from p_ readable, or as many as the text has left.
  bool more(size_t n) {
    if (static_cast<size_t>(end_ - p_) >= n || in_ == nullptr) return static_cast<size_t>(end_ - p_) >= n;
    const size_t kept = static_cast<size_t>(end_ - p_);
    base_ += static_cast<uint64_t>(p_ - (buffer_.get() + kHistory));
    std::memmove(buffer_.get(), p_ - kHistory, kept + kHistory);
    p_ = buffer_.get() + kHistory;
    end_ = p_ + kept;
    char *const limit = buffer_.get() + kWindowBytes + kHistory;
    while (end_ < limit) {
      const size_t got = fread(const_cast<char *>(end_), 1, static_cast<size_t>(limit - end_), in_);
      if (got == 0) break;
      end_ += got;
    }
    return static_cast<size_t>(end_ - p_) >= n;
  }

  // Bytes of the text not yet read, by what its size says.
  uint64_t left() const {
    if (!in_) return static_cast<uint64_t>(end_ - p_);
    const uint64_t at = base_ + static_cast<uint64_t>(p_ - (buffer_.get() + kHistory));
    return total_ > at ? total_ - at : 0;
  }
  bool readFailed() const { return in_ != nullptr && ferror(in_) != 0; }

  bool fail(const std::string &what) {
    error_.line = line_;
    error_.what = what;
    return false;
  }
  const ReadError &error() const { return error_; }

  // White space and comments, counting lines.
  bool skipSpace() {
    for (;;) {
      if (p_ == end_ && !more(1)) return true;
      const char c = *p_;
      if (c == '\n') {
        ++line_;
        ++p_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++p_;
      } else if (c == '/' && more(2) && p_[1] == '/') {
        for (;;) {
          while (p_ < end_ && *p_ != '\n') ++p_;
          if (p_ < end_ || !more(1)) break;
        }
      } else if (c == '/' && more(2) && p_[1] == '*') {
        const size_t startLine = line_;
        p_ += 2;
        for (;;) {
          if (!more(2)) {
            line_ = startLine;
            return fail("a comment that does not end");
          }
          if (*p_ == '*' && p_[1] == '/') break;
          if (*p_ == '\n') ++line_;
          ++p_;
        }
        p_ += 2;
      } else {
        return true;
      }
    }
  }

  bool atEnd() { return skipSpace() && p_ == end_; }

  // What stands next, for a message.
  std::string next() {
    more(16);
    if (p_ == end_) return "the end of the text";
    const char *q = p_;
    while (q < end_ && q - p_ < 16 && *q != '\n' && *q != '\r') ++q;
    return "\"" + std::string(p_, q) + "\"";
  }

  bool expect(char c) {
    if (!skipSpace()) return false;
    more(1);
    if (p_ < end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return fail(std::string("expected '") + c + "', found " + next());
  }

  bool identifier(std::string &word) {
    if (!skipSpace()) return false;
    more(kLookahead);
    const char *q = p_;
    if (q < end_ && (std::isalpha(static_cast<unsigned char>(*q)) || *q == '_')) {
      while (q < end_ && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_')) ++q;
    }
    if (q == p_) return fail("expected a name, found " + next());
    if (static_cast<size_t>(q - p_) >= kLookahead) {
      return fail("a name of " + std::to_string(kLookahead) + " characters or more");
    }
    word.assign(p_, q);
    p_ = q;
    return true;
  }

  bool keyword(const char *word) {
    const size_t at = line_;
    std::string found;
    if (!identifier(found)) return false;
    if (found == word) return true;
    line_ = at;
    return fail(std::string("expected \"") + word + "\", found \"" + found + "\"");
  }

  // A decimal number of at most 10 digits, after an optional minus sign.
  bool number(int64_t &value) {
    if (!skipSpace()) return false;
    more(16);
    const char *q = p_;
    const bool minus = q < end_ && *q == '-';
    if (minus) ++q;
    int64_t v = 0;
    const char *digits = q;
    while (q < end_ && *q >= '0' && *q <= '9' && q - digits < 11) v = v * 10 + (*q++ - '0');
    if (q == digits || q - digits > 10 ||
        (q < end_ && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_'))) {
      return fail("expected a number, found " + next());
    }
    if (*digits == '0' && q - digits > 1) {
      return fail("a number with a leading 0, which C reads as octal: " + next());
    }
    value = minus ? -v : v;
    p_ = q;
    return true;
  }

  // `#define NAME_<what> N`: returns NAME and N.
  bool define(std::string &name, int64_t &value) {
    std::string word;
    if (!expect('#') || !keyword("define") || !identifier(word) || !number(value)) return false;
    name = word;
    return true;
  }

  size_t line() const { return line_; }

  // The array's values after the first: `count` of them into `out`, each 0
  // to 255, each followed by a comma; then the closing 0 and "};". The
  // common shape, digits and a comma with a line break after every 20th,
  // is read without the general white space loop.
  bool values(unsigned char *out, uint64_t count, uint64_t expected) {
    uint64_t i = 0;
    while (i < count) {
      more(kLookahead);
      const uint64_t before = i;
      i = plainValues(out, i, count);
      if (i == count) break;
      if (i > before && static_cast<size_t>(end_ - p_) < kLookahead && more(kLookahead)) continue;
      if (!value(out[i], expected)) return false;
      ++i;
      ++read_;
    }
    return true;
  }

  // Values in the shape the conversion writes them: 1 to 3 digits with no
  // leading 0, 255 at most, a comma, and a line end after some. Returns the
  // index of the first value that is not, for value() to read or refuse.
  // Whole blocks of 64 bytes in the shape the conversion writes (see
  // blocks.h): each is checked whole, from bit masks of where its commas,
  // line ends and digits stand, and then its values are read where the
  // commas say, with no value waiting for the one before it. Returns the
  // index of the first value it leaves, for value() to read or refuse.
  uint64_t plainValues(unsigned char *out, uint64_t i, uint64_t count) {
    const auto *p = reinterpret_cast<const unsigned char *>(p_);
    const auto bytes = static_cast<size_t>(end_ - p_);
    size_t used = 0, lines = 0;
    const uint64_t got = vectors_ ? readBlocksSsse3(p, bytes, out + i, count - i, &used, &lines)
                                  : readBlocks(p, bytes, out + i, count - i, &used, &lines);
    p += used;
    // The digits of a value whose comma lies past the last block read go
    // to whoever reads that value.
    if (got > 0) {
      while (static_cast<unsigned>(p[-1] - '0') <= 9) --p;
    }
    p_ = reinterpret_cast<const char *>(p);
    line_ += lines;
    read_ += got;
    return i + got;
  }

  // One value in any shape, and the separator behind it.
  bool value(unsigned char &out, uint64_t expected) {
    if (!skipSpace()) return false;
    more(1);
    if (p_ < end_ && *p_ == '}') return tooFew(expected);
    int64_t found = 0;
    if (!number(found)) return false;
    if (found < 0 || found > 255) {
      return fail("value " + std::to_string(found) +
                  " is no colour or pixel value (0 to 255): the text of a failed conversion");
    }
    out = static_cast<unsigned char>(found);
    if (!skipSpace()) return false;
    more(1);
    if (p_ < end_ && *p_ == ',') {
      ++p_;
      return true;
    }
    if (p_ < end_ && *p_ == '}') {
      ++read_;
      return tooFew(expected);
    }
    return fail("expected ',', found " + next());
  }

  bool tooFew(uint64_t expected) {
    return fail("the array holds " + std::to_string(read_) + " values; the #defines and the "
                "first value call for " + std::to_string(expected));
  }

  // The values read so far, the first one included.
  void counted(uint64_t n) { read_ += n; }

  // The closing 0, an optional comma, and "};".
  bool closing(uint64_t expected) {
    int64_t last = 0;
    if (!skipSpace()) return false;
    more(1);
    if (p_ < end_ && *p_ == '}') return tooFew(expected);
    if (!number(last)) return false;
    if (last != 0) {
      if (!skipSpace()) return false;
      more(1);
      if (p_ < end_ && *p_ == ',') {
        return fail("the array holds more values than the #defines and the first value "
                    "call for (" + std::to_string(expected) + ")");
      }
      return fail("the array ends with " + std::to_string(last) + ", not with 0");
    }
    if (!skipSpace()) return false;
    more(1);
    if (p_ < end_ && *p_ == ',') {
      ++p_;
      if (!skipSpace()) return false;
      more(1);
      if (p_ < end_ && *p_ != '}') {
        return fail("the array holds more values than the #defines and the first value "
                    "call for (" + std::to_string(expected) + ")");
      }
    }
    return expect('}') && expect(';');
  }


 private:
  std::unique_ptr<char[]> buffer_;
  FILE *in_ = nullptr;
  const char *p_;
  const char *end_;
  bool vectors_;
  uint64_t total_;
  uint64_t base_ = 0;  // bytes of the file before the window
  size_t line_ = 1;
  uint64_t read_ = 0;
  ReadError error_;
};

bool endsWith(const std::string &s, const char *tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

namespace {

bool readWith(Parser &in, Icon &icon, ReadError &error) {
  auto failed = [&] {
    error = in.error();
    return false;
  };
  // The two #defines, in either order, with one prefix.
  std::string first, second;
  int64_t firstValue = 0, secondValue = 0;
  const size_t defineLine = in.skipSpace() ? in.line() : 0;
  if (!in.define(first, firstValue)) return failed();
  const size_t secondLine = in.skipSpace() ? in.line() : 0;
  if (!in.define(second, secondValue)) return failed();
  const bool heightFirst = endsWith(first, "_height");
  const std::string &heightName = heightFirst ? first : second;
  const std::string &widthName = heightFirst ? second : first;
  if (!endsWith(heightName, "_height") || !endsWith(widthName, "_width")) {
    in.fail("expected #define NAME_height and #define NAME_width, found " + first + " and " +
            second);
    error = in.error();
    error.line = endsWith(first, "_height") || endsWith(first, "_width") ? secondLine
                                                                          : defineLine;
    return false;
  }
  icon.name = heightName.substr(0, heightName.size() - 7);
  if (widthName.substr(0, widthName.size() - 6) != icon.name) {
    in.fail("#define " + widthName + " does not match #define " + heightName);
    error = in.error();
    error.line = secondLine;
    return false;
  }
  const int64_t height = heightFirst ? firstValue : secondValue;
  const int64_t width = heightFirst ? secondValue : firstValue;
  if (height < 0 || height > INT32_MAX || width < 0 || width > INT32_MAX) {
    in.fail("a size of " + std::to_string(width) + " x " + std::to_string(height) +
            "; widths and heights are 0 to 2147483647");
    error = in.error();
    error.line = secondLine;
    return false;
  }
  icon.width = static_cast<int32_t>(width);
  icon.height = static_cast<int32_t>(height);

  // unsigned char NAME[] = { or unsigned char NAME_bits[] = {
  std::string array;
  if (!in.keyword("unsigned") || !in.keyword("char") || !in.identifier(array)) return failed();
  if (array == icon.name) {
    icon.indexed = false;
  } else if (array == icon.name + "_bits") {
    icon.indexed = true;
  } else {
    in.fail("the array " + array + " is not " + icon.name + " or " + icon.name + "_bits");
    return failed();
  }
  if (!in.expect('[') || !in.expect(']') || !in.expect('=') || !in.expect('{')) return failed();

  // Sizes first: every value takes at least two bytes of the text.
  const uint64_t pixelValues = uint64_t(width) * uint64_t(height) * (icon.indexed ? 1 : 3);
  if (pixelValues >= kMaxPixelBytes) {
    in.fail(std::to_string(width) + " x " + std::to_string(height) +
            " pixels are more than a converted bitmap can have");
    return failed();
  }
  uint64_t entries = 0;
  if (icon.indexed) {
    int64_t highest = 0;
    if (!in.number(highest)) return failed();
    if (highest < INT32_MIN || highest > INT32_MAX) {
      in.fail("a first value of " + std::to_string(highest) + " is no palette count less one");
      return failed();
    }
    icon.highest = static_cast<int32_t>(highest);
    const auto count = static_cast<int32_t>(static_cast<uint32_t>(icon.highest) + 1u);
    if (count == 0 || count > kMaxPalette) {
      in.fail("a first value of " + std::to_string(highest) + " gives a palette of " +
              std::to_string(count) + " entries; a converted bitmap has 1 to 65536, or none");
      return failed();
    }
    entries = count > 0 ? uint64_t(count) : 0;
    in.counted(1);
    if (!in.expect(',')) return failed();
  }
  const uint64_t expected = (icon.indexed ? 1 : 0) + 3 * entries + pixelValues + 1;
  const uint64_t left = in.left();
  if ((expected - (icon.indexed ? 1 : 0)) * 2 > left + 1) {
    in.fail("the #defines and the first value call for " + std::to_string(expected) +
            " values, more than the " + std::to_string(left) + " bytes left can hold");
    return failed();
  }
  icon.palette.resize(3 * entries);
  icon.pixels.resize(pixelValues);
  if (!in.values(icon.palette.data(), icon.palette.size(), expected) ||
      !in.values(icon.pixels.data(), icon.pixels.size(), expected) || !in.closing(expected)) {
    return failed();
  }
  if (!in.atEnd()) {
    in.fail("text after the array: " + in.next());
    return failed();
  }
  return true;
}

bool vectorsFor(ValueReader reader) {
  static const bool ssse3 = haveSsse3();
  return reader == ValueReader::Fastest && ssse3;
}

}  // namespace

bool readIcon(const char *text, size_t size, Icon &icon, ReadError &error,
              ValueReader reader) {
  Parser in(text, size, vectorsFor(reader));
  return readWith(in, icon, error);
}

bool readIcon(FILE *in, uint64_t size, Icon &icon, ReadError &error, int *readError,
              ValueReader reader) {
  Parser parser(in, size, vectorsFor(reader));
  const bool read = readWith(parser, icon, error);
  *readError = parser.readFailed() ? (errno != 0 ? errno : EIO) : 0;
  return read && *readError == 0;
}

namespace {

void put16(unsigned char *b, uint32_t v) {
  b[0] = static_cast<unsigned char>(v);
  b[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char *b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b + 2, v >> 16);
}

// The bitmap's bytes, in order, handed to `put(bytes, size)` through a
// buffer of `chunk` bytes (at least 1 KiB).
template <typename Put>
void emitBitmap(const Icon &icon, size_t chunk, Put put) {
  const unsigned largest = icon.indexed ? largestIndex(8, icon.pixels.data(), icon.pixels.size()) : 0;
  const unsigned bits = !icon.indexed ? 24 : largest <= 1 ? 1 : largest <= 15 ? 4 : 8;
  const auto width = static_cast<uint64_t>(icon.width);
  const auto height = static_cast<uint64_t>(icon.height);
  const uint64_t stride = (width * bits + 31) / 32 * 4;
  // The count as the first value gives it, wrapping at 32 bits; a negative
  // count has no entries.
  const auto count = static_cast<int32_t>(static_cast<uint32_t>(icon.highest) + 1u);
  const uint64_t entries = icon.indexed && count > 0 ? uint64_t(count) : 0;
  const uint64_t offset = 14 + 40 + 4 * entries;
  const uint64_t total = offset + stride * height;

  // Everything goes through one buffer of `chunk` bytes, handed on when
  // full: the headers, the palette, then the rows, bottom row first (the
  // icon's are top row first), each padded to a multiple of 4 bytes. A row
  // larger than the buffer goes in pieces of whole bytes.
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[chunk]);
  unsigned char *const b = buffer.get();
  size_t used = 0;
  auto room = [&](size_t bytes) {
    if (chunk - used < bytes) {
      put(b, used);
      used = 0;
    }
    return b + used;
  };
  unsigned char *h = room(54);
  h[0] = 'B';
  h[1] = 'M';
  put32(h + 2, static_cast<uint32_t>(total));
  put32(h + 6, 0);
  put32(h + 10, static_cast<uint32_t>(offset));
  put32(h + 14, 40);
  put32(h + 18, static_cast<uint32_t>(icon.width));
  put32(h + 22, static_cast<uint32_t>(icon.height));
  put16(h + 26, 1);
  put16(h + 28, bits);
  put32(h + 30, 0);  // no compression
  put32(h + 34, static_cast<uint32_t>(stride * height));
  put32(h + 38, 2835);  // 72 dots an inch
  put32(h + 42, 2835);
  put32(h + 46, icon.indexed ? static_cast<uint32_t>(count) : 0);
  put32(h + 50, 0);
  used += 54;
  for (uint64_t i = 0; i < entries; ++i) {
    unsigned char *e = room(4);
    e[0] = icon.palette[3 * i + 2];
    e[1] = icon.palette[3 * i + 1];
    e[2] = icon.palette[3 * i];
    e[3] = 0;
    used += 4;
  }
  // A width of 0 has no rows to write, however many the height gives.
  const uint64_t rowValues = width * (icon.indexed ? 1 : 3);
  const uint64_t piece = (chunk * 8 / bits) / 24 * 24;  // pixels, whole bytes at every depth
  for (uint64_t r = stride == 0 ? 0 : height; r-- > 0;) {
    const unsigned char *row = icon.pixels.data() + r * rowValues;
    for (uint64_t x0 = 0; x0 < width; x0 += piece) {
      const uint64_t n = width - x0 < piece ? width - x0 : piece;
      const size_t bytes = static_cast<size_t>((n * bits + 7) / 8);
      unsigned char *o = room(bytes);
      if (bits == 24) {
        for (uint64_t x = 0; x < n; ++x) {
          const unsigned char *v = row + 3 * (x0 + x);
          o[3 * x] = v[2];
          o[3 * x + 1] = v[1];
          o[3 * x + 2] = v[0];
        }
      } else if (bits == 8) {
        std::memcpy(o, row + x0, static_cast<size_t>(n));
      } else {
        std::memset(o, 0, bytes);
        const unsigned perByte = 8 / bits;
        for (uint64_t x = 0; x < n; ++x) {
          o[x / perByte] |= static_cast<unsigned char>(row[x0 + x] << (8 - bits * (x % perByte + 1)));
        }
      }
      used += bytes;
    }
    const size_t padding = static_cast<size_t>(stride - (width * bits + 7) / 8);
    std::memset(room(padding), 0, padding);
    used += padding;
  }
  put(b, used);
}

}  // namespace

std::vector<unsigned char> bitmapOf(const Icon &icon) {
  std::vector<unsigned char> bitmap;
  emitBitmap(icon, 64 * 1024, [&bitmap](const unsigned char *bytes, size_t size) {
    bitmap.insert(bitmap.end(), bytes, bytes + size);
  });
  return bitmap;
}

bool writeBitmap(FILE *out, const Icon &icon) {
  // Small pieces gather in the stream's buffer; a whole buffer of rows goes
  // straight through.
  emitBitmap(icon, size_t{1} << 20, [out](const unsigned char *bytes, size_t size) {
    fwrite(bytes, 1, size, out);
  });
  return ferror(out) == 0;
}
