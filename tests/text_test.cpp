// Texts made for people: fields filled in, and lines that grow so refilled
// within their width, each paragraph keeping its indent.
#include "common/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(FilledIn, FieldsTakeTheirValuesAndLongLinesGiveWordsOn) {
  const std::vector<std::pair<std::string, std::string>> kinds = {{"{read}", "a BMP or PNG file"},
                                                                  {"{told}", "JPEG or GIF"}};
  const std::vector<std::pair<std::string, std::string>> longer = {
      {"{read}", "a BMP, PNG, GIF, JPEG or WebP file"}};
  struct Case {
    const char *text;
    const std::vector<std::pair<std::string, std::string>> &fields;
    size_t width;
    const char *filled;
  } cases[] = {
      // Within the width: only the fields change, every line and its end kept.
      {"IN is {read}.\nFor {told}, {told}.\n", kinds, 80, "IN is a BMP or PNG file.\nFor JPEG or GIF, JPEG or GIF.\n"},
      {"no field\n  here", kinds, 5, "no field\n  here"},
      {"", kinds, 80, ""},
      // Past it: the paragraph from that line on is laid out again, as
      // many words to a line as fit; exactly at the width a line stays.
      {"  Draws {read} in\n  the terminal, two\n  to a cell.\nnext\n", longer, 24,
       "  Draws a BMP, PNG, GIF,\n  JPEG or WebP file in\n  the terminal, two to a\n  cell.\nnext\n"},
      {"  one\n  xx {read}\n  yy\n", longer, 39, "  one\n  xx a BMP, PNG, GIF, JPEG or WebP file\n  yy\n"},
      {"  one\n  xx {read}\n  yy\n", longer, 38, "  one\n  xx a BMP, PNG, GIF, JPEG or WebP\n  file yy\n"},
      // Its paragraph ends at a line of another indent, or the text's end.
      {"  a {read}\nb\n", longer, 20, "  a a BMP, PNG, GIF,\n  JPEG or WebP file\nb\n"},
      {"  a {read}", longer, 20, "  a a BMP, PNG, GIF,\n  JPEG or WebP file"},
      // A long line with no field in it is left as it is.
      {"Usage: a very long synopsis line\n{told}\n", kinds, 20, "Usage: a very long synopsis line\nJPEG or GIF\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.filled, filledIn(c.text, c.fields, c.width));
  }
}

// The UTF-8 of code point `p`.
static std::string utf8Of(uint32_t p) {
  std::string s;
  if (p < 0x80) {
    s += static_cast<char>(p);
  } else if (p < 0x800) {
    s += static_cast<char>(0xC0 | p >> 6);
    s += static_cast<char>(0x80 | (p & 0x3F));
  } else if (p < 0x10000) {
    s += static_cast<char>(0xE0 | p >> 12);
    s += static_cast<char>(0x80 | (p >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (p & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | p >> 18);
    s += static_cast<char>(0x80 | (p >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (p >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (p & 0x3F));
  }
  return s;
}

static std::string hexOf(const std::string &bytes) {
  std::string s;
  for (const unsigned char c : bytes) s += formatted("\\x%02x", c);
  return s;
}

// Every byte alone, and every code point in UTF-8 between two letters:
// the C0 controls, DEL, the C1 controls (as bytes and in UTF-8) and the
// controls that reorder a line come out as escapes of their bytes, and
// everything else as it was.
TEST(EscapedControls, EveryByteAndEveryCodePoint) {
  for (unsigned b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const bool control = b < 0x20 || (b >= 0x7F && b <= 0x9F);
    EXPECT_EQ(control ? "a" + hexOf(one) + "z" : "a" + one + "z", escapedControls("a" + one + "z")) << b;
  }
  const auto reorders = [](uint32_t p) {
    return p == 0x061C || p == 0x200E || p == 0x200F || (p >= 0x202A && p <= 0x202E) ||
           (p >= 0x2066 && p <= 0x2069);
  };
  unsigned escaped = 0;
  for (uint32_t p = 0x80; p <= 0x10FFFF; ++p) {
    if (p >= 0xD800 && p <= 0xDFFF) continue;
    const std::string u = utf8Of(p);
    const bool control = p <= 0x9F || reorders(p);
    escaped += control;
    const std::string shown = escapedControls("a" + u + "z");
    if (shown != (control ? "a" + hexOf(u) + "z" : "a" + u + "z")) {
      ADD_FAILURE() << "U+" << std::hex << p << " shown as " << shown;
    }
  }
  EXPECT_EQ(32u + 12u, escaped);
  // The right-to-left override, as a user meets it in a name.
  EXPECT_EQ("evil\\xe2\\x80\\xaegnp.bmp", escapedControls("evil\xE2\x80\xAEgnp.bmp"));
}
