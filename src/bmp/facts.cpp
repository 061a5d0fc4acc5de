// Why a bitmap did not convert, told for a person: what was found, what is
// read, and how to write the bitmap so that it is read, where that is known.
// The names of headers and compressions are shared with explain.
#include "bmp/facts.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/limits.h"
#include "common/text.h"

namespace {

// Starts with its own colon, so it is appended straight to a finished clause.
const char *const kWriteBmp3 = ": write it with ImageMagick's BMP3: prefix";

// Other formats, told by their first two bytes.
const char *formatNamed(unsigned char first, unsigned char second) {
  struct Known {
    unsigned char first, second;
    const char *name;
  };
  // Two bytes only suggest a format: any file that begins with two zero bytes gets the ICO or CUR
  // name. The refusal text therefore says "starts like".
  static const Known kKnown[] = {
      {0x89, 'P', "a PNG file"},        {0xFF, 0xD8, "a JPEG file"},
      {'G', 'I', "a GIF file"},         {'I', 'I', "a TIFF file"},
      {'M', 'M', "a TIFF file"},        {'R', 'I', "a RIFF (WebP) file"},
      {0x00, 0x00, "an ICO or CUR file"}, {'B', 'A', "an OS/2 bitmap array"},
      {'C', 'I', "an OS/2 icon"},       {'C', 'P', "an OS/2 pointer"},
      {'I', 'C', "an OS/2 icon"},       {'P', 'T', "an OS/2 pointer"},
      {'%', 'P', "a PDF file"},         {'<', '?', "an XML or SVG file"},
      {'<', 's', "an SVG file"},        {'/', '/', "a C source file"},
  };
  for (const Known &k : kKnown) {
    if (k.first == first && k.second == second) return k.name;
  }
  if (first == 'P' && second >= '1' && second <= '7') return "a Netpbm file";
  return nullptr;
}

// A size of 108 gives "version 4 info header (108 bytes)"; a size with no name, such as 20, gives
// "info header of 20 bytes".
std::string infoHeaderKind(int64_t size) {
  const char *name = infoHeaderName(size);
  if (name) return formatted("%s info header (%" PRId64 " bytes)", name, size);
  return formatted("info header of %" PRId64 " bytes", size);
}

// Meaningful only for a Refused result: `field` defaults to Signature, and `found` means something
// different for each field.
std::string refusal(const BmpFacts &o) {
  const BmpHeader &h = o.header;
  switch (o.field) {
    case Field::Signature: {
      // The bytes come from the header, since `found` packs them into one number, the first in the
      // low byte: "GI" is 0x4947.
      const char *other = formatNamed(h.signature[0], h.signature[1]);
      // In the table 0x89 begins only the PNG entry, so a match with this first byte is a PNG.
      if (other && h.signature[0] == 0x89) {
        return formatted("not a BMP file (it starts like %s): make a BMP of it with ImageMagick: "
                      "convert IN.png -compress none BMP3:OUT.bmp",
                      other);
      }
      if (other) return formatted("not a BMP file (it starts like %s)", other);
      return formatted("not a BMP file (it starts with the bytes %02X %02X, not \"BM\")",
                    h.signature[0], h.signature[1]);
    }
    case Field::InfoSize:
      return infoHeaderKind(o.found) + "; only 40- and 64-byte headers are read" + kWriteBmp3;
    case Field::BitCount:
      if (o.found == 16 || o.found == 32) {
        return formatted("%" PRId64 " bits per pixel; 1, 4, 8 and 24 are read: write it at 24 bits "
                      "with ImageMagick: convert IN.bmp -type TrueColor -compress none BMP3:OUT.bmp",
                      o.found);
      }
      return formatted("%" PRId64 " bits per pixel; 1, 4, 8 and 24 are read", o.found);
    case Field::Planes:
      return formatted("%" PRId64 " planes; only bitmaps of 1 plane are read", o.found);
    // `found` was widened from the unsigned field, so a stored -1 arrives as 4294967295 and is
    // printed as that number.
    case Field::Compression:
      return compressionName(o.found) +
             "; only uncompressed bitmaps are read: write it with ImageMagick's "
             "-compress none and BMP3: prefix";
    case Field::Width:
      return formatted("width %" PRId64 "; a width cannot be negative", o.found);
    case Field::Height:
      return formatted("height %" PRId64 ", which has no row count", o.found);
    // Width and height were accepted before this check, so the width converts to unsigned
    // unchanged, and a height of -10 counts as 10 rows.
    case Field::PixelBytes:
      return pixelBytesRefusal(static_cast<uint32_t>(h.width), imageRows(h), static_cast<uint64_t>(o.found));
    case Field::PaletteCount:
      return formatted("a palette of %" PRId64 " entries; at most %d are read", o.found, kBmpPaletteMost);
    // Checked after PaletteCount and only under the strict rules: a count of 300 is refused here,
    // one of 70000 already above.
    case Field::PaletteRange:
      return formatted("a palette count of %" PRId64 "; an icon's palette holds 1 to %d entries", o.found,
                       kIconPaletteMost);
    // Valid indices stop one below the count: with 10 entries, index 10 is the first refused.
    // paletteCount turns a stored 0 into 2^bits.
    case Field::PixelIndex:
      return formatted("pixel index %" PRId64 " is beyond the palette of %d entries", o.found,
                    paletteCount(h));
  }
  return "refused";
}

std::string ending(const BmpFacts &o) {
  if (o.stage == Stage::Headers) {
    if (o.fileBytes == 0) return "the file is empty";
    // The info header's own size, once it has been read and accepted.
    const int32_t info = o.header.infoSize == 64 ? 64 : kInfoFieldBytes;
    // Any info size but 64, including one not read whole, counts as 40, so the headers are given
    // as 54 bytes, or 78 for a 64-byte info header.
    return formatted("the file ends after %" PRIu64 " byte%s, inside its headers of %d bytes",
                  o.fileBytes, o.fileBytes == 1 ? "" : "s", kFileHeaderBytes + info);
  }
  const char *where = o.stage == Stage::Palette ? " (it ends inside its palette)"
                      : o.stage == Stage::Gap   ? " (it ends before its pixel data)"
                                                : "";
  // Unsigned, so `fileBytes` must not exceed `neededBytes`: 900 bytes held of 1000 needed gives
  // 100 missing.
  const uint64_t missing = o.neededBytes - o.fileBytes;
  return formatted("the file is %" PRIu64 " byte%s short of the end of its pixel data%s", missing,
                missing == 1 ? "" : "s", where);
}

}  // namespace

const char *infoHeaderName(int64_t size) {
  struct Known {
    int64_t size;
    const char *name;
  };
  // Holds more sizes than the reader accepts (40 and 64), so that a refusal can name the header it
  // met.
  static const Known kKnown[] = {
      {12, "OS/2 1.x"},  {16, "short OS/2 2.x"}, {40, "Windows 3"},  {52, "version 2"},
      {56, "version 3"}, {64, "OS/2 2.x"},       {108, "version 4"}, {124, "version 5"},
  };
  for (const Known &k : kKnown) {
    if (k.size == size) return k.name;
  }
  return nullptr;
}

std::string compressionName(int64_t compression) {
  // Indexed by the stored compression value, so the order matters and the bound of 7 below must
  // match the number of names.
  static const char *const kNames[] = {
      "no compression",        "run-length compression (RLE8)", "run-length compression (RLE4)",
      "bit-field compression", "JPEG compression",              "PNG compression",
      "alpha bit-field compression"};
  if (compression >= 0 && compression < 7) return kNames[compression];
  return formatted("compression %" PRId64, compression);
}

std::string BmpFacts::describe(const Result &result) const {
  switch (result.kind) {
    case Result::Kind::Refused: return refusal(*this);
    case Result::Kind::Truncated: return ending(*this);
    // A failed read or lack of memory gives empty text here; the error number and byte count are
    // in the Result itself.
    default: return "";
  }
}

// The cast gives null both for a result without facts and for facts of another type. The pointer
// is borrowed from `result.facts` and must not outlive them.
const BmpFacts *bmpFactsOf(const Result &result) { return dynamic_cast<const BmpFacts *>(result.facts.get()); }
