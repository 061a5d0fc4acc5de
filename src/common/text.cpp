// Text for people: printf into a string.
#include "common/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

// Makes the pieces of messages: printf text, counts, escaped names and paragraphs laid out to a
// width. escapedControls goes over the bytes once, and has utf8At measure and decode whatever is
// not ASCII before it decides between keeping and escaping. filledIn takes two passes, first
// filling the fields in line by line, then laying out the paragraphs that need it. No state is
// kept between calls.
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

std::string fileLine(const std::string &file, uint64_t bytes) {
  return escapedControls(file) + ": " + counted(bytes, "byte", "bytes") + "\n";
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
  // Checked before the loop, which would otherwise read past the end of a text cut inside a
  // sequence.
  if (left < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    v = v << 6 | (p[i] & 0x3Fu);
  }
  // Refuses overlong forms (E0 80 80 comes to 0, below 0x800), surrogates, and points past the
  // last one (F4 90 80 80 comes to 0x110000).
  if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *point = v;
  return n;
}

// The bidirectional controls, which reorder what follows them on a line:
// a name that holds one could show a message's words in another order.
bool bidiControl(uint32_t point) {
  return point == 0x061C || point == 0x200E || point == 0x200F || (point >= 0x202A && point <= 0x202E) ||
         (point >= 0x2066 && point <= 0x2069);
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
      // Moves on by one byte only, as the next may begin a valid sequence.
      ++i;
      continue;
    }
    const bool control = point <= 0x9F || bidiControl(point);
    for (size_t k = 0; k < n; ++k) {
      if (control) {
        escape(out, p[i + k]);
      } else {
        out += static_cast<char>(p[i + k]);
      }
    }
    i += n;
  }
  return out;
}

std::string filledIn(const std::string &text, const std::vector<std::pair<std::string, std::string>> &fields,
                     size_t width) {
  std::vector<std::string> lines;
  std::vector<bool> filled;
  for (size_t at = 0; at < text.size();) {
    // Without a further newline the line runs to the end of the text.
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, end - at);
    at = end + 1;
    bool any = false;
    for (const auto &field : fields) {
      // An empty name is passed over, since find would match it at 0 without end.
      for (size_t k; !field.first.empty() && (k = line.find(field.first)) != std::string::npos; any = true)
        line.replace(k, field.first.size(), field.second);
    }
    lines.push_back(line);
    filled.push_back(any);
  }
  const auto indentOf = [](const std::string &line) { return line.find_first_not_of(' '); };
  std::vector<std::string> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t indent = indentOf(lines[i]);
    if (!filled[i] || lines[i].size() <= width || indent == std::string::npos) {
      out.push_back(lines[i]);
      continue;
    }
    // The paragraph from here on, its words laid out again.
    std::string words;
    // Takes in unfilled lines too, but none from before the line that grew too wide.
    for (; i < lines.size() && indentOf(lines[i]) == indent; ++i) words += lines[i].substr(indent) + " ";
    // The outer loop's own step then lands on the first line after the paragraph.
    --i;
    std::string line;
    for (size_t at = 0; at < words.size();) {
      const size_t end = words.find(' ', at);
      const std::string word = words.substr(at, end - at);
      at = end + 1;
      if (word.empty()) continue;
      // With width 10, indent 2 and "abc" on the line, "defg" still fits (2 + 3 + 1 + 4 = 10) and
      // a five-letter word starts a new line. A word wider than the width gets a line to itself,
      // unbroken.
      if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
        out.push_back(std::string(indent, ' ') + line);
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    out.push_back(std::string(indent, ' ') + line);
  }
  std::string made;
  for (size_t i = 0; i < out.size(); ++i) {
    made += out[i];
    // The last line ends in a newline only if the text did.
    if (i + 1 < out.size() || (!text.empty() && text.back() == '\n')) made += "\n";
  }
  return made;
}
