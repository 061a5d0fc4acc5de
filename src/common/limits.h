// Every limit the library holds images, names and buffers to, each defined
// once here; the messages that name a limit are formatted from it.
#ifndef MKQEL_COMMON_LIMITS_H
#define MKQEL_COMMON_LIMITS_H

#include <cstddef>
#include <cstdint>
#include <string>

// An icon's palette holds 1 to 256 entries: every index then fits the
// array's unsigned char, and a PNG's PLTE holds as many.
constexpr int32_t kIconPaletteMost = 256;
// A BMP whose palette count is larger is refused: no real bitmap has one,
// and a hostile count would otherwise make the output gigabytes long.
constexpr int32_t kBmpPaletteMost = 65536;
// Decoded pixel values (a byte for each index, three for each pixel of
// direct colour) take fewer bytes than 2^kPixelBytesPower.
constexpr unsigned kPixelBytesPower = 31;
constexpr uint64_t kPixelBytesLimit = uint64_t{1} << kPixelBytesPower;
// A PNG of more pixels than this is refused unless the caller raises the
// limit (qeltool's --max-pixels): its few hundred kilobytes of deflated
// data may claim gigabytes. The figure is what 2^31 bytes hold at 12 bytes
// a pixel, the limit image libraries commonly hold a decoded image to.
constexpr uint64_t kPngPixelsDefault = kPixelBytesLimit / 12;
// The longest SVG text handed to librsvg: no drawing an icon is made of
// comes near it, and an endless or huge input is refused at it.
constexpr uint64_t kSvgBytesMost = uint64_t{64} << 20;
// The longest icon name: its identifiers (NAME_height the longest) stay
// within what every compiler takes.
constexpr size_t kIconNameMost = 255;
// Large reads and writes, and the buffers for them, go this many bytes at
// a time.
constexpr size_t kBlockBytes = size_t{1} << 20;

// "W x H pixels take N bytes; fewer than 2^31 are read".
std::string pixelBytesRefusal(uint64_t width, uint64_t height, uint64_t bytes);
// "W x H pixels are N, more than the limit of L" (a front names its own
// way to raise it: the refusal's code is TooManyPixels).
std::string pixelCountRefusal(uint64_t width, uint64_t height, uint64_t limit);
// "is longer than 255 characters".
std::string nameTooLong();

#endif
