// Builds GIF files in memory with giflib's own encoder, for the tests and
// the fuzz target's seeds, and works out what a viewer shows of a frame
// from giflib's whole-file reading, the tests' reference.
#ifndef MKQEL_TESTS_GIF_BUILDER_H
#define MKQEL_TESTS_GIF_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

using GifBytes = std::vector<uint8_t>;

// A frame: its place on the screen, its table (none: the global one),
// its pixels (indices, top row first), and its control extension.
struct GifFramePlan {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  std::vector<uint32_t> table;  // 0xRRGGBB, a power of 2 long
  std::vector<uint8_t> pixels;
  bool control = false;  // a graphic control extension before it
  int disposal = 0;
  int transparent = -1;
};

struct GifPlan {
  int width = 0, height = 0;
  bool gif89 = true;
  std::vector<uint32_t> global;  // none: no global table
  int background = 0;
  int loops = -1;  // a NETSCAPE2.0 loop count; -1: none
  std::vector<GifFramePlan> frames;
};

// A frame of `width` x `height` at (left, top) of indices `pixels`.
GifFramePlan gifFrame(int left, int top, int width, int height, std::vector<uint8_t> pixels);

// The file; "" where giflib refuses the plan.
std::string makeGif(const GifPlan &plan);

// What a viewer shows of frame `frame` of `file`, by giflib's DGifSlurp:
// the screen, 0xAARRGGBB a pixel (0 transparent), row by row. False, with
// `why`, where giflib cannot read the file or it has no such frame.
bool gifScreen(const std::string &file, int frame, std::vector<uint32_t> *screen, int *width, int *height,
               int *frames, std::string *why);

#endif
