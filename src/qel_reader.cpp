// The icon source reader: a parser over a window of the text, and the
// steps of an icon: the #defines, the array's opening, its first value,
// its values and its closing.
#include "qel_reader.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "bmp_geometry.h"

namespace {

// The text is read through a window: the whole text when it is in memory,
// else a buffer refilled from the file, with a few bytes kept before the
// window's start for the block reader, which looks back at them. `more(n)`
// makes n bytes ahead readable unless the text ends first; every token is
// shorter than kLookahead, and only comments and runs of white space are
// longer.
constexpr size_t kLookahead = 4096;
constexpr size_t kWindowBytes = size_t{1} << 20;
constexpr size_t kHistory = 4;

class Parser {
 public:
  Parser(const char *text, size_t size, const Kernels *blocks)
      : p_(text), end_(text + size), blocks_(blocks), total_(size) {}
  // `buffer` holds kWindowBytes + kHistory bytes.
  Parser(FILE *in, uint64_t size, const Kernels *blocks, char *buffer)
      : buffer_(buffer), in_(in), blocks_(blocks), total_(size) {
    p_ = end_ = buffer_ + kHistory;
  }

  // Makes `n` bytes from p_ readable, or as many as the text has left.
  bool more(size_t n) {
    if (static_cast<size_t>(end_ - p_) >= n || in_ == nullptr) return static_cast<size_t>(end_ - p_) >= n;
    const size_t kept = static_cast<size_t>(end_ - p_);
    base_ += static_cast<uint64_t>(p_ - (buffer_ + kHistory));
    std::memmove(buffer_, p_ - kHistory, kept + kHistory);
    p_ = buffer_ + kHistory;
    end_ = p_ + kept;
    char *const limit = buffer_ + kWindowBytes + kHistory;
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
    const uint64_t at = base_ + static_cast<uint64_t>(p_ - (buffer_ + kHistory));
    return total_ > at ? total_ - at : 0;
  }
  bool readFailed() const { return in_ != nullptr && ferror(in_) != 0; }

  bool fail(const std::string &what) { return failAt(line_, what); }
  bool failAt(size_t line, const std::string &what) {
    error_.line = line;
    error_.what = what;
    return false;
  }
  const Error &error() const { return error_; }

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

  // Values in the shape the conversion writes them (1 to 3 digits with no
  // leading 0, 255 at most, a comma, and a line end after some), read by
  // the block reader a whole block of 64 bytes at a time (see blocks.h).
  // Returns the index of the first value it leaves, for value() to read or
  // refuse; without a block reader, the first it was given.
  uint64_t plainValues(unsigned char *out, uint64_t i, uint64_t count) {
    if (blocks_ == nullptr) return i;
    const auto *p = reinterpret_cast<const unsigned char *>(p_);
    const auto bytes = static_cast<size_t>(end_ - p_);
    size_t used = 0, lines = 0;
    const uint64_t got = blocks_->readBlocks(p, bytes, out + i, count - i, &used, &lines);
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
  char *buffer_ = nullptr;
  FILE *in_ = nullptr;
  const char *p_;
  const char *end_;
  const Kernels *blocks_;
  uint64_t total_;
  uint64_t base_ = 0;  // bytes of the file before the window
  size_t line_ = 1;
  uint64_t read_ = 0;
  Error error_;
};

bool endsWith(const std::string &s, const char *tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The two #defines, in either order, with one prefix: the name and size.
bool readDefines(Parser &in, QelIcon &icon) {
  std::string first, second;
  int64_t firstValue = 0, secondValue = 0;
  const size_t defineLine = in.skipSpace() ? in.line() : 0;
  if (!in.define(first, firstValue)) return false;
  const size_t secondLine = in.skipSpace() ? in.line() : 0;
  if (!in.define(second, secondValue)) return false;
  const bool heightFirst = endsWith(first, "_height");
  const std::string &heightName = heightFirst ? first : second;
  const std::string &widthName = heightFirst ? second : first;
  if (!endsWith(heightName, "_height") || !endsWith(widthName, "_width")) {
    const bool firstNamesASize = endsWith(first, "_height") || endsWith(first, "_width");
    return in.failAt(firstNamesASize ? secondLine : defineLine,
                     "expected #define NAME_height and #define NAME_width, found " + first +
                         " and " + second);
  }
  icon.name = heightName.substr(0, heightName.size() - 7);
  if (widthName.substr(0, widthName.size() - 6) != icon.name) {
    return in.failAt(secondLine, "#define " + widthName + " does not match #define " + heightName);
  }
  const int64_t height = heightFirst ? firstValue : secondValue;
  const int64_t width = heightFirst ? secondValue : firstValue;
  if (height < 0 || height > INT32_MAX || width < 0 || width > INT32_MAX) {
    return in.failAt(secondLine, "a size of " + std::to_string(width) + " x " +
                                     std::to_string(height) +
                                     "; widths and heights are 0 to 2147483647");
  }
  icon.image.info.width = static_cast<int32_t>(width);
  icon.image.info.height = static_cast<int32_t>(height);
  return true;
}

// unsigned char NAME[] = { or unsigned char NAME_bits[] = {: the form.
bool readOpening(Parser &in, QelIcon &icon) {
  std::string array;
  if (!in.keyword("unsigned") || !in.keyword("char") || !in.identifier(array)) return false;
  if (array == icon.name) {
    icon.image.info.form = Form::Direct;
  } else if (array == icon.name + "_bits") {
    icon.image.info.form = Form::Indexed;
  } else {
    return in.fail("the array " + array + " is not " + icon.name + " or " + icon.name + "_bits");
  }
  return in.expect('[') && in.expect(']') && in.expect('=') && in.expect('{');
}

// The indexed form's first value, the palette count less one.
bool readFirstValue(Parser &in, ImageInfo &info) {
  int64_t highest = 0;
  if (!in.number(highest)) return false;
  if (highest < INT32_MIN || highest > INT32_MAX) {
    return in.fail("a first value of " + std::to_string(highest) + " is no palette count less one");
  }
  const int32_t count = paletteCountOf(static_cast<int32_t>(highest));
  if (count == 0 || count > kMaxPalette) {
    return in.fail("a first value of " + std::to_string(highest) + " gives a palette of " +
                   std::to_string(count) + " entries; a converted bitmap has 1 to 65536, or none");
  }
  info.paletteCount = count;
  in.counted(1);
  return in.expect(',');
}

bool readWith(Parser &in, QelIcon &icon, Error *err) {
  auto failed = [&] {
    *err = in.error();
    return false;
  };
  ImageInfo &info = icon.image.info;
  if (!readDefines(in, icon) || !readOpening(in, icon)) return failed();
  // Sizes first: every value takes at least two bytes of the text.
  const bool indexed = info.form == Form::Indexed;
  const uint64_t pixelValues = info.values();
  if (pixelValues >= kMaxPixelBytes) {
    in.fail(std::to_string(info.width) + " x " + std::to_string(info.height) +
            " pixels are more than a converted bitmap can have");
    return failed();
  }
  if (indexed && !readFirstValue(in, info)) return failed();
  const uint64_t entries = indexed ? paletteEntries(info.paletteCount) : 0;
  const uint64_t expected = (indexed ? 1 : 0) + 3 * entries + pixelValues + 1;
  const uint64_t left = in.left();
  if ((expected - (indexed ? 1 : 0)) * 2 > left + 1) {
    in.fail("the #defines and the first value call for " + std::to_string(expected) +
            " values, more than the " + std::to_string(left) + " bytes left can hold");
    return failed();
  }
  PixelBytes palette(3 * entries);
  icon.image.pixels.resize(pixelValues);
  if (!in.values(palette.data(), palette.size(), expected) ||
      !in.values(icon.image.pixels.data(), icon.image.pixels.size(), expected) ||
      !in.closing(expected)) {
    return failed();
  }
  if (!in.atEnd()) {
    in.fail("text after the array: " + in.next());
    return failed();
  }
  info.palette.reserve(entries);
  for (uint64_t e = 0; e < entries; ++e) {
    info.palette.push_back({palette[3 * e], palette[3 * e + 1], palette[3 * e + 2]});
  }
  return true;
}

}  // namespace

bool readQel(const char *text, size_t size, QelIcon *icon, Error *err, const Kernels *blocks) {
  Parser in(text, size, blocks);
  return readWith(in, *icon, err);
}

bool readQel(FILE *in, uint64_t size, QelIcon *icon, Error *err, const Kernels *blocks) {
  std::unique_ptr<char[]> window(new char[kWindowBytes + kHistory]());
  Parser parser(in, size, blocks, window.get());
  const bool read = readWith(parser, *icon, err);
  if (parser.readFailed()) return systemError(errno, err);
  return read;
}
