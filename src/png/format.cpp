// The PNG signature and the walk over a file's chunks.
#include "png/format.h"

#include <algorithm>
#include <cstring>

namespace {

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

PngSignature pngSignatureOf(const unsigned char *first, size_t count) {
  size_t same = 0;
  for (size_t i = 0; i < 8 && i < count; ++i) same += first[i] == kPngSignature[i];
  if (count >= 8 && same == 8) return PngSignature::Good;
  // "PNG" in its place, or most of the 8 bytes: the signature of a PNG
  // file sent through a text-mode transfer, or damaged.
  const bool letters = count >= 4 && std::memcmp(first + 1, "PNG", 3) == 0;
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
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// `read(offset, dst, count)` reads `count` bytes at `offset`, or fails.
template <typename Read>
PngLayout walk(uint64_t size, Read read) {
  PngLayout layout;
  layout.bytes = size;
  uint64_t at = 8;
  bool first = true;
  unsigned char head[8 + 13];
  while (at + 8 <= size && read(at, head, 8)) {
    const uint32_t length = bigEndian32(head);
    char type[5] = {static_cast<char>(head[4]), static_cast<char>(head[5]), static_cast<char>(head[6]),
                    static_cast<char>(head[7]), '\0'};
    // A chunk's type is 4 ASCII letters: anything else is no chunk.
    bool letters = true;
    for (int i = 4; i < 8; ++i) letters = letters && ((head[i] | 0x20) >= 'a' && (head[i] | 0x20) <= 'z');
    if (length > 0x7FFFFFFFu || !letters) break;
    const uint64_t end = at + 12 + length;
    const std::string name = type;
    if (first && name == "IHDR" && length == 13 && end <= size && read(at + 8, head + 8, 13)) {
      layout.hasHeader = true;
      layout.width = bigEndian32(head + 8);
      layout.height = bigEndian32(head + 12);
      layout.bitDepth = head[16];
      layout.colourType = head[17];
      layout.interlace = head[20];
    }
    first = false;
    if (name == "PLTE") layout.paletteEntries = length / 3;
    if (name == "tRNS") {
      layout.hasTransparency = true;
      layout.transparencyBytes = length;
    }
    if (name == "acTL") layout.animated = true;
    if (name == "IEND") break;
    const bool ancillary = (head[4] & 0x20) != 0;
    if (ancillary && name != "tRNS" && name != "acTL" && name != "fcTL" && name != "fdAT" &&
        std::find(layout.ancillary.begin(), layout.ancillary.end(), name) == layout.ancillary.end()) {
      layout.ancillary.push_back(name);
    }
    at = end;
  }
  return layout;
}

}  // namespace

PngLayout pngLayoutOf(const ByteSource &in) {
  uint64_t size = 0;
  if (!in.size(&size)) return PngLayout();
  return walk(size, [&](uint64_t offset, unsigned char *dst, size_t count) {
    return offset <= size && size - offset >= count && in.readAt(offset, dst, count).ok();
  });
}
