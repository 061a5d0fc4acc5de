// Every limit the library holds images, names and buffers to, each defined
// once here; the messages that name a limit are formatted from it.
#ifndef MKQEL_COMMON_LIMITS_H
#define MKQEL_COMMON_LIMITS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/result.h"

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

// What a reader of a format that may hold an animation is asked: the most
// pixels it reads (of an animation, its canvas; larger images are
// refused), and the frame, 0 the first.
struct FrameReadOptions {
  uint64_t maxPixels = kPngPixelsDefault;
  uint32_t frame = 0;
};
// A progressive JPEG holds its coefficients whole while its scans come
// in, two bytes for each of its samples and more: one whose coefficients
// would take more than this beyond its decoded pixels is refused. And one
// of more scans than this, which real files are far from, is refused once
// it reaches them: each scan goes over the whole image again.
constexpr uint64_t kJpegCoefficientsBeyond = uint64_t{64} << 20;
constexpr unsigned kJpegScansMost = 1000;

// The longest SVG text handed to librsvg: no drawing an icon is made of
// comes near it, and an endless or huge input is refused at it.
constexpr uint64_t kSvgBytesMost = uint64_t{64} << 20;
// A pipe is read this far past where its format says it ends, so that
// bytes after the end are seen as they are in a file, and no further.
constexpr uint64_t kPipePastTheEnd = uint64_t{64} << 10;
// An icon source's text on a pipe is read up to this many bytes for each
// value its #defines call for (the writer's take fewer than 8), past its
// first bytes.
constexpr uint64_t kIconSourceBytesPerValue = 16;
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
// The refusal of such an image, with the code TooManyPixels.
Result tooManyPixels(uint64_t width, uint64_t height, uint64_t limit);
// "has 3 frames; --frame takes 0 to 2", of a file of `frames` frames
// (1: "has 1 frame; --frame takes only 0"), for a frame number beyond them.
std::string frameCountRefusal(uint64_t frames);
// "is longer than 255 characters".
std::string nameTooLong();

#endif
