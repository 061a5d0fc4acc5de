// The lexer of icon source texts: the text read as a C compiler reads it,
// into tokens, each with the line it begins on. Any line end (LF, CR or
// CRLF) counts one line; white space and comments (/* */ and //) stand
// between tokens; a line splice (a backslash and a line end) joins two
// lines, between tokens and within them. A NUL byte, a trigraph and a
// comment that does not end are refused. Within a directive a line end
// is a token of its own.
//
// The text is read through a window: the whole text when it is in memory,
// else a buffer refilled from the file.
#ifndef MKQEL_QEL_LEXER_H
#define MKQEL_QEL_LEXER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/limits.h"
#include "common/result.h"
#include "io/source.h"
#include "kernels/kernels.h"

struct Token {
  enum class Kind {
    End,      // the text ends
    LineEnd,  // a directive's line ends (left unread)
    Name,     // a letter or '_', then letters, digits and '_'
    Number,   // decimal digits, perhaps after a minus sign
    Other,    // one character, `first`
  };
  Kind kind = Kind::End;
  std::string text;     // a name's or a number's characters, splices taken out
  char first = '\0';    // the token's first character
  bool minus = false;   // a number: a minus sign before its digits
  bool joined = false;  // a number: a letter, digit or '_' right after the digits read
  size_t line = 0;      // the line it begins on
  // The bytes at the token's start, for a message (up to 16; describe()
  // quotes them up to a line end).
  char shown[16];
  size_t shownBytes = 0;

  bool is(char c) const { return kind == Kind::Other && first == c; }
  // What stands there, for a message: the bytes in quotes, "the end of
  // the text" or "the end of the line".
  std::string describe() const;
};

class Lexer {
 public:
  // Every token is shorter than this, but for names, comments and runs of
  // white space, which may be longer.
  static constexpr size_t kLookahead = 4096;
  // The most characters of a name; a longer one's token holds one more.
  static constexpr size_t kMaxName = kLookahead - 1;
  // Digits of a number beyond these are not read: its token holds one more.
  static constexpr size_t kMaxDigits = 10;
  // A window on a file: the bytes of the buffer `windowBuffer` is given.
  static constexpr size_t kWindowBytes = kBlockBytes;
  static constexpr size_t kHistory = 4;
  static constexpr size_t windowBuffer() { return kWindowBytes + kHistory; }

  Lexer(const char *text, size_t size);
  // `buffer` holds windowBuffer() bytes.
  Lexer(ByteSource *in, uint64_t size, char *buffer);

  // Passes over a UTF-8 byte-order mark at the text's start and returns
  // the first line's bytes, up to its end or `most` of them, unread.
  std::string start(size_t most);

  // Within a directive or not (see above).
  void directive(bool within) { inDirective_ = within; }

  // White space and comments, up to the next token.
  Result space();
  // The next token, after white space and comments. A line end within a
  // directive and the end are not read past.
  Result next(Token *token);

  // The line reading has come to, from 1.
  size_t line() const { return line_; }
  // Bytes of the text not yet read, by what its size says.
  uint64_t left() const;

  // Values in the shape the conversion writes them (1 to 3 digits with no
  // leading 0, 255 at most, a comma, and a line end after some), read by
  // `blocks`'s block reader a block of 64 bytes at a time (see blocks.h),
  // up to `count` of them: how many it read into `out`. It stops at a
  // value of another shape, which next() reads; without a block reader,
  // it reads none.
  uint64_t plainValues(const Kernels *blocks, unsigned char *out, uint64_t count);

 private:
  bool more(size_t n);
  size_t splice();
  void lineEnd();
  bool trigraph();
  Result refuse(const std::string &what) const;
  Result nul() const;
  Result refuseTrigraph() const;
  void show(Token *token);
  template <typename Take>
  void scan(Take take, std::string &out, size_t most);

  char *buffer_ = nullptr;
  ByteSource *in_ = nullptr;
  const char *p_;
  const char *end_;
  uint64_t total_;
  uint64_t base_ = 0;  // bytes of the file before the window
  size_t line_ = 1;
  bool inDirective_ = false;
};

#endif
