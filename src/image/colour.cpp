// Colours read from their hexadecimal digits, and written back.
#include "image/colour.h"

#include <cstdio>

// Turns six hexadecimal digits, with or without a leading '#', into three component bytes, and
// such bytes back into upper-case digits. The digits gather in a local array first, so a refused
// text leaves the caller's colour as it was.
bool parseColour(const std::string &text, Rgb *colour) {
  const size_t from = !text.empty() && text[0] == '#' ? 1 : 0;
  if (text.size() - from != 6) return false;
  unsigned value[6];
  for (size_t i = 0; i < 6; ++i) {
    const char c = text[from + i];
    if (c >= '0' && c <= '9') {
      value[i] = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value[i] = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value[i] = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
  }
  // "1A" gives 1 * 16 + 10 = 26.
  colour->red = static_cast<unsigned char>(value[0] * 16 + value[1]);
  colour->green = static_cast<unsigned char>(value[2] * 16 + value[3]);
  colour->blue = static_cast<unsigned char>(value[4] * 16 + value[5]);
  return true;
}

std::string colourText(const Rgb &colour) {
  char text[8];
  snprintf(text, sizeof text, "%02X%02X%02X", colour.red, colour.green, colour.blue);
  return text;
}
