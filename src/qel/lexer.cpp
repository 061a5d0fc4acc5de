// The lexer of icon source texts: the window on the text, line ends,
// splices, white space and comments, and the tokens between them.
#include "qel/lexer.h"

#include <cctype>
#include <cstring>

#include "common/text.h"

namespace {

bool nameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool nameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string Token::describe() const {
  if (kind == Kind::End) return "the end of the text";
  if (kind == Kind::LineEnd) return "the end of the line";
  size_t n = 0;
  while (n < shownBytes && shown[n] != '\n' && shown[n] != '\r') ++n;
  return "\"" + escapedControls(std::string(shown, n)) + "\"";
}

Lexer::Lexer(const char *text, size_t size) : p_(text), end_(text + size), total_(size) {}

Lexer::Lexer(ByteSource *in, uint64_t size, char *buffer) : buffer_(buffer), in_(in), total_(size) {
  std::memset(buffer_, 0, kHistory);  // no text before the first byte
  p_ = end_ = buffer_ + kHistory;
}

// Makes `n` bytes from p_ readable, or as many as the text has left. A
// few bytes before p_ are kept for the block reader, which looks back at
// them.
bool Lexer::more(size_t n) {
  if (static_cast<size_t>(end_ - p_) >= n || in_ == nullptr) return static_cast<size_t>(end_ - p_) >= n;
  const size_t kept = static_cast<size_t>(end_ - p_);
  base_ += static_cast<uint64_t>(p_ - (buffer_ + kHistory));
  std::memmove(buffer_, p_ - kHistory, kept + kHistory);
  p_ = buffer_ + kHistory;
  end_ = p_ + kept;
  char *const limit = buffer_ + kWindowBytes + kHistory;
  while (end_ < limit) {
    const size_t got = in_->read(reinterpret_cast<unsigned char *>(const_cast<char *>(end_)),
                                 static_cast<size_t>(limit - end_));
    if (got == 0) break;
    end_ += got;
  }
  return static_cast<size_t>(end_ - p_) >= n;
}

uint64_t Lexer::left() const {
  if (!in_) return static_cast<uint64_t>(end_ - p_);
  const uint64_t at = base_ + static_cast<uint64_t>(p_ - (buffer_ + kHistory));
  return total_ > at ? total_ - at : 0;
}

std::string Lexer::start(size_t most) {
  more(kLookahead);
  if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
  const char *q = p_;
  while (q < end_ && static_cast<size_t>(q - p_) < most && *q != '\n' && *q != '\r') ++q;
  return std::string(p_, q);
}

Result Lexer::refuse(const std::string &what) const {
  return Result::refused(what, Result::About::Input, line_);
}

Result Lexer::nul() const { return refuse("a NUL byte, which no icon source holds"); }

// The length of the line splice at p_, 0 when there is none.
size_t Lexer::splice() {
  if (p_ >= end_ || *p_ != '\\') return 0;
  if (end_ - p_ < 3) more(3);
  if (p_ + 1 < end_ && p_[1] == '\n') return 2;
  if (p_ + 1 < end_ && p_[1] == '\r') return p_ + 2 < end_ && p_[2] == '\n' ? 3 : 2;
  return 0;
}

// Passes over the line end at p_: LF, CR or CRLF.
void Lexer::lineEnd() {
  if (*p_ == '\r' && more(2) && p_[1] == '\n') ++p_;
  ++p_;
  ++line_;
}

// A trigraph at p_: "??" and one of =(/)'<!>-. Compilers replace it with
// another character, or not, by the standard and the flags they are given
// ("??" and "/" is a backslash, which splices two lines), so a text with
// one reads differently from one compiler to the next: it is refused.
bool Lexer::trigraph() {
  if (end_ - p_ < 3) more(3);
  return end_ - p_ >= 3 && p_[0] == '?' && p_[1] == '?' && p_[2] != '\0' &&
         std::strchr("=(/)'<!>-", p_[2]) != nullptr;
}

Result Lexer::refuseTrigraph() const {
  return refuse(std::string("a trigraph, ??") + p_[2] +
                ", which compilers read differently by standard and flags");
}

Result Lexer::space() {
  for (;;) {
    if (p_ == end_ && !more(1)) return Result::done();
    const char c = *p_;
    if (c == '\n' || c == '\r') {
      if (inDirective_) return Result::done();
      lineEnd();
    } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
      ++p_;
    } else if (c == '\0') {
      return nul();
    } else if (c == '?' && trigraph()) {
      return refuseTrigraph();
    } else if (const size_t n = splice()) {
      p_ += n;
      ++line_;
    } else if (c == '/' && more(2) && p_[1] == '/') {
      // Up to the line end; a splice carries the comment on.
      for (p_ += 2;;) {
        if (p_ == end_ && !more(1)) return Result::done();
        if (*p_ == '\n' || *p_ == '\r') break;
        if (*p_ == '\0') return nul();
        if (*p_ == '?' && trigraph()) return refuseTrigraph();
        if (const size_t n = splice()) {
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
        if (!more(2)) return Result::refused("a comment that does not end", Result::About::Input, startLine);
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
      return Result::done();
    }
  }
}

// Characters from p_ for as long as `take` holds, into `out`, passing
// over line splices; at most `most` of them (one more tells it is more).
template <typename Take>
void Lexer::scan(Take take, std::string &out, size_t most) {
  for (;;) {
    if (p_ == end_ && !more(1)) return;
    if (const size_t n = splice()) {
      p_ += n;
      ++line_;
      continue;
    }
    if (!take(*p_) || out.size() > most) return;
    out += *p_++;
  }
}

void Lexer::show(Token *token) {
  const size_t left = static_cast<size_t>(end_ - p_);
  token->shownBytes = left < sizeof token->shown ? left : sizeof token->shown;
  std::memcpy(token->shown, p_, token->shownBytes);
}

Result Lexer::next(Token *token) {
  if (Result spaced = space(); !spaced.ok()) return spaced;
  token->text.clear();
  token->minus = token->joined = false;
  token->line = line_;
  token->shownBytes = 0;
  more(16);
  if (p_ == end_) {
    token->kind = Token::Kind::End;
    return Result::done();
  }
  token->first = *p_;
  if (*p_ == '\n' || *p_ == '\r') {
    token->kind = Token::Kind::LineEnd;
    return Result::done();
  }
  show(token);
  if (*p_ == '-' || digit(*p_)) {
    token->kind = Token::Kind::Number;
    token->minus = *p_ == '-';
    if (token->minus) ++p_;
    scan([](char c) { return digit(c); }, token->text, kMaxDigits);
    token->joined = p_ < end_ && nameChar(*p_);
  } else if (nameStart(*p_)) {
    token->kind = Token::Kind::Name;
    more(kLookahead);
    scan([](char c) { return nameChar(c); }, token->text, kMaxName);
  } else {
    token->kind = Token::Kind::Other;
    ++p_;
  }
  return Result::done();
}

uint64_t Lexer::plainValues(const Kernels *blocks, unsigned char *out, uint64_t count) {
  if (blocks == nullptr) return 0;
  uint64_t read = 0;
  for (;;) {
    more(kLookahead);
    const auto *p = reinterpret_cast<const unsigned char *>(p_);
    const auto bytes = static_cast<size_t>(end_ - p_);
    size_t used = 0, lines = 0;
    const uint64_t got = blocks->readBlocks(p, bytes, out + read, count - read, &used, &lines);
    p += used;
    // The digits of a value whose comma lies past the last block read go
    // to whoever reads that value.
    if (got > 0) {
      while (static_cast<unsigned>(p[-1] - '0') <= 9) --p;
    }
    p_ = reinterpret_cast<const char *>(p);
    line_ += lines;
    read += got;
    if (read == count) return read;
    // A window that ends within a block: read on once it is refilled.
    if (got > 0 && static_cast<size_t>(end_ - p_) < kLookahead && more(kLookahead)) continue;
    return read;
  }
}
