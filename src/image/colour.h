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
inline unsigned mix(unsigned c, unsigned a, unsigned b) { return (c * a + b * (255 - a) + 127) / 255; }

#endif
