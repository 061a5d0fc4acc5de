// The byte source: where a job's bytes come from. Bytes in memory, a
// regular file, or anything else a stream reads (a pipe, a terminal, a
// device), all read forward with a count and the state a C stream keeps;
// memory and regular files can also be read at offsets. A source given by
// name is opened by the job that reads it ("-" is standard input).
//
// The end-of-file and error flags can change only on a read that returns
// EOF, and stay set once set, so the state is noted on such reads alone:
// failed() always equals ferror() || feof() of the stream under it.
#ifndef MKQEL_IO_SOURCE_H
#define MKQEL_IO_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "common/buffer.h"
#include "common/result.h"

class ByteSource {
 public:
  // The `size` bytes at `data`, which must outlive the source: read as a
  // regular file of that size is.
  ByteSource(const unsigned char *data, size_t size);
  // The open stream `file`, from where it stands; it stays open.
  explicit ByteSource(FILE *file);
  // The file at `path` ("-": standard input), opened by open().
  explicit ByteSource(std::string path);
  ~ByteSource();
  ByteSource(const ByteSource &) = delete;
  ByteSource &operator=(const ByteSource &) = delete;

  // Opens a source given by name, for reading in binary; any other is open.
  Result open();
  // The path of a source given by name ("" for any other).
  const std::string &path() const { return path_; }
  // The stream under the source, once open; null for bytes in memory.
  FILE *stream() const { return file_; }

  // Makes a source that can only be read forward readable at offsets, by
  // reading it whole into memory first, up to the first byte `stop` (0 to
  // 255; -1: to its end). The first bytes come first (up to kFirstBytes,
  // or all there are): a refusal that `screen` makes of them ends the
  // reading there. The room grows by half of what it holds at most, so
  // that it is never much larger than the input. Memory that cannot be had
  // is a MemoryShortage.
  static constexpr size_t kFirstBytes = size_t{64} << 10;
  // With `extent`, the reading stops too where it says: after each read,
  // it is given what is held so far, and says how many bytes of the
  // input to hold at most (UINT64_MAX: no bound yet); past the first
  // bytes, the input is then read a piece at a time (kPiece), so that no
  // read goes far past where the input's format ends.
  using Screen = std::function<Result(const unsigned char *first, size_t count)>;
  using Extent = std::function<uint64_t(const unsigned char *held, size_t count)>;
  static constexpr size_t kPiece = size_t{64} << 10;
  Result buffer(int stop = -1, const Screen &screen = nullptr, const Extent &extent = nullptr);
  // Goes back to where reading began, for another reading: memory and
  // regular files only.
  Result restart();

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

  // For memory or a regular file, sets `bytes` to what it holds from where
  // reading began, and returns true.
  bool size(uint64_t *bytes) const {
    if (regular_) *bytes = size_ - base_;
    return regular_;
  }
  // True when the source can be read at offsets and holds at least `bytes`
  // bytes from where reading began.
  bool holds(uint64_t bytes) const { return regular_ && size_ - base_ >= bytes; }
  // Reads `count` bytes at `offset` from where reading began, past the
  // stream and without moving it; only within what holds() has confirmed.
  Result readAt(uint64_t offset, void *dst, size_t count) const;
  // Up to `count` of the first bytes, from where reading began, without
  // moving; how many there are (0 where they cannot be read at offsets).
  size_t first(unsigned char *dst, size_t count) const;
  // Moves the stream to `offset` from where reading began, ahead of where
  // it is and within what holds() has confirmed, as reading up to there
  // would have left it.
  void passTo(uint64_t offset);
  // Whether the bytes are in memory, and where they start.
  bool inMemory() const { return inMemory_; }
  const unsigned char *memory() const { return data_; }

 private:
  void start();
  void noteEnd();

  std::string path_;
  bool owned_ = false;  // a stream this source opened, closed with it
  FILE *file_ = nullptr;
  bool inMemory_ = false;
  const unsigned char *data_ = nullptr;  // the bytes in memory
  struct Held {
    unsigned char *data = nullptr;
    size_t size = 0;
    ~Held();
    void resize(size_t bytes);            // keeps what it holds; a MemoryShortage where it cannot
  } held_;                                // a forward source read whole
  std::unique_ptr<char[]> streamBuffer_;  // for the stream this source opened
  uint64_t consumed_ = 0;
  bool failed_ = false;
  int error_ = 0;
  bool regular_ = false;
  uint64_t size_ = 0;  // of the regular file, or the memory
  uint64_t base_ = 0;  // the stream's position in it when reading began
};

#endif
