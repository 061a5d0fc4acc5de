// The way back: an icon source file read into its parts, and the
// uncompressed BMP file that converts to the same text.
#ifndef MKQEL_ICON_H
#define MKQEL_ICON_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Bytes that are not cleared when the vector grows: they are all written
// over, and a large icon's pixels are read faster without the clearing.
template <typename T>
struct Uncleared : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = Uncleared<U>;
  };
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

// An icon as its source file gives it.
struct Icon {
  bool indexed = false;
  std::string name;  // the identifiers' prefix
  int32_t width = 0;
  int32_t height = 0;
  // Indexed form: the first value, the palette count less one as written
  // (the count wraps at 32 bits), and the palette as red, green, blue.
  int32_t highest = 0;
  PixelBytes palette;
  // One value per pixel (palette indices), or three (red, green, blue),
  // top row first.
  PixelBytes pixels;
};

struct ReadError {
  size_t line = 0;  // counted from 1
  std::string what;
};

// Reads the text of an icon source file: the text the conversion writes,
// with any line ends, any white space between its tokens and C comments.
// Sizes are checked against the text's length before anything is
// allocated for them. Returns false with `error` set when the text is not
// such an icon, or is the text of a failed conversion (a value outside 0
// to 255).
// Values in the shape the conversion writes them are read by the fastest
// form this processor runs, or by the portable one, its twin.
enum class ValueReader { Fastest, Portable };
bool readIcon(const char *text, size_t size, Icon &icon, ReadError &error,
              ValueReader reader = ValueReader::Fastest);
// The same for a regular file of `size` bytes, read a window at a time.
// A read that fails sets `readError` to its errno, and the result is false.
bool readIcon(FILE *in, uint64_t size, Icon &icon, ReadError &error, int *readError,
              ValueReader reader = ValueReader::Fastest);

// The bitmap that converts to the icon's text: a 40-byte info header,
// rows bottom row first; the indexed form at the fewest of 1, 4 or 8 bits
// that hold its largest pixel index, with its palette as given, and the
// direct-colour form at 24 bits.
std::vector<unsigned char> bitmapOf(const Icon &icon);
// The same bitmap, written to `out`; false when a write failed.
bool writeBitmap(FILE *out, const Icon &icon);

#endif
