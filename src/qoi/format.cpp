// The QOI header and the walk over the chunks (format.h), with no library.
#include "qoi/format.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/text.h"

// Judges QOI bytes without decoding a colour. The header is parsed into a QoiHeader, whose faults
// are worded separately, and a good one then supplies the pixel count that the chunk walk must
// reach. That walk adds up chunk lengths and the pixels they give, then demands the end marker
// right where it stopped. Nothing is kept between calls: results come back as values, with a fault
// as text.
const unsigned char kQoiEnd[kQoiEndBytes] = {0, 0, 0, 0, 0, 0, 0, 1};

namespace {

uint32_t bigEndian(const unsigned char *p) {
  // Each byte is widened before its shift, since a first byte of 0x80 or more would overflow a
  // signed int. 00 00 01 02 gives 258.
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

std::string hexBytes(const unsigned char *p, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    // Room for a space, two hex digits and the closing NUL.
    char byte[4];
    snprintf(byte, sizeof byte, "%s%02X", i == 0 ? "" : " ", p[i]);
    text += byte;
  }
  return text;
}

}  // namespace

QoiHeader qoiHeaderOf(const unsigned char *first, size_t count) {
  QoiHeader h;
  h.have = count < kQoiHeaderBytes ? count : kQoiHeaderBytes;
  h.magic = count >= 4 && std::memcmp(first, "qoif", 4) == 0;
  // A short header keeps its zero fields, but magic is already set from four bytes, so the fault
  // can tell a cut QOI file from another format.
  if (count < kQoiHeaderBytes) return h;
  h.width = bigEndian(first + 4);
  h.height = bigEndian(first + 8);
  h.channels = first[12];
  h.colourSpace = first[13];
  return h;
}

std::string qoiHeaderFault(const QoiHeader &h) {
  if (!h.magic) return "its first 4 bytes are not \"qoif\", the magic of a QOI file";
  if (h.have < kQoiHeaderBytes) {
    return formatted("the file is cut short: it ends inside its header, after %" PRIu64 " of its 14 bytes",
                     uint64_t{h.have});
  }
  if (h.width == 0 || h.height == 0) {
    return formatted("its header gives a size of %" PRIu32 " x %" PRIu32
                     " pixels: a QOI image is at least 1 pixel wide and high",
                     h.width, h.height);
  }
  if (h.channels != 3 && h.channels != 4) {
    return formatted("its header gives %u channels: a QOI file has 3 (red, green and blue) or 4 (and alpha)",
                     h.channels);
  }
  if (h.colourSpace > 1) {
    return formatted("its header gives colour space %u: a QOI file's is 0 (sRGB) or 1 (linear)",
                     h.colourSpace);
  }
  return "";
}

uint64_t qoiMostBytes(uint64_t pixels) { return kQoiHeaderBytes + 5 * pixels + kQoiEndBytes; }

QoiData qoiDataOf(const unsigned char *bytes, size_t size, uint64_t fileSize, const QoiHeader &header) {
  QoiData d;
  const uint64_t pixels = header.pixels();
  // The chunks stop at the end marker where the file ends with one (all
  // of it held), else where the bytes held do.
  const bool endsWithMarker = size == fileSize && size >= kQoiHeaderBytes + kQoiEndBytes &&
                              std::memcmp(bytes + size - kQoiEndBytes, kQoiEnd, kQoiEndBytes) == 0;
  // Without this limit, the marker's zero bytes would count as one-byte chunks and hide up to
  // eight lacking pixels.
  const size_t limit = endsWithMarker ? size - kQoiEndBytes : size;
  size_t at = kQoiHeaderBytes;
  uint64_t given = 0;
  while (given < pixels && at < limit) {
    const unsigned char b = bytes[at];
    // QOI_OP_RGB, QOI_OP_RGBA, QOI_OP_LUMA; QOI_OP_INDEX, QOI_OP_DIFF and
    // QOI_OP_RUN are a byte.
    const size_t length = b == 0xFE ? 4 : b == 0xFF ? 5 : (b >> 6) == 2 ? 2 : 1;
    // A chunk that is cut off gives no pixel.
    if (length > limit - at) break;
    at += length;
    // Runs hold their length less one in the low six bits: 0xC0 gives 1 pixel, 0xFD gives 62.
    given += (b >> 6) == 3 && b < 0xFE ? (b & 0x3Fu) + 1 : 1;
  }
  if (given < pixels) {
    d.fault = formatted("the file is cut short: its data gives %" PRIu64 " of its ", given) +
              counted(pixels, "pixel", "pixels") +
              (endsWithMarker ? " before its end marker" : ", and it has no end marker");
    return d;
  }
  const std::string marker = " (" + hexBytes(kQoiEnd, kQoiEndBytes) + ")";
  // The subtraction can't wrap: a good header has at least one pixel, so a size below 14 has
  // already returned above.
  if (size - at < kQoiEndBytes) {
    d.fault = size == at
                  ? "its end marker" + marker + " is missing: the file ends with the data of its last pixel"
                  : "its end marker" + marker + " is cut short: the file ends " +
                        counted(size - at, "byte", "bytes") + " after the data of its last pixel";
    return d;
  }
  if (std::memcmp(bytes + at, kQoiEnd, kQoiEndBytes) != 0) {
    d.fault = "its end marker" + marker + " is missing: the 8 bytes after the data of its last pixel are " +
              hexBytes(bytes + at, kQoiEndBytes);
    return d;
  }
  d.good = true;
  d.end = at;
  // Counted from fileSize, as the bytes held may be only the file's beginning: 40 bytes with the
  // marker at 20 leave 12.
  d.after = fileSize - at - kQoiEndBytes;
  return d;
}
