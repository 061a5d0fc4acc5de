// The checks of the chunks that change what is embedded, PLTE and tRNS,
// on what the chunk walk found, and their entries read where they lie.
#include <cstring>

#include "common/text.h"
#include "png/format.h"

namespace {

uint16_t bigEndian16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

// What is wrong with the PLTE and tRNS chunks that the walk found, for an
// image of that header: "" when nothing is. libpng drops a damaged or
// invalid tRNS with a warning, and a PLTE that a colour image only
// suggests; either changes what is embedded, so neither is passed over.
std::string pngChunkFault(const PngLayout &l, ByteSource &in) {
  const int type = l.colourType;
  const PngChunkPlace &plte = l.plte, &trns = l.trns;
  if (plte.count > 0) {
    if (!plte.crcGood) return "the CRC of its PLTE chunk is wrong: the file is damaged";
    if (plte.count > 1) return formatted("it has %u PLTE chunks; a PNG has one at most", plte.count);
    if (type == 0 || type == 4) return "its PLTE chunk is not valid: a grey image has no palette";
    if (plte.length == 0 || plte.length % 3 != 0 || plte.length > 3 * 256) {
      return formatted("its PLTE chunk is not valid: %u bytes, not 1 to 256 entries of 3 bytes", plte.length);
    }
    if (plte.afterIdat) return "its PLTE chunk is not valid: it comes after the image data";
  }
  if (trns.count == 0) return "";
  if (!trns.crcGood) return "the CRC of its tRNS chunk is wrong: the file is damaged";
  if (trns.count > 1) return formatted("it has %u tRNS chunks; a PNG has one at most", trns.count);
  if (type == 4 || type == 6) return "its tRNS chunk is not valid: an image with an alpha sample has none";
  if (trns.afterIdat) return "its tRNS chunk is not valid: it comes after the image data";
  if (trns.length == 0) return "its tRNS chunk is not valid: it is empty";
  if (type == 3) {
    if (l.trnsBeforePlte) return "its tRNS chunk is not valid: it comes before PLTE";
    if (trns.length > plte.length / 3) {
      return formatted("its tRNS chunk is not valid: %u alphas for a palette of %u entr%s", trns.length,
                       plte.length / 3, plte.length / 3 == 1 ? "y" : "ies");
    }
    return "";
  }
  const unsigned need = type == 0 ? 2 : 6;
  if (trns.length != need) {
    return formatted("its tRNS chunk is not valid: %u bytes, where a%s image's has %u", trns.length,
                     type == 0 ? " grey" : " colour", need);
  }
  unsigned char key[6];
  if (!in.readAt(trns.offset, key, need).ok()) return "its tRNS chunk is not valid: it cannot be read";
  const unsigned most = (1u << l.bitDepth) - 1;
  for (unsigned i = 0; i < need; i += 2) {
    const unsigned v = bigEndian16(key + i);
    if (v > most) {
      return formatted("its tRNS chunk is not valid: its transparent %s %u is beyond %u bits",
                       type == 0 ? "grey" : "sample", v, static_cast<unsigned>(l.bitDepth));
    }
  }
  return "";
}

std::string pngChunksRead(const PngLayout &l, ByteSource &in, PngChunks *chunks) {
  unsigned char chunk[3 * 256];
  const bool hasTrns = l.trns.count > 0;
  if (l.colourType == 3) {
    chunks->entries = l.plte.length / 3;
    if (!in.readAt(l.plte.offset, chunk, 3 * chunks->entries).ok()) return "its PLTE chunk cannot be read";
    for (unsigned i = 0; i < chunks->entries; ++i) {
      chunks->palette[i] = {chunk[3 * i], chunk[3 * i + 1], chunk[3 * i + 2], 255};
    }
    const unsigned alphas = hasTrns ? l.trns.length : 0;
    if (alphas > 0 && !in.readAt(l.trns.offset, chunk, alphas).ok()) return "its tRNS chunk cannot be read";
    for (unsigned i = 0; i < alphas; ++i) {
      chunks->palette[i].alpha = chunk[i];
      chunks->anyNotOpaque = chunks->anyNotOpaque || chunk[i] != 255;
    }
  } else if (hasTrns && (l.colourType == 0 || l.colourType == 2)) {
    chunks->hasKey = true;
    const unsigned samples = l.colourType == 0 ? 1 : 3;
    if (!in.readAt(l.trns.offset, chunk, 2 * samples).ok()) return "its tRNS chunk cannot be read";
    for (unsigned i = 0; i < samples; ++i) chunks->key[i] = bigEndian16(chunk + 2 * i);
  }
  return "";
}
