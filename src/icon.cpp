// Reading an icon source file back. The text is C: two #defines, then one
// array. The array's first value, in the indexed form, is the palette count
// less one; then come the palette (red, green, blue), the pixels and one
// closing 0. Comments, the form's own "//qel8" line among them, count as
// white space: which form the text is comes from the array's name, the
// icon's name alone (direct colour) or with "_bits" (indexed).
#include "icon.h"

#include <cctype>
#include <cstring>

namespace {

constexpr uint64_t kMaxPixelBytes = uint64_t{1} << 31;
constexpr int64_t kMaxPalette = 65536;

class Parser {
 public:
  Parser(const char *text, size_t size) : p_(text), end_(text + size) {}

  bool fail(const std::string &what) {
    error_.line = line_;
    error_.what = what;
    return false;
  }
  const ReadError &error() const { return error_; }

  // White space and comments, counting lines.
  bool skipSpace() {
    while (p_ < end_) {
      const char c = *p_;
      if (c == '\n') {
        ++line_;
        ++p_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++p_;
      } else if (c == '/' && p_ + 1 < end_ && p_[1] == '/') {
        while (p_ < end_ && *p_ != '\n') ++p_;
      } else if (c == '/' && p_ + 1 < end_ && p_[1] == '*') {
        const size_t startLine = line_;
        p_ += 2;
        for (;; ++p_) {
          if (p_ + 1 >= end_) {
            line_ = startLine;
            return fail("a comment that does not end");
          }
          if (*p_ == '\n') ++line_;
          if (*p_ == '*' && p_[1] == '/') break;
        }
        p_ += 2;
      } else {
        break;
      }
    }
    return true;
  }

  bool atEnd() { return skipSpace() && p_ == end_; }

  // What stands next, for a message.
  std::string next() {
    if (p_ == end_) return "the end of the text";
    const char *q = p_;
    while (q < end_ && q - p_ < 16 && *q != '\n' && *q != '\r') ++q;
    return "\"" + std::string(p_, q) + "\"";
  }

  bool expect(char c) {
    if (!skipSpace()) return false;
    if (p_ < end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return fail(std::string("expected '") + c + "', found " + next());
  }

  bool identifier(std::string &word) {
    if (!skipSpace()) return false;
    const char *q = p_;
    if (q < end_ && (std::isalpha(static_cast<unsigned char>(*q)) || *q == '_')) {
      while (q < end_ && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_')) ++q;
    }
    if (q == p_) return fail("expected a name, found " + next());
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
    for (uint64_t i = 0; i < count; ++i, ++read_) {
      if (p_ < end_ && (*p_ < '0' || *p_ > '9') && !skipSpace()) return false;
      unsigned v = 0;
      const char *q = p_;
      while (q < end_ && *q >= '0' && *q <= '9' && q - p_ < 4) v = v * 10 + unsigned(*q++ - '0');
      const bool plain = q > p_ && q - p_ <= 3 && v <= 255 && (*p_ != '0' || q - p_ == 1) &&
                         (q == end_ || *q == ',' || *q == ' ' || *q == '\n' || *q == '\r');
      if (plain) {
        p_ = q;
      } else {
        int64_t found = 0;
        if (p_ < end_ && *p_ == '}') return tooFew(expected);
        if (!number(found)) return false;
        if (found < 0 || found > 255) {
          return fail("value " + std::to_string(found) +
                      " is no colour or pixel value (0 to 255): the text of a failed conversion");
        }
        v = static_cast<unsigned>(found);
      }
      out[i] = static_cast<unsigned char>(v);
      if (p_ < end_ && *p_ == ',') {
        ++p_;
        if (p_ < end_ && *p_ == '\n') {
          ++line_;
          ++p_;
        }
        continue;
      }
      if (!skipSpace()) return false;
      if (p_ < end_ && *p_ == ',') {
        ++p_;
        continue;
      }
      if (p_ < end_ && *p_ == '}') {
        ++read_;
        return tooFew(expected);
      }
      return fail("expected ',', found " + next());
    }
    return true;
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
    if (p_ < end_ && *p_ == '}') return tooFew(expected);
    if (!number(last)) return false;
    if (last != 0) {
      if (!skipSpace()) return false;
      if (p_ < end_ && *p_ == ',') {
        return fail("the array holds more values than the #defines and the first value "
                    "call for (" + std::to_string(expected) + ")");
      }
      return fail("the array ends with " + std::to_string(last) + ", not with 0");
    }
    if (!skipSpace()) return false;
    if (p_ < end_ && *p_ == ',') {
      ++p_;
      if (!skipSpace()) return false;
      if (p_ < end_ && *p_ != '}') {
        return fail("the array holds more values than the #defines and the first value "
                    "call for (" + std::to_string(expected) + ")");
      }
    }
    return expect('}') && expect(';');
  }

  const char *position() const { return p_; }

 private:
  const char *p_;
  const char *end_;
  size_t line_ = 1;
  uint64_t read_ = 0;
  ReadError error_;
};

bool endsWith(const std::string &s, const char *tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

bool readIcon(const char *text, size_t size, Icon &icon, ReadError &error) {
  Parser in(text, size);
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
  const auto left = static_cast<uint64_t>(text + size - in.position());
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

namespace {

void put16(std::vector<unsigned char> &b, uint32_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char> &b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

}  // namespace

std::vector<unsigned char> bitmapOf(const Icon &icon) {
  unsigned largest = 0;
  if (icon.indexed) {
    for (unsigned char v : icon.pixels) largest = v > largest ? v : largest;
  }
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

  std::vector<unsigned char> b;
  b.reserve(static_cast<size_t>(total));
  b.push_back('B');
  b.push_back('M');
  put32(b, static_cast<uint32_t>(total));
  put32(b, 0);
  put32(b, static_cast<uint32_t>(offset));
  put32(b, 40);
  put32(b, static_cast<uint32_t>(icon.width));
  put32(b, static_cast<uint32_t>(icon.height));
  put16(b, 1);
  put16(b, bits);
  put32(b, 0);  // no compression
  put32(b, static_cast<uint32_t>(stride * height));
  put32(b, 2835);  // 72 dots an inch
  put32(b, 2835);
  put32(b, icon.indexed ? static_cast<uint32_t>(count) : 0);
  put32(b, 0);
  for (uint64_t i = 0; i < entries; ++i) {
    b.push_back(icon.palette[3 * i + 2]);
    b.push_back(icon.palette[3 * i + 1]);
    b.push_back(icon.palette[3 * i]);
    b.push_back(0);
  }
  // Rows bottom row first; the icon's are top row first. A width of 0 has
  // no rows to write, however many the height gives.
  const size_t rowValues = static_cast<size_t>(width * (icon.indexed ? 1 : 3));
  for (uint64_t r = stride == 0 ? 0 : height; r-- > 0;) {
    const unsigned char *row = icon.pixels.data() + r * rowValues;
    const size_t start = b.size();
    b.resize(start + static_cast<size_t>(stride), 0);
    unsigned char *out = b.data() + start;
    if (bits == 24) {
      for (uint64_t x = 0; x < width; ++x) {
        out[3 * x] = row[3 * x + 2];
        out[3 * x + 1] = row[3 * x + 1];
        out[3 * x + 2] = row[3 * x];
      }
    } else if (bits == 8) {
      std::memcpy(out, row, rowValues);
    } else {
      const unsigned perByte = 8 / bits;
      for (uint64_t x = 0; x < width; ++x) {
        out[x / perByte] |= static_cast<unsigned char>(row[x] << (8 - bits * (x % perByte + 1)));
      }
    }
  }
  return b;
}
