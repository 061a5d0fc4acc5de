// Texts made for people: fields filled in, and lines that grow so refilled
// within their width, each paragraph keeping its indent.
#include "common/text.h"

#include <gtest/gtest.h>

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
