// The PNG signature and the walk over a file's chunks.
#include "png/format.h"

#include <algorithm>
#include <cstring>

namespace {

// Compared byte by byte in pngSignatureOf(), so a damaged file can be told from one that was never
// a PNG.
const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

PngSignature pngSignatureOf(const unsigned char *first, size_t count) {
  size_t same = 0;
  for (size_t i = 0; i < 8 && i < count; ++i) same += first[i] == kPngSignature[i];
  if (count >= 8 && same == 8) return PngSignature::Good;
  // "PNG" in its place, or most of the 8 bytes: the signature of a PNG
  // file sent through a text-mode transfer, or damaged.
  const bool letters = count >= 4 && std::memcmp(first + 1, "PNG", 3) == 0;
  // The letters catch a file whose CR LF became LF: the bytes after it shift by one, so just 4
  // still match (89 P N G), under the 5 needed. The count of 5 catches a file with one of those
  // letters damaged.
  return letters || (count >= 8 && same >= 5) ? PngSignature::Damaged : PngSignature::None;
}

const char *pngColourTypeName(int colourType) {
  switch (colourType) {
    case 0:
      return "grey";
    case 2:
      return "colour";
    case 3:
      return "palette";
    case 4:
      return "grey with alpha";
    case 6:
      return "colour with alpha";
    default:
      return nullptr;
  }
}

namespace {

uint32_t bigEndian32(const unsigned char *p) {
  // Each byte is widened before its shift, so a top byte of 0x80 or more never reaches an int's
  // sign bit.
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The depths each colour type allows, as bits of a mask (1 << depth).
unsigned depthsOf(int colourType) {
  switch (colourType) {
    case 0: return 1u << 1 | 1u << 2 | 1u << 4 | 1u << 8 | 1u << 16;
    case 3: return 1u << 1 | 1u << 2 | 1u << 4 | 1u << 8;
    case 2:
    case 4:
    case 6: return 1u << 8 | 1u << 16;
    default: return 0;
  }
}

// The header fields of IHDR's 13 bytes of data; whether they are all as
// the format allows.
bool readHeader(const unsigned char *data, PngLayout *layout) {
  // The fields are stored before they are checked, so they stay set in `layout` even when the
  // result is false.
  layout->width = bigEndian32(data);
  layout->height = bigEndian32(data + 4);
  layout->bitDepth = data[8];
  layout->colourType = data[9];
  layout->interlace = data[12];
  const bool sized = layout->width >= 1 && layout->width <= 0x7FFFFFFFu && layout->height >= 1 &&
                     layout->height <= 0x7FFFFFFFu;
  // The depth is a raw byte of up to 255: the test against 16 comes first to keep the shift within
  // the mask's width. Palette at depth 16 gives 0x116 >> 16 = 0 and is refused.
  const bool depth = layout->bitDepth <= 16 && (depthsOf(layout->colourType) >> layout->bitDepth & 1u) != 0;
  return sized && depth && data[10] == 0 && data[11] == 0 && layout->interlace <= 1;
}

// Whether the chunk whose 8-byte head is `head` and whose data lies at
// `offset` has the CRC it ends with; chunks of up to 4 KiB are checked.
template <typename Read>
bool crcHolds(const unsigned char *head, uint64_t offset, uint32_t length, Read read) {
  // A longer chunk counts as failing, which also keeps the read within the buffer; a valid PLTE
  // has at most 768 bytes and a valid tRNS 256.
  if (length > 4096) return false;
  unsigned char data[4096 + 4];
  if (!read(offset, data, length + 4)) return false;
  const uint32_t crc = pngCrc(pngCrc(0, head + 4, 4), data, length);
  return crc == bigEndian32(data + length);
}

// `read(offset, dst, count)` reads `count` bytes at `offset`, or fails.
template <typename Read>
PngLayout walk(uint64_t size, Read read) {
  PngLayout layout;
  layout.bytes = size;
  uint64_t at = 8;
  bool first = true, header = false, imageData = false;
  // Room for a chunk's head, then IHDR's data and CRC, side by side so that one pngCrc() call
  // covers type and data.
  unsigned char head[8 + 13 + 4];
  while (at + 8 <= size && read(at, head, 8)) {
    const uint32_t length = bigEndian32(head);
    char type[5] = {static_cast<char>(head[4]), static_cast<char>(head[5]), static_cast<char>(head[6]),
                    static_cast<char>(head[7]), '\0'};
    // A chunk's type is 4 ASCII letters: anything else is no chunk.
    bool letters = true;
    for (int i = 4; i < 8; ++i) letters = letters && ((head[i] | 0x20) >= 'a' && (head[i] | 0x20) <= 'z');
    if (length > 0x7FFFFFFFu || !letters) break;
    const uint64_t end = at + 12 + length;
    const bool whole = end <= size;
    const std::string name = type;
    // The first whole 13-byte IHDR that can be read settles the header, even with bad fields or
    // CRC; later ones are ignored.
    if (!header && name == "IHDR" && length == 13 && whole && read(at + 8, head + 8, 17)) {
      header = true;
      layout.hasHeader = first;
      layout.headerLater = !first;
      const bool fields = readHeader(head + 8, &layout);
      layout.headerValid = fields && pngCrc(0, head + 4, 17) == bigEndian32(head + 21);
    }
    if (!header && name != "IHDR") layout.beforeHeader.push_back(name);
    first = false;
    auto place = [&](PngChunkPlace &p) {
      if (p.count++ > 0) return;
      p.offset = at + 8;
      p.length = length;
      p.whole = whole;
      // The CRC is read only when the chunk is whole, since its last 4 bytes would otherwise lie
      // past the end of the file.
      p.crcGood = whole && crcHolds(head, at + 8, length, read);
      p.afterIdat = imageData;
    };
    if (name == "PLTE") place(layout.plte);
    if (name == "tRNS") {
      // Decided at the first tRNS, before place() raises its count. It is also true when no PLTE
      // follows at all.
      if (layout.trns.count == 0) layout.trnsBeforePlte = layout.plte.count == 0;
      place(layout.trns);
    }
    if (name == "IDAT") {
      imageData = true;
      // A cut chunk counts what is left of it: in a file of 100 bytes, one at 60 that claims 500
      // adds 100 - 68 = 32. layOut() weighs this sum against the bytes the rows need.
      layout.imageDataBytes += whole ? length : size - std::min(size, at + 8);
    }
    if (name == "acTL") {
      // Only the first acTL decides: once `animated` is set, another one after the image data
      // changes nothing.
      layout.animationLate = layout.animationLate || (!layout.animated && imageData);
      layout.animated = true;
    }
    if (name == "IEND") {
      layout.hasEnd = whole;
      layout.afterEnd = whole ? size - end : 0;
      break;
    }
    // Bit 0x20 is what sets a small ASCII letter apart from its capital.
    const bool ancillary = (head[4] & 0x20) != 0;
    if (ancillary && name != "tRNS" && name != "acTL" && name != "fcTL" && name != "fdAT" &&
        std::find(layout.ancillary.begin(), layout.ancillary.end(), name) == layout.ancillary.end()) {
      layout.ancillary.push_back(name);
    }
    // After a cut chunk this lies past `size`, which ends the loop.
    at = end;
  }
  return layout;
}

}  // namespace

uint32_t pngCrc(uint32_t crc, const unsigned char *data, size_t count) {
  static const struct Table {
    uint32_t entry[256];
    Table() {
      for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        entry[n] = c;
      }
    }
  } table;
  // Inverting here undoes the inversion of the previous call's result, so a CRC over type and then
  // data equals one over both joined.
  crc = ~crc;
  for (size_t i = 0; i < count; ++i) crc = table.entry[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool pngHeaderOf(const unsigned char *first, size_t count, PngLayout *layout) {
  // 33 is the signature's 8, the length and type's 8, IHDR's 13 and the CRC's 4.
  if (count < 33 || pngSignatureOf(first, count) != PngSignature::Good) return false;
  if (bigEndian32(first + 8) != 13 || std::memcmp(first + 12, "IHDR", 4) != 0) return false;
  return readHeader(first + 16, layout) && pngCrc(0, first + 12, 17) == bigEndian32(first + 29);
}

uint64_t pngFilteredBytes(uint32_t width, uint32_t height, int bitDepth, int colourType, bool interlaced) {
  const uint64_t bits = uint64_t{static_cast<unsigned>(bitDepth)} *
                        (colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1);
  // Bits are rounded up to whole bytes: 10 pixels of 1 bit take 1 + 17 / 8 = 3 bytes. A pass with
  // no columns has no rows, so not even filter bytes.
  auto rows = [&](uint64_t w, uint64_t h) { return w == 0 ? 0 : h * (1 + (w * bits + 7) / 8); };
  if (!interlaced) return rows(width, height);
  // Adam7: each pass's first column and row, and its steps across and down.
  static const unsigned kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  uint64_t total = 0;
  for (const auto &p : kPass) {
    // Rounds up, and the test keeps the unsigned subtraction from wrapping. For the second pass,
    // width 5 gives (5 - 4 + 7) / 8 = 1 column and width 4 gives none.
    const uint64_t w = width > p[0] ? (width - p[0] + p[2] - 1) / p[2] : 0;
    const uint64_t h = height > p[1] ? (height - p[1] + p[3] - 1) / p[3] : 0;
    total += rows(w, h);
  }
  return total;
}

PngLayout pngLayoutOf(const ByteSource &in) {
  uint64_t size = 0;
  // With no size to be had, the layout says no header and 0 bytes.
  if (!in.size(&size)) return PngLayout();
  return walk(size, [&](uint64_t offset, unsigned char *dst, size_t count) {
    // Subtracting from `size`, rather than adding to `offset`, cannot overflow; a range beyond the
    // file fails without a read.
    return offset <= size && size - offset >= count && in.readAt(offset, dst, count).ok();
  });
}
