// A command's input, as the user names it ("-" for standard input): a
// regular file, read where it lies, or anything else (a pipe, a device)
// read whole into memory first, so that what it takes grows with what
// arrives, not with what a header claims.
#ifndef MKQEL_SOURCE_H
#define MKQEL_SOURCE_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "common/error.h"
#include "image/image.h"

class Source {
 public:
  Source() = default;
  ~Source();
  Source(const Source &) = delete;
  Source &operator=(const Source &) = delete;

  // Opens `path` for reading in binary; false with the system's reason.
  bool open(const std::string &path, Error *err);
  // Reads an input that is no regular file whole into memory, stopping
  // after the first byte `stop` (0 to 255) where one comes, or at its end
  // (`stop` -1). Throws MemoryShortage when memory runs out.
  bool readWhole(int stop, Error *err);

  // A regular file, read in place; else the bytes read.
  bool regular() const { return regular_; }
  FILE *file() const { return file_; }
  const unsigned char *data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }

 private:
  FILE *file_ = nullptr;
  bool regular_ = false;
  PixelBytes bytes_;
};

#endif
