// The bitmap as it is read: a C stream, or bytes in memory, read forward,
// with a count of the bytes delivered and the state, and the little-endian
// field readers over it. A regular file, and bytes in memory, can also be
// read at offsets, past the stream.
#ifndef MKQEL_BMP_INPUT_H
#define MKQEL_BMP_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/error.h"

// The end-of-file and error flags can change only on a read that returns
// EOF, and stay set once set, so the state is tested on such reads alone:
// failed() always equals ferror(file) || feof(file).
class Input {
 public:
  explicit Input(FILE *file);
  // The `size` bytes at `data`, which must outlive the input: read as a
  // regular file of that size is.
  Input(const unsigned char *data, size_t size);

  // The next byte (0 to 255), or -1 (EOF) when none can be read.
  int byte();
  // Reads up to `count` bytes into `dst`, as that many byte() calls would,
  // stopping at the first that fails; returns how many were read.
  size_t read(unsigned char *dst, size_t count);
  // Passes over `count` bytes, stopping where the input ends.
  void skip(uint64_t count);

  bool failed() const { return failed_; }
  // The errno of a read that failed, 0 when the input only ended.
  int error() const { return error_; }
  uint64_t consumed() const { return consumed_; }

  // For a regular file (or bytes in memory), sets `bytes` to what it holds
  // from where reading began, and returns true.
  bool size(uint64_t *bytes) const {
    if (regular_) *bytes = size_ - base_;
    return regular_;
  }
  // True when the input is a regular file holding at least `bytes` bytes
  // from where reading began: those can then be read at any offset.
  bool holds(uint64_t bytes) const { return regular_ && size_ - base_ >= bytes; }
  // Reads `count` bytes at `offset` from where reading began, past the
  // stream and without moving it; only within what holds() has confirmed.
  bool readAt(uint64_t offset, void *dst, size_t count, Error *err) const;
  // Moves the stream to `offset` from where reading began, ahead of where
  // it is and within what holds() has confirmed, as reading up to there
  // would have left it.
  void passTo(uint64_t offset);

 private:
  void noteEnd();

  FILE *file_ = nullptr;
  const unsigned char *data_ = nullptr;  // or the input in memory
  uint64_t consumed_ = 0;
  bool failed_ = false;
  int error_ = 0;
  bool regular_ = false;
  uint64_t size_ = 0;  // of the regular file
  uint64_t base_ = 0;  // the stream's position in it when reading began
};

// Field readers: little-endian, 2 or 4 bytes. A byte that cannot be read
// counts as -1 in the sum; rdInt32 wraps at 32 bits.
int rdInt16(Input &in);
int rdInt32(Input &in);

#endif
