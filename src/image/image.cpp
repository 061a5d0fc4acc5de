// The decoded image handed on whole, and packed pixels unpacked.
#include "image/image.h"

#include <cstring>

namespace {

// The pixels of every byte, leftmost first: eight of 1 bit, four of 2, two of 4.
struct Unpacked {
  // One row for each byte value, so a stored byte is unpacked by a single copy; the three tables
  // take 256 x (8 + 4 + 2) = 3584 bytes.
  unsigned char bits1[256][8];
  unsigned char bits2[256][4];
  unsigned char bits4[256][2];
};

constexpr Unpacked makeUnpacked() {
  Unpacked u{};
  for (int b = 0; b < 256; ++b) {
    for (int i = 0; i < 8; ++i) u.bits1[b][i] = static_cast<unsigned char>(b >> (7 - i) & 1);
    // The byte 0x1B, 00 01 10 11 in pairs, gives 0, 1, 2, 3 here and 1, 11 in bits4.
    for (int i = 0; i < 4; ++i) u.bits2[b][i] = static_cast<unsigned char>(b >> (6 - 2 * i) & 3);
    u.bits4[b][0] = static_cast<unsigned char>(b >> 4);
    u.bits4[b][1] = static_cast<unsigned char>(b & 15);
  }
  return u;
}

constexpr Unpacked kUnpacked = makeUnpacked();

template <size_t N>
void unpackWith(const unsigned char (&table)[256][N], const unsigned char *stored, size_t pixels,
                unsigned char *values) {
  // A last partial byte is read only if pixels remain, and just those values are written. Ten
  // 1-bit pixels take eight from the first byte and two from the high bits of the second.
  for (; pixels >= N; pixels -= N, values += N) std::memcpy(values, table[*stored++], N);
  if (pixels) std::memcpy(values, table[*stored], pixels);
}

}  // namespace

void unpackBits(int bits, const unsigned char *stored, size_t pixels, unsigned char *values) {
  switch (bits) {
    case 1: unpackWith(kUnpacked.bits1, stored, pixels, values); break;
    case 2: unpackWith(kUnpacked.bits2, stored, pixels, values); break;
    default: unpackWith(kUnpacked.bits4, stored, pixels, values); break;
  }
}

void givePacked(ImageSink &sink, bool packed, int bits, const unsigned char *stored, size_t pixels) {
  if (packed) {
    Run run;
    run.data = stored;
    run.count = pixels;
    run.bits = bits;
    sink.values(run);
    return;
  }
  // A piece at a time, each a whole number of bytes.
  constexpr size_t kPiece = 1024;
  unsigned char piece[kPiece];
  const auto perByte = static_cast<size_t>(8 / bits);
  // 1024 divides by 8, 4 and 2, so at / perByte is exact: at 2 bits the second piece starts at
  // stored byte 256.
  for (size_t at = 0; at < pixels; at += kPiece) {
    const size_t n = pixels - at < kPiece ? pixels - at : kPiece;
    unpackBits(bits, stored + at / perByte, n, piece);
    giveValues(sink, piece, n);
  }
}

void RowsGiven::end(ImageSink &sink) {
  if (passed_ > 0) {
    Run rest;
    rest.passed = passed_;
    sink.values(rest);
    passed_ = 0;
  }
  sink.end();
}

void giveRows(ImageSink &sink, const ImageInfo &info, const unsigned char *pixels, size_t rowBytes,
              uint64_t height) {
  RowsGiven rows;
  rows.need(sink.needs(info));
  sink.begin(info);
  for (uint64_t y = 0; y < height; ++y) rows.row(sink, pixels + rowBytes * y, rowBytes, y);
  rows.end(sink);
}

// Does not ask the sink's needs: every row goes out in one run, and an image without pixels gives
// no run at all.
void giveImage(const Image &image, ImageSink &sink) {
  sink.begin(image.info);
  if (!image.pixels.empty()) giveValues(sink, image.pixels.data(), image.pixels.size());
  sink.end();
}
