// Colour reduction: red, green, blue pixels to the indexed form (a palette
// of 1 to 256 colours and one index a pixel), on plain buffers. It needs
// nothing but the standard library.
//
// The method:
//  1. An image with at most N distinct colours keeps them all: its palette
//     is its colours in the order they first appear, reading the rows top
//     first and each row left to right, and no pixel changes.
//  2. Otherwise the histogram: each distinct colour and its pixel count, in
//     a hash table sized by the image (never one of the whole colour space,
//     at most 8 MiB). An image with more distinct colours than it holds is
//     counted again at 7, then 6 bits a component.
//  3. The first palette from cutting boxes: all colours start in one box;
//     the box whose best cut lowers the summed squared error the most is
//     cut in two, across one component at the value that lowers it the
//     most, until there are N boxes. Each box's mean is an entry.
//  4. k-means on the histogram: each colour goes to its nearest entry and
//     each entry moves to the mean of its colours (weighted by count), for
//     a few passes or until no colour moves.
//  5. Each pixel to its nearest entry. Undithered, each entry then moves
//     once more to the exact mean of its own pixels (which only lowers the
//     error). Entries no pixel uses are dropped, equal ones merged, and the
//     palette is put in the order the pixels first use it, as in 1.
//
// The distance between two colours is the sum of the squares of the
// differences of red, green and blue; a tie goes to the lowest index.
//
// Dithering is Floyd-Steinberg error diffusion on a serpentine scan (rows
// left to right and right to left in turn), 7/16 of a pixel's error to the
// next pixel in the row and 3/16, 5/16 and 1/16 to the three below. A
// pixel's colour plus the error carried to it is clamped to 0..255 and
// given its nearest entry; the error is what is left. An error more than
// twice as long as the distance from its entry to the nearest other entry
// (an edge, or a colour beyond what the palette reaches) is carried at
// half, so that an edge does not bleed into the flat area past it. All in
// integers: errors are carried in 32nds, and nothing is lost to rounding
// until the carried error is added to a pixel.
//
// A key colour (a transparency key, --key) is kept apart: its pixels take
// its entry, are counted in no histogram and take no part in dithering
// (they take no error and carry none on), no other pixel takes an entry of
// its colour, and a reduced palette has no other entry of it: an entry
// that comes out as the key is moved beside it (its blue's lowest bit
// flipped, as the compositing stage moves a pixel).
//
// Every step is integer arithmetic, every table is walked in an order the
// pixels alone decide, and every sort breaks ties, so each platform gives
// the same bytes for the same image.
#ifndef MKQEL_REDUCE_REDUCE_H
#define MKQEL_REDUCE_REDUCE_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct Colour {
  unsigned char red, green, blue;
};

inline bool operator==(const Colour &a, const Colour &b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
inline bool operator!=(const Colour &a, const Colour &b) { return !(a == b); }

// The number of distinct colours among `pixels` pixels of red, green, blue
// bytes, stopping once `most` + 1 are found (and then returning most + 1).
// Takes at most about 2 MiB, however many colours there are.
size_t countColours(const unsigned char *rgb, size_t pixels, size_t most);

// The key colour, and its entry in a palette given (a reduction puts it
// at entry 0).
struct KeyEntry {
  Colour colour;
  unsigned index = 0;
};

// The colour an entry of exactly the key's is moved to.
inline Colour besideKey(const Colour &key) {
  return Colour{key.red, key.green, static_cast<unsigned char>(key.blue ^ 1)};
}

struct Reduction {
  std::vector<Colour> palette;         // 1 to `colours` entries (none for no pixels)
  std::vector<unsigned char> indices;  // one a pixel, each below palette.size()
  bool exact = false;                  // the image's own colours: no pixel changed
};

// The exact palette of an image of `width` x `height` pixels of red, green,
// blue bytes (rows top first) when it has at most `colours` (1 to 256)
// distinct colours, else a reduced one, dithered when asked. Throws
// std::invalid_argument for a count outside 1..256, and std::length_error
// for an image too large for this machine's sizes.
// With `key`, the key is entry 0, one of the `colours` (then 2 to 256).
Reduction reduceColours(const unsigned char *rgb, uint32_t width, uint32_t height, unsigned colours,
                        bool dither, const KeyEntry *key = nullptr);

// Each pixel's index in `palette` (1 to 256 entries, kept as given,
// duplicates included): its nearest entry, or dithered. Throws
// std::invalid_argument for an empty palette or one of more than 256.
// With `key`, its pixels take its entry (key->index, of the key's colour),
// and every other pixel the nearest entry of another colour (of which the
// palette must hold one, else std::invalid_argument).
std::vector<unsigned char> mapToPalette(const unsigned char *rgb, uint32_t width, uint32_t height,
                                        const std::vector<Colour> &palette, bool dither,
                                        const KeyEntry *key = nullptr);

// The same two for an image in the indexed form: one index a pixel into
// `colours` (at most 256; an index past them is black). The result is the
// one for the image with each pixel's colour spelt out as red, green and
// blue, without the memory that would take.
Reduction reduceIndexed(const unsigned char *indices, const std::vector<Colour> &colours, uint32_t width,
                        uint32_t height, unsigned count, bool dither, const KeyEntry *key = nullptr);
std::vector<unsigned char> mapIndexedToPalette(const unsigned char *indices,
                                               const std::vector<Colour> &colours, uint32_t width,
                                               uint32_t height, const std::vector<Colour> &palette,
                                               bool dither, const KeyEntry *key = nullptr);

#endif
