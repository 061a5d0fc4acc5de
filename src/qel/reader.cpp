// The icon source reader: a parser over a window of the text, and the
// steps of an icon: the #defines, the array's opening, its first value,
// its values and its closing.
#include "qel/reader.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "bmp/format.h"
#include "common/limits.h"
#include "common/text.h"
#include "qel/names.h"

namespace {

// The text is read through a window: the whole text when it is in memory,
// else a buffer refilled from the file, with a few bytes kept before the
// window's start for the block reader, which looks back at them. `more(n)`
// makes n bytes ahead readable unless the text ends first; every token is
// shorter than kLookahead, and only comments and runs of white space are
// longer.
constexpr size_t kLookahead = 4096;
// The longest identifier read; the icon names in them are held to the name
// rule (names.h), which allows far fewer characters.
constexpr size_t kMaxName = kLookahead - 1;
constexpr size_t kWindowBytes = kBlockBytes;
constexpr size_t kHistory = 4;

class Parser {
 public:
  Parser(const char *text, size_t size, const Kernels *blocks)
      : p_(text), end_(text + size), blocks_(blocks), total_(size) {}
  // `buffer` holds kWindowBytes + kHistory bytes.
  Parser(ByteSource *in, uint64_t size, const Kernels *blocks, char *buffer)
      : buffer_(buffer), in_(in), blocks_(blocks), total_(size) {
    std::memset(buffer_, 0, kHistory);  // no text before the first byte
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
      const size_t got =
          in_->read(reinterpret_cast<unsigned char *>(const_cast<char *>(end_)), static_cast<size_t>(limit - end_));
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
  int readError() const { return in_ != nullptr ? in_->error() : 0; }

  bool fail(const std::string &what) { return failAt(line_, what); }
  bool failAt(size_t line, const std::string &what) {
    error_ = Result::refused(what, Result::About::Input, line);
    return false;
  }
  const Result &error() const { return error_; }

  // The text's first bytes: a UTF-8 byte-order mark, passed over, and a
  // first line "//qel8" or "//qel24" that names the form (`marker`: the
  // line, "" when there is none). A first line "//qel..." that names no
  // form is refused.
  bool start(std::string &marker) {
    more(kLookahead);
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
    if (end_ - p_ < 5 || std::memcmp(p_, "//qel", 5) != 0) return true;
    const char *q = p_;
    while (q < end_ && q - p_ < 64 && *q != '\n' && *q != '\r') ++q;
    const char *last = q;
    while (last > p_ && (last[-1] == ' ' || last[-1] == '\t')) --last;
    marker.assign(p_, last);
    if (marker != "//qel8" && marker != "//qel24") {
      return fail("the first line, " + escapedControls(marker) + ", names no form of icon source (//qel8 or //qel24)");
    }
    return true;
  }

  // The length of the line splice (a backslash and a line end) at `q`, 0
  // when there is none: C joins the two lines.
  size_t splice(const char *q) {
    if (q >= end_ || *q != '\\') return 0;
    if (end_ - q < 3) more(static_cast<size_t>(q - p_) + 3);
    if (q + 1 < end_ && q[1] == '\n') return 2;
    if (q + 1 < end_ && q[1] == '\r') return q + 2 < end_ && q[2] == '\n' ? 3 : 2;
    return 0;
  }

  // Passes over the line end at p_: LF, CR or CRLF.
  void lineEnd() {
    if (*p_ == '\r' && more(2) && p_[1] == '\n') ++p_;
    ++p_;
    ++line_;
  }

  bool atLineEnd() { return (p_ < end_ || more(1)) && (*p_ == '\n' || *p_ == '\r'); }

  bool nul() { return fail("a NUL byte, which no icon source holds"); }

  // A trigraph at p_: "??" and one of =(/)'<!>-. Compilers replace it
  // with another character, or not, by the standard and the flags they are
  // given ("??" and "/" is a backslash, which splices two lines), so a
  // text with one reads differently from one compiler to the next: it is
  // refused.
  bool trigraph() {
    if (end_ - p_ < 3) more(3);
    return end_ - p_ >= 3 && p_[0] == '?' && p_[1] == '?' && p_[2] != '\0' &&
           std::strchr("=(/)'<!>-", p_[2]) != nullptr;
  }
  bool refuseTrigraph() {
    return fail(std::string("a trigraph, ??") + p_[2] + ", which compilers read differently by standard and flags");
  }

  // White space and comments, counting lines. Within a directive a line
  // end is no white space: it stops there, and a // comment runs up to it.
  bool skipSpace() {
    for (;;) {
      if (p_ == end_ && !more(1)) return true;
      const char c = *p_;
      if (c == '\n' || c == '\r') {
        if (inDirective_) return true;
        lineEnd();
      } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
        ++p_;
      } else if (c == '\0') {
        return nul();
      } else if (c == '?' && trigraph()) {
        return refuseTrigraph();
      } else if (const size_t n = splice(p_)) {
        p_ += n;
        ++line_;
      } else if (c == '/' && more(2) && p_[1] == '/') {
        // Up to the line end; a splice carries the comment on.
        for (p_ += 2;;) {
          if (p_ == end_ && !more(1)) return true;
          if (*p_ == '\n' || *p_ == '\r') break;
          if (*p_ == '\0') return nul();
          if (*p_ == '?' && trigraph()) return refuseTrigraph();
          if (const size_t n = splice(p_)) {
            p_ += n;
            ++line_;
          } else {
            ++p_;
          }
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
          if (*p_ == '\0') return nul();
          if (*p_ == '?' && trigraph()) return refuseTrigraph();
          if (*p_ == '\n' || *p_ == '\r') {
            lineEnd();
          } else {
            ++p_;
          }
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
    if (inDirective_ && (*p_ == '\n' || *p_ == '\r')) return "the end of the line";
    const char *q = p_;
    while (q < end_ && q - p_ < 16 && *q != '\n' && *q != '\r') ++q;
    return "\"" + escapedControls(std::string(p_, q)) + "\"";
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

  // Characters from p_ for as long as `take` holds, into `out`, passing
  // over line splices; at most `most` of them (one more tells it is more).
  template <typename Take>
  void scan(Take take, std::string &out, size_t most) {
    for (;;) {
      if (p_ == end_ && !more(1)) return;
      if (const size_t n = splice(p_)) {
        p_ += n;
        ++line_;
        continue;
      }
      if (!take(*p_) || out.size() > most) return;
      out += *p_++;
    }
  }

  static bool nameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  bool identifier(std::string &word) {
    if (!skipSpace()) return false;
    more(kLookahead);
    word.clear();
    if (p_ < end_ && (std::isalpha(static_cast<unsigned char>(*p_)) || *p_ == '_')) {
      scan(nameChar, word, kMaxName);
    }
    if (word.empty()) return fail("expected a name, found " + next());
    if (word.size() > kMaxName) {
      return fail("a name of more than " + std::to_string(kMaxName) + " characters");
    }
    return true;
  }

  // A wrong word is named by the line it begins on: a splice within it
  // moves the count on.
  bool keyword(const char *word) {
    if (!skipSpace()) return false;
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
    const bool minus = p_ < end_ && *p_ == '-';
    const char *const start = p_;
    if (minus) ++p_;
    std::string digits;
    scan([](char c) { return c >= '0' && c <= '9'; }, digits, 10);
    if (digits.empty() || digits.size() > 10 || (p_ < end_ && nameChar(*p_))) {
      p_ = start;
      return fail("expected a number, found " + next());
    }
    if (digits[0] == '0' && digits.size() > 1) {
      p_ = start;
      return fail("a number with a leading 0, which C reads as octal: " + next());
    }
    int64_t v = 0;
    for (const char d : digits) v = v * 10 + (d - '0');
    value = minus ? -v : v;
    return true;
  }

  // `#define NAME_<what> N` on one line (of the lines a splice joins):
  // returns NAME and N.
  bool define(std::string &name, int64_t &value) {
    if (!expect('#')) return false;
    inDirective_ = true;
    const bool read = keyword("define") && identifier(name) && number(value) && skipSpace();
    if (read && !(p_ == end_ || atLineEnd())) {
      inDirective_ = false;
      return fail("text after the #define on its line: " + next());
    }
    inDirective_ = false;
    return read;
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
  ByteSource *in_ = nullptr;
  const char *p_;
  const char *end_;
  const Kernels *blocks_;
  uint64_t total_;
  uint64_t base_ = 0;  // bytes of the file before the window
  size_t line_ = 1;
  uint64_t read_ = 0;
  Result error_;
  bool inDirective_ = false;
};

bool endsWith(const std::string &s, const char *tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The two #defines, in either order, with one prefix: the name and size.
bool readDefines(Parser &in, QelIcon &icon) {
  std::string first, second;
  int64_t firstValue = 0, secondValue = 0;
  // A comment that does not end is refused where it is found: read on
  // from within it, its text would be taken as white space.
  if (!in.skipSpace()) return false;
  const size_t defineLine = in.line();
  if (!in.define(first, firstValue)) return false;
  if (!in.skipSpace()) return false;
  const size_t secondLine = in.line();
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
  const Result named = checkIconName(icon.name);
  if (!named.ok()) return in.failAt(defineLine, "the icon name \"" + icon.name + "\" " + named.what);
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

// unsigned char NAME[] = { or unsigned char NAME_bits[] = {, each perhaps
// after const: the form, and whether the array is constant.
bool readOpening(Parser &in, QelIcon &icon) {
  std::string word, array;
  if (!in.skipSpace()) return false;
  const size_t at = in.line();
  if (!in.identifier(word)) return false;
  icon.constant = word == "const";
  if (!icon.constant && word != "unsigned")
    return in.failAt(at, "expected \"unsigned\", found \"" + word + "\"");
  if ((icon.constant && !in.keyword("unsigned")) || !in.keyword("char") || !in.identifier(array))
    return false;
  if (array == icon.name) {
    icon.image.info.form = Form::Direct;
  } else if (array == icon.name + "_bits") {
    icon.image.info.form = Form::Indexed;
  } else {
    return in.fail("the array " + array + " is not " + icon.name + " or " + icon.name + "_bits");
  }
  const Result named = checkIconName(icon.name, icon.image.info.form);
  if (!named.ok()) return in.fail("the icon name \"" + icon.name + "\" " + named.what);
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
  if (count == 0 || count > kBmpPaletteMost) {
    return in.fail("a first value of " + std::to_string(highest) + " gives a palette of " +
                   std::to_string(count) + " entries; a converted bitmap has 1 to 65536, or none");
  }
  info.paletteCount = count;
  in.counted(1);
  return in.expect(',');
}

// Reads the text into `icon`, its pixels into its image or, when `sink`
// is not null, to the sink as they come.
bool readWith(Parser &in, QelIcon &icon, ImageSink *sink, Result *err) {
  auto failed = [&] {
    *err = in.error();
    return false;
  };
  ImageInfo &info = icon.image.info;
  std::string marker;
  if (!in.start(marker) || !readDefines(in, icon) || !readOpening(in, icon)) return failed();
  const bool direct = info.form == Form::Direct;
  if (!marker.empty() && (marker == "//qel24") != direct) {
    in.failAt(1, "the first line, " + marker + ", names the " +
                     (direct ? "indexed form, but the array is the direct-colour one"
                             : "direct-colour form, but the array is the indexed one"));
    return failed();
  }
  // Sizes first: every value takes at least two bytes of the text.
  const bool indexed = info.form == Form::Indexed;
  const uint64_t pixelValues = info.values();
  if (pixelValues >= kPixelBytesLimit) {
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
  Buffer palette(3 * entries);
  if (!in.values(palette.data(), palette.size(), expected)) return failed();
  info.palette.reserve(entries);
  for (uint64_t e = 0; e < entries; ++e) {
    info.palette.push_back({palette[3 * e], palette[3 * e + 1], palette[3 * e + 2]});
  }
  if (sink == nullptr) {
    icon.image.pixels.resize(pixelValues);
    if (!in.values(icon.image.pixels.data(), icon.image.pixels.size(), expected)) return failed();
  } else {
    // A run at a time, so that what the sink draws costs little memory.
    constexpr size_t kRun = size_t{64} << 10;
    Buffer run(pixelValues < kRun ? static_cast<size_t>(pixelValues) : kRun);
    sink->needs(info);
    sink->begin(info);
    for (uint64_t done = 0; done < pixelValues;) {
      const size_t n = static_cast<size_t>(pixelValues - done < kRun ? pixelValues - done : kRun);
      if (!in.values(run.data(), n, expected)) return failed();
      giveValues(*sink, run.data(), n);
      done += n;
    }
  }
  if (!in.closing(expected) || !in.skipSpace()) return failed();
  if (!in.atEnd()) {
    in.fail("text after the array: " + in.next());
    return failed();
  }
  if (sink != nullptr) sink->end();
  return true;
}

// Reads `in`, in memory where it is, else a window at a time.
Result readFrom(ByteSource &in, QelIcon &icon, ImageSink *sink, const Kernels *blocks) {
  uint64_t size = UINT64_MAX;
  if (in.size(&size)) size -= in.consumed();
  Result err;
  if (in.inMemory()) {
    Parser parser(reinterpret_cast<const char *>(in.memory()) + in.consumed(), static_cast<size_t>(size), blocks);
    readWith(parser, icon, sink, &err);
    return err;
  }
  Buffer window(kWindowBytes + kHistory);
  Parser parser(&in, size, blocks, reinterpret_cast<char *>(window.data()));
  const bool read = readWith(parser, icon, sink, &err);
  if (parser.readError() != 0) return Result::readFailed(parser.readError());
  return read ? Result::done() : err;
}

}  // namespace

Result readQel(ByteSource &in, QelIcon *icon, const Kernels *blocks) { return readFrom(in, *icon, nullptr, blocks); }

Result readQelInto(ByteSource &in, ImageSink &sink) {
  QelIcon icon;
  return readFrom(in, icon, &sink, &kernels());
}
