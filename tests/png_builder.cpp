// PNG files made and read back with zlib, from the format alone.
#include "png_builder.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

// Builds PNG files in memory and decodes them again, so that tests can make exact, odd or damaged
// files and check written ones. On the way out, makePng packs each row of samples, filters it
// against the row before, deflates the rows into one IDAT and wraps every part with pngChunk.
// decodePng goes the other way: it walks the chunks, inflates the joined IDAT data, undoes the
// filters and places the samples pass by pass. Both directions share predicted, rowBytes and
// pixelStep, so a change to one of these alters the writer and the reader together.
int channelsOf(int colourType) {
  switch (colourType) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

namespace {

// Most significant byte first, the order PNG uses for its lengths, sizes and CRCs.
void put32(Bytes &b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

// The caller must have checked that 4 bytes can be read at p.
uint32_t get32(const uint8_t *p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The bytes one row of `width` pixels takes, unfiltered.
size_t rowBytes(uint32_t width, int depth, int channels) {
  // Rounds up to whole bytes: 3 pixels of 4 bits are 12 bits, (12 + 7) / 8 = 2 bytes. The product
  // is taken in size_t, so a wide row does not overflow an int.
  return (size_t{width} * static_cast<size_t>(depth * channels) + 7) / 8;
}

// The distance back to the corresponding byte of the pixel before.
size_t pixelStep(int depth, int channels) {
  // Filters work on bytes, not pixels: where several pixels share a byte, the step is still 1.
  // 16-bit colour with alpha gives 64 bits, so 8.
  const int bits = depth * channels;
  return bits < 8 ? 1 : static_cast<size_t>(bits / 8);
}

// Picks whichever of left, up and upper left is nearest to a + b - c, ties going to a, then b. For
// a = 10, b = 20, c = 12, p is 18 and the distances are 8, 2 and 6, so b is returned.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Predicts byte i from the row before (`up`, zeros for the first) and the
// bytes to its left, as filter `type` does.
int predicted(int type, const uint8_t *row, const uint8_t *up, size_t i, size_t step) {
  // Bytes left of the first pixel count as 0. The row must hold unfiltered bytes up to i, which is
  // why decodePng fills it from left to right.
  const int a = i >= step ? row[i - step] : 0;
  const int b = up[i];
  const int c = i >= step ? up[i - step] : 0;
  switch (type) {
    case 1:
      return a;
    case 2:
      return b;
    case 3:
      // The sum is an int, so it can pass 255 before it is halved.
      return (a + b) / 2;
    case 4:
      return paeth(a, b, c);
    default:
      return 0;
  }
}

// A row of samples, packed as PNG stores them.
Bytes packed(const uint16_t *samples, size_t count, int depth) {
  Bytes out;
  if (depth == 16) {
    for (size_t i = 0; i < count; ++i) {
      out.push_back(static_cast<uint8_t>(samples[i] >> 8));
      out.push_back(static_cast<uint8_t>(samples[i]));
    }
  } else if (depth == 8) {
    for (size_t i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(samples[i]));
  } else {
    const size_t perByte = static_cast<size_t>(8 / depth);
    out.assign((count + perByte - 1) / perByte, 0);
    for (size_t i = 0; i < count; ++i) {
      // The leftmost sample takes the highest bits: at depth 2, sample 1 is shifted by 8 - 2 x 2 =
      // 4.
      const int shift = 8 - depth * static_cast<int>(i % perByte + 1);
      out[i / perByte] = static_cast<uint8_t>(out[i / perByte] | (samples[i] & ((1 << depth) - 1)) << shift);
    }
  }
  return out;
}

// Samples of a packed row, `count` of them.
void unpacked(const uint8_t *row, size_t count, int depth, uint16_t *samples) {
  for (size_t i = 0; i < count; ++i) {
    if (depth == 16) {
      samples[i] = static_cast<uint16_t>(row[2 * i] << 8 | row[2 * i + 1]);
    } else if (depth == 8) {
      samples[i] = row[i];
    } else {
      const size_t perByte = static_cast<size_t>(8 / depth);
      const int shift = 8 - depth * static_cast<int>(i % perByte + 1);
      samples[i] = static_cast<uint16_t>((row[i / perByte] >> shift) & ((1 << depth) - 1));
    }
  }
}

// One pass over the image: its first column and row, then the steps between its columns and rows.
struct Pass {
  uint32_t x, y, dx, dy;
};
const Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// How many columns or rows a pass has, rounded up: size 5, start 4, step 8 gives (1 + 7) / 8 = 1.
// The test comes first because size - start would wrap when the image ends before the pass begins.
uint32_t passSize(uint32_t size, uint32_t start, uint32_t step) {
  return size > start ? (size - start + step - 1) / step : 0;
}

}  // namespace

PngImage pngImage(int colourType, int depth, uint32_t width, uint32_t height, std::vector<uint16_t> samples) {
  PngImage p;
  p.colourType = colourType;
  p.depth = depth;
  p.width = width;
  p.height = height;
  p.samples = std::move(samples);
  return p;
}

// The CRC covers type and data but not the length, hence the separate body.
Bytes pngChunk(const std::string &type, const Bytes &data) {
  Bytes out;
  put32(out, static_cast<uint32_t>(data.size()));
  Bytes body(type.begin(), type.end());
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  return out;
}

Bytes pngSignature() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; }

// Always writes interlace method 0, whatever image.interlaced says, as pngImageData writes its
// rows in one pass.
Bytes pngHeader(const PngImage &image) {
  Bytes ihdr;
  put32(ihdr, image.width);
  put32(ihdr, image.height);
  ihdr.push_back(static_cast<uint8_t>(image.depth));
  ihdr.push_back(static_cast<uint8_t>(image.colourType));
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(0);
  return pngChunk("IHDR", ihdr);
}

// Deflated a row at a time: a large image of no samples (all 0) costs
// little memory.
Bytes pngOf(const std::vector<Bytes> &parts) {
  Bytes b = pngSignature();
  for (const Bytes &part : parts) b.insert(b.end(), part.begin(), part.end());
  return b;
}

Bytes pngImageData(const PngImage &image) {
  const int channels = channelsOf(image.colourType);
  const size_t bytes = rowBytes(image.width, image.depth, channels);
  const size_t step = pixelStep(image.depth, channels);
  const size_t perRow = size_t{image.width} * static_cast<size_t>(channels);
  z_stream z{};
  deflateInit(&z, 9);
  Bytes out, filtered(bytes + 1), chunk(size_t{1} << 16);
  // Drains deflate until it leaves room in the buffer; a full buffer may mean that more output is
  // waiting.
  auto pump = [&](int flush) {
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      deflate(&z, flush);
      out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
    } while (z.avail_out == 0);
  };
  // The row above the first counts as zeros. With no samples, row keeps its zeros for the whole
  // image.
  Bytes up(bytes, 0), row(bytes, 0);
  for (uint32_t y = 0; y < image.height; ++y) {
    if (!image.samples.empty()) row = packed(image.samples.data() + y * perRow, perRow, image.depth);
    filtered[0] = static_cast<uint8_t>(image.filter);
    for (size_t i = 0; i < bytes; ++i) {
      // The difference is kept modulo 256, and the decoder's addition wraps back to the same byte.
      filtered[i + 1] =
          static_cast<uint8_t>(row[i] - predicted(image.filter, row.data(), up.data(), i, step));
    }
    up = row;
    z.next_in = filtered.data();
    z.avail_in = static_cast<uInt>(filtered.size());
    pump(Z_NO_FLUSH);
  }
  // No input is left, but the stream must still be finished so that its last block and checksum
  // are written.
  z.next_in = nullptr;
  z.avail_in = 0;
  pump(Z_FINISH);
  deflateEnd(&z);
  return pngChunk("IDAT", out);
}

Bytes makePng(const PngImage &image) {
  Bytes out = pngSignature();
  auto add = [&](const Bytes &b) { out.insert(out.end(), b.begin(), b.end()); };
  add(pngHeader(image));
  for (const auto &c : image.chunks) add(pngChunk(c.first, c.second));
  if (!image.palette.empty()) {
    Bytes plte;
    for (const uint32_t e : image.palette) {
      plte.push_back(static_cast<uint8_t>(e >> 16));
      plte.push_back(static_cast<uint8_t>(e >> 8));
      plte.push_back(static_cast<uint8_t>(e));
    }
    add(pngChunk("PLTE", plte));
  }
  if (!image.transparency.empty()) add(pngChunk("tRNS", image.transparency));
  add(pngImageData(image));
  add(pngChunk("IEND", {}));
  return out;
}

// Joins the large header to the rest of a 1 x 1 file. The first 33 bytes dropped from that file
// are its signature (8) and IHDR chunk (25).
Bytes pngClaiming(const PngImage &image) {
  PngImage small = image;
  small.width = small.height = 1;
  small.samples.clear();
  const Bytes whole = makePng(small);
  Bytes b = pngSignature();
  const Bytes h = pngHeader(image);
  b.insert(b.end(), h.begin(), h.end());
  b.insert(b.end(), whole.begin() + 33, whole.end());
  return b;
}

bool decodePng(const Bytes &file, PngImage *image, std::string *why) {
  const Bytes signature = pngSignature();
  if (file.size() < 8 || !std::equal(signature.begin(), signature.end(), file.begin())) {
    *why = "no PNG signature";
    return false;
  }
  // Filled here and copied out only on success, so a failed decode leaves the caller's image as it
  // was.
  PngImage img;
  Bytes z;
  bool header = false, ended = false;
  int interlace = 0;
  // 12 bytes are the smallest chunk: length, type and CRC with no data.
  for (size_t at = 8; at + 12 <= file.size() && !ended;) {
    const uint32_t length = get32(&file[at]);
    // Compared by subtraction, so that a huge claimed length cannot overflow; a chunk that runs
    // past the end stops the walk before IEND is seen.
    if (length > file.size() - at - 12) break;
    const std::string type(file.begin() + static_cast<long>(at) + 4,
                           file.begin() + static_cast<long>(at) + 8);
    const uint8_t *data = &file[at + 8];
    const uint32_t crc = get32(data + length);
    if (crc32(0, &file[at + 4], length + 4) != crc) {
      // A capital first letter marks a critical chunk, whose damage refuses the file; a damaged
      // ancillary chunk is passed over.
      if (type[0] >= 'A' && type[0] <= 'Z') {
        *why = "a CRC error in " + type;
        return false;
      }
    } else if (type == "IHDR" && length == 13) {
      img.width = get32(data);
      img.height = get32(data + 4);
      img.depth = data[8];
      img.colourType = data[9];
      interlace = data[12];
      header = true;
    } else if (type == "PLTE") {
      for (uint32_t i = 0; i + 3 <= length; i += 3) {
        img.palette.push_back(uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2]);
      }
    } else if (type == "tRNS") {
      img.transparency.assign(data, data + length);
    } else if (type == "IDAT") {
      // The IDAT chunks together hold one zlib stream, which may be split anywhere, so they are
      // joined before inflating.
      z.insert(z.end(), data, data + length);
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  if (!header || !ended || z.empty() || img.width == 0 || img.height == 0) {
    *why = "no IHDR, IDAT or IEND";
    return false;
  }
  img.interlaced = interlace == 1;
  const int channels = channelsOf(img.colourType);
  const size_t step = pixelStep(img.depth, channels);
  // The passes: one, the whole image, or Adam7's seven.
  std::vector<Pass> passes =
      img.interlaced ? std::vector<Pass>(kAdam7, kAdam7 + 7) : std::vector<Pass>{{0, 0, 1, 1}};
  size_t total = 0;
  for (const Pass &p : passes) {
    const uint32_t w = passSize(img.width, p.x, p.dx), h = passSize(img.height, p.y, p.dy);
    // Each row has one filter byte before its data.
    if (w > 0 && h > 0) total += size_t{h} * (1 + rowBytes(w, img.depth, channels));
  }
  Bytes raw(total);
  uLongf size = static_cast<uLongf>(total);
  // The data must inflate to exactly the expected rows, neither more nor fewer bytes.
  if (uncompress(raw.data(), &size, z.data(), static_cast<uLong>(z.size())) != Z_OK || size != total) {
    *why = "the image data does not inflate to its rows";
    return false;
  }
  img.samples.assign(size_t{img.width} * img.height * static_cast<size_t>(channels), 0);
  size_t at = 0;
  for (const Pass &p : passes) {
    const uint32_t w = passSize(img.width, p.x, p.dx), h = passSize(img.height, p.y, p.dy);
    // In a small interlaced image some passes are empty, and these have no filter bytes either.
    if (w == 0 || h == 0) continue;
    const size_t bytes = rowBytes(w, img.depth, channels);
    // Each pass is filtered as an image of its own, so the row above starts again as zeros.
    Bytes up(bytes, 0), row(bytes);
    std::vector<uint16_t> samples(size_t{w} * static_cast<size_t>(channels));
    for (uint32_t y = 0; y < h; ++y) {
      const int type = raw[at++];
      if (type > 4) {
        *why = "a row of filter type " + std::to_string(type);
        return false;
      }
      for (size_t i = 0; i < bytes; ++i) {
        row[i] = static_cast<uint8_t>(raw[at + i] + predicted(type, row.data(), up.data(), i, step));
      }
      at += bytes;
      unpacked(row.data(), samples.size(), img.depth, samples.data());
      for (uint32_t x = 0; x < w; ++x) {
        // Maps a pixel of the pass to its place in the whole image: in the second Adam7 pass, x =
        // 1 lands in column 4 + 1 x 8 = 12.
        const size_t to =
            (size_t{p.y + y * p.dy} * img.width + p.x + x * p.dx) * static_cast<size_t>(channels);
        for (int c = 0; c < channels; ++c)
          img.samples[to + static_cast<size_t>(c)] = samples[size_t{x} * channels + c];
      }
      up = row;
    }
  }
  *image = img;
  return true;
}
