// The QOI format as qeltool holds a file to it, with no library: the
// 14-byte header (magic "qoif", width and height big-endian, channels,
// colour space), the chunks, each of one to five bytes giving one pixel or
// a run of them, and the 8-byte end marker (seven 0 bytes and a 1). The
// header is checked here before anything is decoded, and the chunks are
// walked, without their colours, to find where the data of the last pixel
// ends: libqoi gives the last pixel again for every pixel a cut file
// lacks, and reads no end marker, so a file whose data ends before its
// last pixel, or whose last pixel is not followed by the end marker, is
// refused here. Bytes after the end marker change nothing, and are told.
#ifndef MKQEL_QOI_FORMAT_H
#define MKQEL_QOI_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kQoiHeaderBytes = 14;
constexpr size_t kQoiEndBytes = 8;
extern const unsigned char kQoiEnd[kQoiEndBytes];

struct QoiHeader {
  size_t have = 0;  // of its 14 bytes, those the file holds
  bool magic = false;
  uint32_t width = 0, height = 0;
  unsigned channels = 0;     // 3 or 4 in a good header
  unsigned colourSpace = 0;  // 0 (sRGB) or 1 (linear) in a good header
  uint64_t pixels() const { return uint64_t{width} * height; }
};

// The header in the first `count` bytes of a file (as many of them as
// there are).
QoiHeader qoiHeaderOf(const unsigned char *first, size_t count);
// Why a header is no QOI image's, in words; "" for a good one. Its size
// against the limits is the reader's.
std::string qoiHeaderFault(const QoiHeader &h);

// The most bytes the header, the chunks of `pixels` pixels (five bytes a
// pixel at most) and the end marker take: what is held of a file, the
// rest being after its end marker at any rate.
uint64_t qoiMostBytes(uint64_t pixels);

// Where the data of a file ends, from a walk over its chunks.
struct QoiData {
  bool good = false;
  uint64_t end = 0;    // good: where the end marker begins
  uint64_t after = 0;  // good: the bytes after the end marker
  std::string fault;   // else: why it is refused, in words
};

// Walks the chunks of the file `bytes` (`size` of them, all or the first
// qoiMostBytes() of a file of `fileSize` bytes), whose good header says
// `header`.
QoiData qoiDataOf(const unsigned char *bytes, size_t size, uint64_t fileSize, const QoiHeader &header);

#endif
