// The icon source writer: an image written as C text through an output
// stream, in one of two forms.
//
//   //qel8                          or  //qel24
//   #define NAME_height H               #define NAME_height H
//   #define NAME_width W                #define NAME_width W
//   unsigned char NAME_bits[] = {       unsigned char NAME[] = {
//   <palette count - 1>,                r,g,b,r,g,b,...0};
//   r,g,b,r,g,b,...// begin bitmap
//   index,index,...0};
//
// The indexed form (a palette) gives the palette count less one, the
// palette as red, green, blue, 7 entries to a line (a line ends once 20
// values are passed), the marker, and one palette index per pixel; the
// direct-colour form gives red, green, blue per pixel. Pixel values go 20
// to a line, top row first, rows running on without a break; the closing
// "0};" follows the last value. The stream is in text mode, and the icon
// name is used as given. A constant icon's array is "const unsigned char",
// and its text is otherwise the same.
#ifndef MKQEL_QEL_WRITER_H
#define MKQEL_QEL_WRITER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/buffer.h"
#include "image/image.h"
#include "io/destination.h"
#include "kernels/kernels.h"

// Writes pixel values as "value,", 20 to a line, counting across calls, in
// the fastest line format for values up to `maxValue`, into a buffer sized
// for the `values` expected. A large text goes to a destination that takes
// blocks a block at a time, at offsets that are multiples of the block.
class PixelWriter {
 public:
  PixelWriter(Destination &out, uint64_t values, unsigned maxValue, const Kernels &kernels);
  ~PixelWriter();
  PixelWriter(const PixelWriter &) = delete;
  PixelWriter &operator=(const PixelWriter &) = delete;

  void put(const unsigned char *values, size_t count);
  // Whether the next value falls where putPacked can take pixels of
  // `bits` (1 or 4) straight from their bytes.
  bool takesPacked(int bits) const { return onLine_ % (bits == 1 ? 4 : 2) == 0; }
  // Writes `pixels` pixels of 1 or 4 bits as a row stores them, from the
  // first pixel of `stored`; only where takesPacked(bits).
  void putPacked(int bits, const unsigned char *stored, size_t pixels);
  // Writes what the buffer holds; then what came of every write.
  Result finish();

 private:
  void flush();
  // Makes room for a line and what a format may write past it.
  char *room();
  // Counts `run` values just written, up to `end`, on the current line,
  // and ends the line once it is full.
  void putPart(char *end, size_t run);

  Destination &out_;
  char *(*lines_)(const unsigned char *, size_t, char *);
  char *(*nibbleLines_)(const unsigned char *, size_t, char *);
  std::unique_ptr<char[]> heap_;
  char *buf_;
  size_t capacity_;
  size_t size_ = 0;
  int onLine_ = 0;
  bool through_ = false;  // writing blocks
  int64_t offset_ = 0;    // where the buffer's text begins in the file
  Result written_;
  // Used when the large buffer cannot be had: room for one line.
  char small_[128];
};

// An image sink that writes the icon source text: the head (and palette)
// at begin, the closing line at end. The icon name is used as given; a
// `constant` array is const.
class QelWriter : public ImageWriter {
 public:
  QelWriter(Destination &out, std::string name, const Kernels &kernels = ::kernels(), bool constant = false);

  Needs needs(const ImageInfo &) override;
  void begin(const ImageInfo &info) override;
  void values(const Run &run) override;
  void end() override;
  // Writes the pixel text still in the buffer, as after a reader stopped
  // on the way; then what came of the writing: the first write that
  // failed, if one did.
  Result finish() override;

 private:
  void put(const std::string &text);

  Destination &out_;
  std::string name_;
  const Kernels &kernels_;
  bool constant_;
  std::optional<PixelWriter> pixels_;
  Result written_;
};

// The bytes of the array an icon source of `info` declares, as a program
// carries it: the indexed form's highest index, three for each palette
// entry, one for each pixel and the closing 0; the direct form's three for
// each pixel and the closing 0.
uint64_t arrayBytes(const ImageInfo &info);

#endif
