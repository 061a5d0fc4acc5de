// Explains a bitmap by reading it twice without writing anything: as mkqel
// does, looking for its largest pixel index, and under the strict rules.
// Both verdicts therefore come from the reading that converts it.
#include "bmp/explain.h"

#include <cstdint>
#include <string>

#include "bmp/reader.h"
#include "common/text.h"

namespace {

std::string number(uint64_t n) { return std::to_string(n); }

// The size field is shown as unsigned, so a stored -1 prints as 4294967295 and not as a negative
// size. A size for which infoHeaderName returns null gets no name in brackets.
std::string headerLine(const BmpHeader &h) {
  std::string line = "header: BMP with a " + number(static_cast<uint32_t>(h.infoSize)) + "-byte info header";
  if (const char *name = infoHeaderName(h.infoSize)) line += std::string(" (") + name + ")";
  return line;
}

// How far the headers were read: the signature, the info header's size,
// every field of the first 54 bytes.
struct Reached {
  // Each flag implies the ones before it, so a caller that finds fields set may also use infoSize.
  bool signature, infoSize, fields;
};

// Works out from the outcome alone which header values may be quoted. A refusal is judged by the
// field it names, an input cut in the headers by its byte count; any other outcome came after the
// headers, so everything counts as read.
Reached reached(const Result &r, const BmpFacts &o) {
  if (r.kind == Result::Kind::Refused) {
    const bool beyond = o.field != Field::Signature && o.field != Field::InfoSize;
    return {o.field != Field::Signature, o.field != Field::Signature, beyond};
  }
  const bool cut = r.kind == Result::Kind::Truncated || r.kind == Result::Kind::ReadFailed;
  if (!cut || o.stage != Stage::Headers) return {true, true, true};
  // With a 14-byte file header, a file of 20 bytes holds the info header's size (20 >= 18) but not
  // all the fields (20 < 54).
  return {o.fileBytes >= kFileHeaderBytes, o.fileBytes >= kFileHeaderBytes + 4, o.fileBytes >= kHeaderBytes};
}

std::string pixelsLine(const BmpHeader &h) {
  std::string line = "pixels: " + std::to_string(h.bitCount) +
                     (h.bitCount == 1 ? " bit per pixel, " : " bits per pixel, ");
  line += compressionName(static_cast<uint32_t>(h.compression));
  if (h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8) {
    line += ", a palette of ";
    const int32_t count = paletteCount(h);
    line += count < 0 ? "none (palette count " + std::to_string(count) + ")"
                      : std::to_string(count) + (count == 1 ? " entry" : " entries");
    if (h.clrUsed == 0) line += " (all the depth allows)";
    // A depth of n bits indexes 2^n entries: at 4 bits, counts of 1 to 16 pass without remark,
    // while 0, -1 and 17 get the note.
    if (count < 1 || count > (int32_t{1} << h.bitCount)) {
      line += ", which other programs may refuse (" + std::to_string(h.bitCount) +
              (h.bitCount == 1 ? " bit indexes " : " bits index ") +
              std::to_string(1 << h.bitCount) + ")";
    }
  } else if (h.bitCount == 24) {
    line += ", no palette";
  }
  return line;
}

std::string sizeLine(const BmpHeader &h) {
  std::string line = "size: " + std::to_string(h.width) + " x ";
  // This height has no positive counterpart in 32 bits, so it is answered before imageRows is
  // asked for a count.
  if (h.height == INT32_MIN) return line + "-2147483648 pixels, which has no row count";
  line += number(imageRows(h));
  line += " pixels, stored ";
  return line + (h.height < 0 ? "top row first" : "bottom row first");
}

// What mkqel writes for the pixels that a file cut short does not hold:
// 0, but for those the row decoder took from the missing bytes.
std::string missingPixels(const BmpHeader &h) {
  // The wording follows the row decoders: at 1 and 24 bits they fill the rest of the broken row,
  // at 4 and 8 bits they store a single pixel. A change there has to be repeated here.
  switch (h.bitCount) {
    case 1: return "as 0, those of the row it ends in as 1";
    case 4: return "as 0, the first of them as 15";
    case 8: return "as 0, the first of them as 255";
    default: return "as 0, those of the row it ends in as 255";
  }
}

std::string mkqelLine(const Result &r, const BmpFacts &m) {
  const BmpHeader &h = m.header;
  switch (r.kind) {
    case Result::Kind::Done:
      if (h.bitCount == 24) {
        return "mkqel: writes the direct-colour form: NAME_height, NAME_width and NAME[], "
               "red, green, blue for each pixel";
      }
      return "mkqel: writes the indexed form: NAME_height, NAME_width and NAME_bits[], "
             "with the palette and one index for each pixel";
    case Result::Kind::OutOfMemory:
      return "mkqel: finds no memory for the pixels (\"Virtual memory exceeded in `new'\", "
             "status 255): " + r.describe();
    case Result::Kind::Refused:
      return "mkqel: refuses it (\"Conversion failed\", an empty output): " + r.describe();
    default:
      break;
  }
  // Only truncated and failed reads get this far. The tests below run from the earliest stopping
  // point to the latest, and the width and depth used further down are known only once this one
  // has passed.
  if (!reached(r, m).fields) {
    return "mkqel: refuses it (\"Conversion failed\", an empty output): " + r.describe();
  }
  if (m.stage == Stage::Headers || m.stage == Stage::Palette) {
    return "mkqel: writes the head and palette only (\"Conversion failed\"): " + r.describe();
  }
  // A file that ends in the padding after its last row's pixels lacks no
  // pixel: the decoders fail on the padding, after the row is whole.
  const uint64_t bits = uint64_t{static_cast<uint32_t>(h.width)} * static_cast<uint32_t>(h.bitCount);
  // The pixel bits are rounded up to whole bytes: 5 pixels at 24 bits take 15 bytes of a 16-byte
  // row, which leaves 1 byte of padding.
  const uint64_t padding = storedRowBytes(h) - (bits + 7) / 8;
  // Adding the padding to the file's size avoids an unsigned subtraction that could wrap. With 1
  // byte of padding and 1000 bytes needed, a file of 999 lacks no pixel, one of 998 does.
  if (m.stage == Stage::PixelRows && m.fileBytes + padding >= m.neededBytes) {
    return "mkqel: cuts it short (\"Conversion failed\"): " + r.describe() +
           "; it writes the whole text, each pixel as the file holds it (only padding after the last row's "
           "pixels is missing)";
  }
  return "mkqel: cuts it short (\"Conversion failed\"): " + r.describe() +
         "; it writes the whole text, with the pixels the file does not hold " + missingPixels(h);
}

}  // namespace

Explanation explainBmp(ByteSource &in, const std::string &file) {
  uint64_t bytes = 0;
  in.size(&bytes);
  BmpReadOptions lenient;
  lenient.findLargestIndex = true;
  const Result mr = readBmp(in, nullptr, lenient);
  const BmpFacts &m = *bmpFactsOf(mr);
  const BmpHeader &h = m.header;

  std::string text = fileLine(file, bytes);
  const Reached got = reached(mr, m);
  if (got.infoSize) text += headerLine(h) + "\n";
  if (got.fields) text += sizeLine(h) + "\n" + pixelsLine(h) + "\n";
  if (got.fields && mr.kind != Result::Kind::Refused) {
    text += "pixel data: starts at byte " + number(m.dataStart) + "; its rows end at byte " +
            number(m.neededBytes) + "; the file holds " + number(bytes) + " bytes";
    if (bytes > m.neededBytes) text += ", the rest not read";
    text += "\n";
    if (m.largestIndex >= 0) {
      text += "largest pixel index: " + std::to_string(m.largestIndex);
      const int32_t count = paletteCount(h);
      if (m.largestIndex >= count) text += ", beyond the palette";
      // A cut file's count takes in the pixels the decoders make up for it.
      if (!mr.ok()) text += " (counting what mkqel writes for the pixels the file lacks)";
      text += "\n";
    }
  }
  text += mkqelLine(mr, m) + "\n";

  Explanation e{text, false};
  BmpReadOptions strict;
  strict.strict = true;
  const Result restarted = in.restart();
  const Result q = restarted.ok() ? readBmp(in, nullptr, strict) : restarted;
  e.converts = q.ok();
  e.text += e.converts ? "qeltool convert: converts it, to the same text as mkqel\n"
                       : "qeltool convert: refuses it: " + q.describe() + "\n";
  return e;
}
