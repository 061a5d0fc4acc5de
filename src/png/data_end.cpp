// Explain's second look at a PNG's image data: an inflate of its zlib
// stream into nothing, to find what comes after the stream's end.
#include "png/data_end.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

// Feeds the data of successive IDAT chunks, in pieces of up to 64 KiB, to one inflate state, since
// the zlib stream runs on across chunk borders. The walk stops once data turns up past the
// stream's end; a stream that is damaged or never ends gives false.
bool pngDataAfterItsEnd(ByteSource &in, const PngLayout &l) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  std::vector<unsigned char> input(size_t{64} << 10), output(size_t{64} << 10);
  uint64_t at = 8;
  bool ended = false, after = false;
  unsigned char head[8];
  while (!after && at + 8 <= l.bytes && in.readAt(at, head, 8).ok()) {
    const uint32_t length = uint32_t{head[0]} << 24 | uint32_t{head[1]} << 16 | uint32_t{head[2]} << 8 | head[3];
    if (length > 0x7FFFFFFFu || std::memcmp(head + 4, "IEND", 4) == 0) break;
    if (std::memcmp(head + 4, "IDAT", 4) == 0) {
      // An empty IDAT after the end holds no data, so it does not count.
      after = ended && length > 0;
      for (uint64_t done = 0; !ended && done < length;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length - done, input.size()));
        if (at + 8 + done + n > l.bytes || !in.readAt(at + 8 + done, input.data(), n).ok()) break;
        done += n;
        z.next_in = input.data();
        z.avail_in = static_cast<uInt>(n);
        while (z.avail_in > 0 && !ended) {
          z.next_out = output.data();
          z.avail_out = static_cast<uInt>(output.size());
          const int ret = inflate(&z, Z_NO_FLUSH);
          if (ret == Z_STREAM_END) {
            ended = true;
            // `done` already includes this piece: if the stream ends at byte 90 of a 100-byte
            // chunk, `avail_in` is still 10.
            after = z.avail_in > 0 || done < length;
          } else if (ret != Z_OK) {
            inflateEnd(&z);
            return false;
          }
        }
      }
    }
    // Length, type and CRC take 4 bytes each: a 13-byte IHDR at 8 leads to 33.
    at += 12 + uint64_t{length};
  }
  inflateEnd(&z);
  return after;
}
