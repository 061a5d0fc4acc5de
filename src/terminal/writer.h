// The terminal writer: an image drawn with characters, two pixels to a
// cell. In colour, each cell is "▀" (the upper half block) with the upper
// pixel as its foreground and the lower one as its background, in 24-bit
// colour or the 256-colour cube; without colour, a shade in plain
// characters. An image wider or taller than the terminal is scaled down by
// a whole factor, each drawn pixel the mean of a square of the image's,
// or, where the reader can pass over rows, of a run of pixels across one of
// its rows. Each line goes to the destination once drawn: what the writer
// keeps is two drawn rows, whatever the image's size. A caption follows:
// the name, the size, the form, and the scale.
#ifndef MKQEL_TERMINAL_WRITER_H
#define MKQEL_TERMINAL_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "io/destination.h"

enum class Colours { TrueColour, Cube, Plain };

struct TerminalOptions {
  std::string name;  // for the caption
  Colours colours = Colours::TrueColour;
  unsigned columns = 80;  // the terminal's width, in cells
  unsigned rows = 0;      // the lines the drawing may take; 0: as many as it needs
  std::string note;       // said at the caption's end, where not empty
};

// The factor an image `width` x `height` pixels is drawn at, to fit
// `columns` cells across and `rows` lines down (two pixels to a line; 0:
// any number of lines): image pixels to a drawn pixel, each way.
uint64_t showScale(uint64_t width, uint64_t height, unsigned columns, unsigned rows);

class TerminalWriter : public ImageWriter {
 public:
  TerminalWriter(Destination &out, const TerminalOptions &options);
  TerminalWriter(const TerminalWriter &) = delete;
  TerminalWriter &operator=(const TerminalWriter &) = delete;

  // A drawn row is the mean of the image's across it, and one of its rows
  // down it: a reader that can passes over the others.
  Needs needs(const ImageInfo &info) override;
  void begin(const ImageInfo &info) override;
  void values(const Run &run) override;
  void end() override;
  Result finish() override { return written_; }

 private:
  void addPixel(unsigned red, unsigned green, unsigned blue);
  void nextRow();
  void drawLine();
  void cell(const uint64_t *upper, const uint64_t *lower);

  Destination &out_;
  TerminalOptions options_;
  ImageInfo info_;
  uint64_t factor_ = 1;  // image pixels to a drawn pixel, each way
  uint64_t drawnWidth_ = 0;
  uint64_t x_ = 0, y_ = 0;  // the next pixel's place in the image
  uint64_t acrossCell_ = 0, downCell_ = 0;  // its place in its drawn pixel
  bool lower_ = false;                      // in the lower drawn row of the pair
  uint64_t *sum_ = nullptr;                 // the sums its drawn pixel gathers
  unsigned component_ = 0;  // direct colour: the next value's place in a pixel
  unsigned pending_[3] = {0, 0, 0};
  unsigned colours_[256][3] = {};  // indexed: red, green, blue of each index
  // Sums of red, green, blue and their count, for each drawn pixel of the
  // pair of drawn rows being gathered: the upper row, then the lower.
  std::vector<uint64_t> sums_;
  // The line being drawn, written out once whole.
  std::string line_;
  Result written_;
};

#endif
