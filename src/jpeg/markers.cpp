// The walk over a JPEG file's markers up to its first scan, and what the
// frame header says of the colours, with no JPEG library.
#include "jpeg/markers.h"

#include <cinttypes>
#include <cstring>
#include <vector>

#include "common/limits.h"
#include "common/text.h"

namespace {

// Steps from marker to marker up to the first scan and gathers what the file declares in a
// JpegLayout. The walk reads through a callback, which one overload supplies over memory and
// another over a ByteSource. How it stopped shows in the layout: fault for content that rules the
// file out, cut where the bytes ran out, scan for an SOS after a frame header. colours() and
// jpegFrameFault then interpret the frame header, which the walk only records.
unsigned be16(const unsigned char *p) { return unsigned{p[0]} << 8 | p[1]; }

bool isFrame(unsigned code) {
  // DHT (C4), a reserved code (C8) and DAC (CC) lie in the same range but are no frame headers.
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// The frame header's data (`count` bytes, past its length).
void readFrame(const unsigned char *p, size_t count, JpegLayout *l) {
  if (count < 6) {
    l->fault = "its frame header (SOF) is too short";
    return;
  }
  l->precision = p[0];
  l->height = be16(p + 1);
  l->width = be16(p + 3);
  l->componentCount = p[5];
  // The count leaves out the two length bytes, which the message adds back: three components take
  // 15 bytes here and 17 in the text.
  if (count != 6 + size_t{3} * l->componentCount) {
    l->fault = formatted("its frame header (SOF) is %u bytes long, and %u components take %u",
                         static_cast<unsigned>(count + 2), l->componentCount, 8 + 3 * l->componentCount);
    return;
  }
  // Components past the fourth are dropped here; jpegFrameFault refuses such a count.
  for (unsigned i = 0; i < l->componentCount && i < 4; ++i) {
    l->components[i].id = p[6 + 3 * i];
    // One byte holds both factors: 0x21 is 2 across and 1 down.
    l->components[i].h = p[7 + 3 * i] >> 4;
    l->components[i].v = p[7 + 3 * i] & 15;
  }
  // Set last, so a header with a fault never counts as a frame.
  l->frame = true;
}

}  // namespace

// Returns the tag's value as stored, not checked to be 1 to 8, or 0 where none can be had. The 14
// bytes are the six of the Exif identifier and the eight of the TIFF header, from whose start all
// offsets count.
unsigned exifOrientation(const unsigned char *d, size_t count) {
  if (count < 14 || std::memcmp(d, "Exif\0\0", 6) != 0) return 0;
  const unsigned char *t = d + 6;
  const size_t size = count - 6;
  bool little = false;
  if (t[0] == 'I' && t[1] == 'I') {
    little = true;
  } else if (!(t[0] == 'M' && t[1] == 'M')) {
    return 0;
  }
  auto u16 = [&](size_t at) { return little ? unsigned{t[at]} | unsigned{t[at + 1]} << 8 : be16(t + at); };
  // The high half comes second in little-endian order: 08 00 00 00 gives u16(2) = 0 and u16(0) =
  // 8, so 8.
  auto u32 = [&](size_t at) { return uint64_t{u16(little ? at + 2 : at)} << 16 | u16(little ? at : at + 2); };
  if (u16(2) != 42) return 0;
  const uint64_t ifd = u32(4);
  // The offset is the file's, up to 32 bits; held in 64, the sum cannot wrap.
  if (ifd + 2 > size) return 0;
  const unsigned entries = u16(static_cast<size_t>(ifd));
  for (unsigned i = 0; i < entries; ++i) {
    const uint64_t at = ifd + 2 + uint64_t{12} * i;
    // Checked for each entry, so a table that claims more entries than it has is searched as far
    // as it goes.
    if (at + 12 > size) return 0;
    const auto e = static_cast<size_t>(at);
    // A SHORT, one of it, held in the entry itself.
    if (u16(e) == 0x0112) return u16(e + 2) == 3 && u32(e + 4) == 1 ? u16(e + 8) : 0;
  }
  return 0;
}

bool jpegSignature(const unsigned char *first, size_t count) {
  return count >= 3 && first[0] == 0xFF && first[1] == 0xD8 && first[2] == 0xFF;
}

JpegLayout jpegLayoutOf(const JpegBytesAt &at, uint64_t bytes) {
  JpegLayout l;
  l.bytes = bytes;
  unsigned char b[2];
  if (!at(0, b, 2)) {
    // Fewer than two bytes count as cut short, not as a wrong signature.
    l.cut = true;
    return l;
  }
  if (b[0] != 0xFF || b[1] != 0xD8) {
    l.fault = "it does not begin with SOI (FF D8)";
    return l;
  }
  uint64_t pos = 2;
  // The segments read whole: the frame header, and the APP0, APP1 and
  // APP14 segments, of 64 KiB at most.
  std::vector<unsigned char> room(65536);
  unsigned char *const data = room.data();
  for (;;) {
    unsigned char c = 0;
    if (!at(pos, &c, 1)) break;
    if (c != 0xFF) {
      l.fault = formatted("its header is damaged: byte %02X at offset %" PRIu64 " where a marker must begin", c, pos);
      return l;
    }
    // Fill bytes.
    do {
      // Steps at least once, since the first FF may already be the marker's own.
      ++pos;
      if (!at(pos, &c, 1)) {
        l.cut = true;
        return l;
      }
    } while (c == 0xFF);
    const unsigned code = c;
    // The last FF before the code is the marker's start: for FF FF E0 at offset 2, pos is 4 here
    // and markerAt 3.
    const uint64_t markerAt = pos - 1;
    ++pos;
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;  // no segment
    if (code == 0x00 || code == 0xD8) {
      l.fault = formatted("its header is damaged: FF %02X at offset %" PRIu64 " is not a marker of its header", code, markerAt);
      return l;
    }
    if (code == 0xD9) {
      l.fault = l.frame ? "it has no image data: it ends (EOI) before any scan"
                        : "it has no image: it ends (EOI) before any frame header";
      return l;
    }
    unsigned char len[2];
    if (!at(pos, len, 2)) break;
    const unsigned length = be16(len);
    if (length < 2) {
      l.fault = formatted("its header is damaged: the marker FF %02X at offset %" PRIu64 " has a length of %u", code, markerAt, length);
      return l;
    }
    const size_t count = length - 2;
    // The data of SOS (DA) is not looked at, but it must be there whole: a scan header cut short
    // leaves scan unset.
    const bool wanted = isFrame(code) || code == 0xE0 || code == 0xE1 || code == 0xEE || code == 0xDA;
    if (wanted && !at(pos + 2, data, count)) break;
    // Other segments are passed over unread, so only the size shows whether they are whole.
    if (!wanted && pos + length > bytes) break;
    // The length counts its own two bytes, so this lands on the next marker.
    pos += length;
    if (isFrame(code)) {
      if (l.frame) {
        l.fault = formatted("its header is damaged: a second frame header (FF %02X) at offset %" PRIu64, code, markerAt);
        return l;
      }
      l.sof = code;
      readFrame(data, count, &l);
      if (!l.fault.empty()) return l;
    } else if (code == 0xDA) {
      if (!l.frame) l.fault = "its header is damaged: a scan (SOS) before its frame header (SOF)";
      l.scan = l.frame;
      return l;
    } else if (code == 0xE0 && count >= 14 && std::memcmp(data, "JFIF", 5) == 0) {
      l.jfif = true;
      l.jfifMajor = data[5];
      l.jfifMinor = data[6];
    } else if (code == 0xE1 && !l.exif && count >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
      // The first Exif segment decides, even when it yields no orientation; other APP1 data, such
      // as XMP, fails the identifier test.
      l.exif = true;
      l.orientation = exifOrientation(data, count);
    } else if (code == 0xEE && count >= 12 && std::memcmp(data, "Adobe", 5) == 0) {
      l.adobe = true;
      // The transform follows the five letters and three 16-bit fields, hence the 12 bytes asked
      // for.
      l.adobeTransform = data[11];
    }
  }
  // Reached only by the breaks, where a read failed or a segment ran past the end.
  l.cut = true;
  return l;
}

JpegLayout jpegLayoutOf(const unsigned char *data, size_t count) {
  return jpegLayoutOf(
      [&](uint64_t offset, unsigned char *dst, size_t n) {
        // Comparing the offset first keeps the subtraction from wrapping.
        if (offset > count || count - offset < n) return false;
        if (n > 0) std::memcpy(dst, data + offset, n);
        return true;
      },
      count);
}

JpegLayout jpegLayoutOf(const ByteSource &in) {
  uint64_t bytes = 0;
  // A source that can only be read forward gives an empty layout, with neither fault nor cut set.
  if (!in.size(&bytes)) return JpegLayout();
  // A window of the file, so that a run of fill bytes is not a read each.
  std::vector<unsigned char> window;
  uint64_t windowAt = 0;
  return jpegLayoutOf(
      [&](uint64_t offset, unsigned char *dst, size_t n) {
        if (offset > bytes || bytes - offset < n) return false;
        if (n == 0) return true;
        // Longer reads go straight to the source and leave the window as it is.
        if (n > kBlockBytes / 16) return in.readAt(offset, dst, n).ok();
        // The window is empty at first, so the first short read fills it. A refill starts at the
        // offset asked for and holds at least n bytes, as n is within both the window's size and
        // what is left.
        if (offset < windowAt || offset + n > windowAt + window.size()) {
          windowAt = offset;
          const uint64_t left = bytes - offset;
          window.resize(static_cast<size_t>(left < kBlockBytes / 16 ? left : kBlockBytes / 16));
          if (!in.readAt(offset, window.data(), window.size()).ok()) {
            // Otherwise a later call could take bytes that were never read for the file's.
            window.clear();
            return false;
          }
        }
        std::memcpy(dst, window.data() + (offset - windowAt), n);
        return true;
      },
      bytes);
}

// As libjpeg tells them: JFIF means YCbCr; else an Adobe segment's
// transform; else the component ids ('R', 'G', 'B').
JpegColours JpegLayout::colours() const {
  if (componentCount == 1) return JpegColours::Grey;
  if (componentCount == 3) {
    // JFIF comes before Adobe: a file with both, and an Adobe transform of 0, is still YCbCr.
    if (jfif) return JpegColours::YCbCr;
    if (adobe) return adobeTransform == 0 ? JpegColours::Rgb : JpegColours::YCbCr;
    const bool rgb = components[0].id == 'R' && components[1].id == 'G' && components[2].id == 'B';
    return rgb ? JpegColours::Rgb : JpegColours::YCbCr;
  }
  if (componentCount == 4) return adobe && adobeTransform != 0 ? JpegColours::Ycck : JpegColours::Cmyk;
  return JpegColours::Other;
}

std::string jpegFrameFault(const JpegLayout &l) {
  if (l.sof == 0xC3 || l.sof == 0xCB) return "it is lossless JPEG, which is not read";
  // SOF11 (CB) has returned above, which leaves SOF5 to SOF7 and SOF13 to SOF15.
  if (l.sof >= 0xC5 && l.sof != 0xC9 && l.sof != 0xCA) {
    return formatted("it is hierarchical JPEG (SOF%u), which is not read", l.sof - 0xC0);
  }
  if (l.precision != 8) return formatted("its samples are of %u bits; 8-bit JPEG is read", l.precision);
  if (l.width == 0 || l.height == 0) {
    return formatted("its frame header gives a size of %u x %u pixels", l.width, l.height);
  }
  // Must come before the loop: it stops counts of 0, 2 and above 4, so the loop stays within the
  // four entries readFrame fills.
  if (l.colours() == JpegColours::Other) {
    return formatted("it has %u components; grey (1), colour (3) and CMYK (4) are read", l.componentCount);
  }
  for (unsigned i = 0; i < l.componentCount; ++i) {
    const JpegComponent &c = l.components[i];
    // Each factor is four bits of the file, 0 to 15, and coefficientBytes divides by it.
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) {
      return formatted("its component %u has sampling factors %ux%u; 1 to 4 are allowed", i + 1, c.h, c.v);
    }
  }
  return "";
}

const char *jpegTurnName(unsigned orientation) {
  static const char *const names[] = {"as stored",
                                      "as stored",
                                      "mirrored left to right",
                                      "turned 180 degrees",
                                      "mirrored top to bottom",
                                      "mirrored along its top-left to bottom-right diagonal",
                                      "turned 90 degrees clockwise",
                                      "mirrored along its top-right to bottom-left diagonal",
                                      "turned 90 degrees anticlockwise"};
  // Index 0 serves a missing tag, and values above 8 fall back to it.
  return orientation <= 8 ? names[orientation] : names[0];
}

const char *jpegColoursName(JpegColours colours) {
  switch (colours) {
    case JpegColours::Grey: return "grey";
    case JpegColours::YCbCr: return "YCbCr";
    case JpegColours::Rgb: return "RGB";
    case JpegColours::Cmyk: return "CMYK";
    case JpegColours::Ycck: return "YCCK";
    case JpegColours::Other: break;
  }
  return "unknown";
}
