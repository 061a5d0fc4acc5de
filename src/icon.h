// The way back: an icon source file read into its parts, and the
// uncompressed BMP file that converts to the same text.
#ifndef MKQEL_ICON_H
#define MKQEL_ICON_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An icon as its source file gives it.
struct Icon {
  bool indexed = false;
  std::string name;  // the identifiers' prefix
  int32_t width = 0;
  int32_t height = 0;
  // Indexed form: the first value, the palette count less one as written
  // (the count wraps at 32 bits), and the palette as red, green, blue.
  int32_t highest = 0;
  std::vector<unsigned char> palette;
  // One value per pixel (palette indices), or three (red, green, blue),
  // top row first.
  std::vector<unsigned char> pixels;
};

struct ReadError {
  size_t line = 0;  // counted from 1
  std::string what;
};

// Reads the text of an icon source file: the text the conversion writes,
// with any line ends, any white space between its tokens and C comments.
// Sizes are checked against the text's length before anything is
// allocated for them. Returns false with `error` set when the text is not
// such an icon, or is the text of a failed conversion (a value outside 0
// to 255).
bool readIcon(const char *text, size_t size, Icon &icon, ReadError &error);

// The bitmap that converts to the icon's text: a 40-byte info header,
// rows bottom row first; the indexed form at the fewest of 1, 4 or 8 bits
// that hold its largest pixel index, with its palette as given, and the
// direct-colour form at 24 bits.
std::vector<unsigned char> bitmapOf(const Icon &icon);

#endif
