// Colours as a user gives them, and a pixel that is not opaque put on one.
#ifndef MKQEL_IMAGE_COLOUR_H
#define MKQEL_IMAGE_COLOUR_H

#include <string>

// A colour of 8 bits a component.
struct Rgb {
  unsigned char red = 0, green = 0, blue = 0;
};

// The colour of "RRGGBB" or "#RRGGBB" (hexadecimal, in either case);
// false for anything else.
bool parseColour(const std::string &text, Rgb *colour);
// A colour as --background takes it: "RRGGBB".
std::string colourText(const Rgb &colour);
// A component `c` of alpha `a` put on the component `b` beneath it, all of
// 8 bits: (c x a + b x (255 - a) + 127) / 255.
// The colour an opaque pixel of exactly the key colour `key` (--key) is
// moved to, so that the key stays the transparent pixels' alone: the key
// with the lowest bit of its blue flipped (blue XOR 1). It is one of the
// six colours nearest to the key (one step of one component, the least a
// 24-bit colour can move), in blue, the component the eye tells apart
// least, and the step that stays within 0 to 255 (up from an even blue,
// down from an odd one); so the same key always gives the same colour.
inline Rgb besideKey(const Rgb &key) {
  return Rgb{key.red, key.green, static_cast<unsigned char>(key.blue ^ 1)};
}
inline bool sameColour(const Rgb &a, const Rgb &b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
inline unsigned mix(unsigned c, unsigned a, unsigned b) { return (c * a + b * (255 - a) + 127) / 255; }

#endif
