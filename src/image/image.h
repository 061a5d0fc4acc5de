// The decoded image: the seam between the readers (bitmap, icon source)
// and the writers (icon source text, bitmap). A reader gives an image to
// an ImageSink: first what it is, then its pixel values in the order the
// icon source lists them (top row first, each row left to right) in runs
// that may end anywhere in a row, then the end. A reader that fails on
// the way stops giving, and the sink sees no end. An image can also be
// held whole (Image), as the icon source reader gives it.
#ifndef MKQEL_IMAGE_H
#define MKQEL_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"

enum class Form {
  Indexed,  // a palette, and one palette index for each pixel
  Direct,   // red, green and blue for each pixel
};

// One palette entry. A bitmap that ends inside its palette gives -1 for
// each component the file did not hold.
struct PaletteEntry {
  int red, green, blue;
};

inline bool operator==(const PaletteEntry &a, const PaletteEntry &b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// A colour of 8 bits a component, as a user gives one.
struct Rgb {
  unsigned char red = 0, green = 0, blue = 0;
};

// The colour of "RRGGBB" or "#RRGGBB" (hexadecimal, in either case);
// false for anything else.
bool parseColour(const std::string &text, Rgb *colour);

struct ImageInfo {
  Form form = Form::Indexed;
  int32_t width = 0;
  int32_t height = 0;
  // Indexed form: the palette count as the source gives it, and the
  // entries it holds. A bitmap's count may be above 256, or negative with
  // no entries at all.
  int32_t paletteCount = 0;
  std::vector<PaletteEntry> palette;
  // No pixel value is above this (1, 15 or 255 for bitmaps of 1, 4 and 8
  // bits): a writer may choose a faster form for small values.
  unsigned maxValue = 255;

  size_t valuesPerPixel() const { return form == Form::Direct ? 3 : 1; }
  uint64_t rowValues() const {
    return uint64_t{static_cast<uint32_t>(width)} * valuesPerPixel();
  }
  uint64_t values() const { return rowValues() * static_cast<uint32_t>(height); }
};

class ImageSink {
 public:
  virtual ~ImageSink() = default;
  virtual void begin(const ImageInfo &info) = 0;
  // `count` pixel values: palette indices, or red, green, blue for each
  // pixel (a pixel's three values may fall in two runs).
  virtual void values(const unsigned char *values, size_t count) = 0;
  // `pixels` palette indices of `bits` (1, 2 or 4) bits each, packed as a
  // bitmap row stores them: the first in the high bits of the first byte.
  // By default unpacked and given to values().
  virtual void packed(int bits, const unsigned char *stored, size_t pixels);
  // Every pixel has been given.
  virtual void end() = 0;
  // Whether the sink takes this image, asked before its pixels: a reader
  // gives one it does not take no pixels, and stops reading, with nothing
  // wrong. Every image, by default.
  virtual bool accepts(const ImageInfo &) { return true; }
  // The rows the sink needs when it needs not all: every n-th, from the
  // first. A reader that can pass over rows (a bitmap read where its rows
  // lie) gives only those and tells skipRows() of the others between them;
  // any other gives every row. 1, all rows, by default.
  virtual uint64_t rowStep() const { return 1; }
  virtual void skipRows(uint64_t) {}
};

// Lets the system back a large buffer, not yet touched, with large pages:
// far fewer page faults to fill it.
void adviseLargeBuffer(void *p, size_t bytes);

// Bytes that are not cleared when the vector grows: they are all written
// over, and a large image's pixels are read faster without the clearing.
// Memory that cannot be had is a MemoryShortage, with its size.
template <typename T>
struct Uncleared : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = Uncleared<U>;
  };
  T *allocate(size_t n) {
    try {
      T *p = std::allocator<T>::allocate(n);
      adviseLargeBuffer(p, n * sizeof(T));
      return p;
    } catch (const std::bad_alloc &) {
      throw MemoryShortage(n * sizeof(T));
    }
  }
  template <typename U>
  void construct(U *p) noexcept {
    ::new (static_cast<void *>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U *p, Args &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
  }
};
using PixelBytes = std::vector<unsigned char, Uncleared<unsigned char>>;

// A whole image: what it is, and every pixel value, top row first.
struct Image {
  ImageInfo info;
  PixelBytes pixels;
};

// Gives `image` to `sink`, whole: begin, its values, end.
void giveImage(const Image &image, ImageSink &sink);

// Unpacks `pixels` values of `bits` (1, 2 or 4) bits, packed from the high
// bits of `stored`'s first byte, one byte each.
void unpackBits(int bits, const unsigned char *stored, size_t pixels, unsigned char *values);

#endif
