// The icon source reader: the grammar of an icon on the lexer's tokens,
// step by step: the first line, the #defines, the array's opening, its
// first value, its values and its closing.
#include "qel/reader.h"

#include <cstring>
#include <string>

#include "bmp/format.h"
#include "common/limits.h"
#include "common/text.h"
#include "qel/lexer.h"
#include "qel/names.h"

namespace {

// A failure of the reading where its token is.
Result refusedAt(size_t line, const std::string &what) {
  return Result::refused(what, Result::About::Input, line);
}

// The steps of an icon over the lexer's tokens. Each step reads its
// tokens and says what came of it; a failure ends the reading.
class Grammar {
 public:
  Grammar(Lexer &lexer, const Kernels *blocks) : lex_(lexer), blocks_(blocks) {}

  // The text's first bytes: a first line "//qel8" or "//qel24" names the
  // form (`marker`: the line, "" when there is none). A first line
  // "//qel..." that names no form is refused.
  Result start(std::string &marker) {
    const std::string first = lex_.start(64);
    if (first.compare(0, 5, "//qel") != 0) return Result::done();
    size_t last = first.size();
    while (last > 0 && (first[last - 1] == ' ' || first[last - 1] == '\t')) --last;
    marker = first.substr(0, last);
    if (marker != "//qel8" && marker != "//qel24") {
      return refusedAt(lex_.line(), "the first line, " + escapedControls(marker) +
                                        ", names no form of icon source (//qel8 or //qel24)");
    }
    return Result::done();
  }

  // The next token, which must be the character `c`.
  Result expect(char c) {
    Token t;
    Result r = lex_.next(&t);
    if (!r.ok() || t.is(c)) return r;
    return refusedAt(t.line, std::string("expected '") + c + "', found " + t.describe());
  }

  // A name, into `word`; `t` is the token it is read from.
  Result name(Token &t, std::string &word) {
    Result r = lex_.next(&t);
    if (!r.ok()) return r;
    if (t.kind != Token::Kind::Name) return refusedAt(t.line, "expected a name, found " + t.describe());
    if (t.text.size() > Lexer::kMaxName) {
      return refusedAt(lex_.line(), "a name of more than " + std::to_string(Lexer::kMaxName) + " characters");
    }
    word = t.text;
    return Result::done();
  }

  // The name `word`: a wrong one is named by the line it begins on.
  Result keyword(const char *word) {
    Token t;
    std::string found;
    Result r = name(t, found);
    if (!r.ok() || found == word) return r;
    return refusedAt(t.line, std::string("expected \"") + word + "\", found \"" + found + "\"");
  }

  // A decimal number of at most 10 digits, after an optional minus sign,
  // from the token `t` already read.
  Result number(const Token &t, int64_t &value) {
    if (t.kind != Token::Kind::Number) return refusedAt(t.line, "expected a number, found " + t.describe());
    // A minus sign that the text ends after: what it lacks is the number.
    if (t.minus && t.text.empty() && lex_.left() == 0) {
      return refusedAt(t.line, "expected a number, found the end of the text");
    }
    if (t.text.empty() || t.text.size() > Lexer::kMaxDigits || t.joined) {
      return refusedAt(lex_.line(), "expected a number, found " + t.describe());
    }
    if (t.text[0] == '0' && t.text.size() > 1) {
      return refusedAt(lex_.line(), "a number with a leading 0, which C reads as octal: " + t.describe());
    }
    int64_t v = 0;
    for (const char d : t.text) v = v * 10 + (d - '0');
    value = t.minus ? -v : v;
    return Result::done();
  }
  Result number(int64_t &value) {
    Token t;
    Result r = lex_.next(&t);
    return r.ok() ? number(t, value) : r;
  }

  // `#define NAME_<what> N` on one line (of the lines a splice joins):
  // NAME_<what>, N, and the line of the '#'.
  Result define(std::string &identifier, int64_t &value, size_t &line) {
    Token t;
    Result r = lex_.next(&t);
    if (!r.ok()) return r;
    if (!t.is('#')) return refusedAt(t.line, "expected '#', found " + t.describe());
    line = t.line;
    lex_.directive(true);
    r = keyword("define");
    if (r.ok()) r = name(t, identifier);
    if (r.ok()) r = number(value);
    if (r.ok()) r = lex_.next(&t);
    lex_.directive(false);
    if (r.ok() && t.kind != Token::Kind::End && t.kind != Token::Kind::LineEnd) {
      return refusedAt(t.line, "text after the #define on its line: " + t.describe());
    }
    return r;
  }

  // The array's values after the first: `count` of them into `out`, each 0
  // to 255, each followed by a comma. The common shape, digits and a comma
  // with a line break after every 20th, is read by the block reader.
  Result values(unsigned char *out, uint64_t count, uint64_t expected) {
    uint64_t i = 0;
    while (i < count) {
      const uint64_t got = lex_.plainValues(blocks_, out + i, count - i);
      i += got;
      read_ += got;
      if (i == count) break;
      if (Result r = value(out[i], expected); !r.ok()) return r;
      ++i;
      ++read_;
    }
    return Result::done();
  }

  // One value in any shape, and the separator behind it. (The values of
  // a large text in another shape come this way, one by one: no result is
  // copied on the way.)
  Result value(unsigned char &out, uint64_t expected) {
    Token &t = token_;
    if (Result r = lex_.next(&t); !r.ok()) return r;
    if (t.is('}')) return tooFew(expected);
    int64_t found = 0;
    if (Result r = number(t, found); !r.ok()) return r;
    if (found < 0 || found > 255) {
      return refusedAt(lex_.line(),
                       "value " + std::to_string(found) +
                           " is no colour or pixel value (0 to 255): the text of a failed conversion");
    }
    out = static_cast<unsigned char>(found);
    if (Result r = lex_.next(&t); !r.ok()) return r;
    if (t.is(',')) return Result::done();
    if (t.is('}')) {
      ++read_;
      return tooFew(expected);
    }
    return refusedAt(t.line, "expected ',', found " + t.describe());
  }

  Result tooFew(uint64_t expected) const {
    return refusedAt(lex_.line(), "the array holds " + std::to_string(read_) +
                                      " values; the #defines and the first value call for " +
                                      std::to_string(expected));
  }

  // The values read so far, the first one included.
  void counted(uint64_t n) { read_ += n; }

  // The closing 0, an optional comma, and "};".
  Result closing(uint64_t expected) {
    const std::string more = "the array holds more values than the #defines and the first value call for (" +
                             std::to_string(expected) + ")";
    Token t;
    Result r = lex_.next(&t);
    if (!r.ok()) return r;
    if (t.is('}')) return tooFew(expected);
    int64_t last = 0;
    r = number(t, last);
    if (!r.ok()) return r;
    r = lex_.next(&t);
    if (!r.ok()) return r;
    if (last != 0) {
      if (t.is(',')) return refusedAt(t.line, more);
      return refusedAt(t.line, "the array ends with " + std::to_string(last) + ", not with 0");
    }
    if (t.is(',')) {
      r = lex_.next(&t);
      if (!r.ok()) return r;
      if (t.kind != Token::Kind::End && !t.is('}')) return refusedAt(t.line, more);
    }
    if (!t.is('}')) return refusedAt(t.line, "expected '}', found " + t.describe());
    return expect(';');
  }

  // Nothing but white space and comments after the array.
  Result end() {
    Token t;
    const Result r = lex_.next(&t);
    if (!r.ok() || t.kind == Token::Kind::End) return r;
    return refusedAt(t.line, "text after the array: " + t.describe());
  }

  Lexer &lexer() { return lex_; }

 private:
  Lexer &lex_;
  const Kernels *blocks_;
  uint64_t read_ = 0;
  Token token_;  // value()'s, kept from one value to the next
};

bool endsWith(const std::string &s, const char *tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The two #defines, in either order, with one prefix: the name and size.
Result readDefines(Grammar &in, QelIcon &icon) {
  std::string first, second;
  int64_t firstValue = 0, secondValue = 0;
  size_t defineLine = 0, secondLine = 0;
  Result r = in.define(first, firstValue, defineLine);
  if (r.ok()) r = in.define(second, secondValue, secondLine);
  if (!r.ok()) return r;
  const bool heightFirst = endsWith(first, "_height");
  const std::string &heightName = heightFirst ? first : second;
  const std::string &widthName = heightFirst ? second : first;
  if (!endsWith(heightName, "_height") || !endsWith(widthName, "_width")) {
    const bool firstNamesASize = endsWith(first, "_height") || endsWith(first, "_width");
    return refusedAt(
        firstNamesASize ? secondLine : defineLine,
        "expected #define NAME_height and #define NAME_width, found " + first + " and " + second);
  }
  icon.name = heightName.substr(0, heightName.size() - 7);
  if (widthName.substr(0, widthName.size() - 6) != icon.name) {
    return refusedAt(secondLine, "#define " + widthName + " does not match #define " + heightName);
  }
  const Result named = checkIconName(icon.name);
  if (!named.ok()) return refusedAt(defineLine, "the icon name \"" + icon.name + "\" " + named.what);
  const int64_t height = heightFirst ? firstValue : secondValue;
  const int64_t width = heightFirst ? secondValue : firstValue;
  if (height < 0 || height > INT32_MAX || width < 0 || width > INT32_MAX) {
    return refusedAt(secondLine, "a size of " + std::to_string(width) + " x " + std::to_string(height) +
                                     "; widths and heights are 0 to 2147483647");
  }
  icon.image.info.width = static_cast<int32_t>(width);
  icon.image.info.height = static_cast<int32_t>(height);
  return Result::done();
}

// unsigned char NAME[] = { or unsigned char NAME_bits[] = {, each perhaps
// after const: the form, and whether the array is constant.
Result readOpening(Grammar &in, QelIcon &icon) {
  Token t;
  std::string word, array;
  Result r = in.name(t, word);
  if (!r.ok()) return r;
  icon.constant = word == "const";
  if (!icon.constant && word != "unsigned")
    return refusedAt(t.line, "expected \"unsigned\", found \"" + word + "\"");
  if (icon.constant) r = in.keyword("unsigned");
  if (r.ok()) r = in.keyword("char");
  if (r.ok()) r = in.name(t, array);
  if (!r.ok()) return r;
  const size_t line = in.lexer().line();
  if (array == icon.name) {
    icon.image.info.form = Form::Direct;
  } else if (array == icon.name + "_bits") {
    icon.image.info.form = Form::Indexed;
  } else {
    return refusedAt(line, "the array " + array + " is not " + icon.name + " or " + icon.name + "_bits");
  }
  const Result named = checkIconName(icon.name, icon.image.info.form);
  if (!named.ok()) return refusedAt(line, "the icon name \"" + icon.name + "\" " + named.what);
  for (const char c : {'[', ']', '=', '{'}) {
    r = in.expect(c);
    if (!r.ok()) return r;
  }
  return Result::done();
}

// The indexed form's first value, the palette count less one.
Result readFirstValue(Grammar &in, ImageInfo &info) {
  int64_t highest = 0;
  const Result r = in.number(highest);
  if (!r.ok()) return r;
  const size_t line = in.lexer().line();
  if (highest < INT32_MIN || highest > INT32_MAX) {
    return refusedAt(line, "a first value of " + std::to_string(highest) + " is no palette count less one");
  }
  const int32_t count = paletteCountOf(static_cast<int32_t>(highest));
  if (count == 0 || count > kBmpPaletteMost) {
    return refusedAt(line, "a first value of " + std::to_string(highest) + " gives a palette of " +
                               std::to_string(count) +
                               " entries; a converted bitmap has 1 to 65536, or none");
  }
  info.paletteCount = count;
  in.counted(1);
  return in.expect(',');
}

// The pixel values into the icon's image or, when `sink` is not null, to
// the sink as they come.
Result readPixels(Grammar &in, QelIcon &icon, ImageSink *sink, uint64_t expected) {
  const ImageInfo &info = icon.image.info;
  const uint64_t pixelValues = info.values();
  if (sink == nullptr) {
    icon.image.pixels.resize(pixelValues);
    return in.values(icon.image.pixels.data(), icon.image.pixels.size(), expected);
  }
  // A run at a time, so that what the sink draws costs little memory.
  constexpr size_t kRun = size_t{64} << 10;
  Buffer run(pixelValues < kRun ? static_cast<size_t>(pixelValues) : kRun);
  sink->needs(info);
  sink->begin(info);
  for (uint64_t done = 0; done < pixelValues;) {
    const size_t n = static_cast<size_t>(pixelValues - done < kRun ? pixelValues - done : kRun);
    const Result r = in.values(run.data(), n, expected);
    if (!r.ok()) return r;
    giveValues(*sink, run.data(), n);
    done += n;
  }
  return Result::done();
}

// Reads the text into `icon`, its pixels into its image or to `sink`.
Result readWith(Grammar &in, QelIcon &icon, ImageSink *sink) {
  ImageInfo &info = icon.image.info;
  std::string marker;
  Result r = in.start(marker);
  if (r.ok()) r = readDefines(in, icon);
  if (r.ok()) r = readOpening(in, icon);
  if (!r.ok()) return r;
  const bool direct = info.form == Form::Direct;
  if (!marker.empty() && (marker == "//qel24") != direct) {
    return refusedAt(1, "the first line, " + marker + ", names the " +
                            (direct ? "indexed form, but the array is the direct-colour one"
                                    : "direct-colour form, but the array is the indexed one"));
  }
  // Sizes first: every value takes at least two bytes of the text.
  const bool indexed = info.form == Form::Indexed;
  const uint64_t pixelValues = info.values();
  if (pixelValues >= kPixelBytesLimit) {
    return refusedAt(in.lexer().line(), std::to_string(info.width) + " x " + std::to_string(info.height) +
                                            " pixels are more than a converted bitmap can have");
  }
  if (indexed) {
    r = readFirstValue(in, info);
    if (!r.ok()) return r;
  }
  const uint64_t entries = indexed ? paletteEntries(info.paletteCount) : 0;
  const uint64_t expected = (indexed ? 1 : 0) + 3 * entries + pixelValues + 1;
  const uint64_t left = in.lexer().left();
  if ((expected - (indexed ? 1 : 0)) * 2 > left + 1) {
    return refusedAt(in.lexer().line(), "the #defines and the first value call for " +
                                            std::to_string(expected) + " values, more than the " +
                                            std::to_string(left) + " bytes left can hold");
  }
  Buffer palette(3 * entries);
  r = in.values(palette.data(), palette.size(), expected);
  if (!r.ok()) return r;
  info.palette.reserve(entries);
  for (uint64_t e = 0; e < entries; ++e) {
    info.palette.push_back({palette[3 * e], palette[3 * e + 1], palette[3 * e + 2]});
  }
  r = readPixels(in, icon, sink, expected);
  if (r.ok()) r = in.closing(expected);
  if (r.ok()) r = in.end();
  if (r.ok() && sink != nullptr) sink->end();
  return r;
}

// Reads `in`, in memory where it is, else a window at a time.
Result readFrom(ByteSource &in, QelIcon &icon, ImageSink *sink, const Kernels *blocks) {
  uint64_t size = UINT64_MAX;
  if (in.size(&size)) size -= in.consumed();
  if (in.inMemory()) {
    Lexer lexer(reinterpret_cast<const char *>(in.memory()) + in.consumed(), static_cast<size_t>(size));
    Grammar grammar(lexer, blocks);
    return readWith(grammar, icon, sink);
  }
  Buffer window(Lexer::windowBuffer());
  Lexer lexer(&in, size, reinterpret_cast<char *>(window.data()));
  Grammar grammar(lexer, blocks);
  const Result read = readWith(grammar, icon, sink);
  if (in.error() != 0) return Result::readFailed(in.error());
  return read;
}

}  // namespace

Result readQel(ByteSource &in, QelIcon *icon, const Kernels *blocks) {
  return readFrom(in, *icon, nullptr, blocks);
}

uint64_t qelValuesCalledFor(const unsigned char *first, size_t count) {
  Lexer lexer(reinterpret_cast<const char *>(first), count);
  Grammar in(lexer, nullptr);
  QelIcon icon;
  std::string marker;
  Result r = in.start(marker);
  if (r.ok()) r = readDefines(in, icon);
  if (r.ok()) r = readOpening(in, icon);
  if (!r.ok()) return 0;
  const ImageInfo &info = icon.image.info;
  const uint64_t palette = info.form == Form::Indexed ? 1 + 3 * uint64_t{kBmpPaletteMost} : 0;
  return palette + info.values() + 1;
}

Result readQelInto(ByteSource &in, ImageSink &sink) {
  QelIcon icon;
  return readFrom(in, icon, &sink, &kernels());
}
