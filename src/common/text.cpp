// Text for people: printf into a string.
#include "common/text.h"

#include <cstdarg>
#include <cstdio>

std::string formatted(const char *fmt, ...) {
  char text[320];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return text;
}

std::string counted(uint64_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

namespace {

void escape(std::string &out, unsigned char c) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// The length of the UTF-8 sequence at `p` (`left` bytes there), and its
// code point; 0 where the bytes are no UTF-8.
size_t utf8At(const unsigned char *p, size_t left, uint32_t *point) {
  const unsigned char c = p[0];
  size_t n = 0;
  uint32_t v = 0, least = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, v = c & 0x1Fu, least = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, v = c & 0x0Fu, least = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, v = c & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (left < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    v = v << 6 | (p[i] & 0x3Fu);
  }
  if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *point = v;
  return n;
}

}  // namespace

std::string escapedControls(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) {
        escape(out, c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    uint32_t point = 0;
    const size_t n = utf8At(p + i, text.size() - i, &point);
    if (n == 0) {
      // A byte of no UTF-8 sequence: a C1 control in the 8-bit character
      // sets that have them.
      if (c <= 0x9F) {
        escape(out, c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    for (size_t k = 0; k < n; ++k) {
      if (point <= 0x9F) {
        escape(out, p[i + k]);
      } else {
        out += static_cast<char>(p[i + k]);
      }
    }
    i += n;
  }
  return out;
}
