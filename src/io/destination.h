// The destination: where a job's bytes go. A C stream (a file, a pipe, a
// device, standard output), memory, or a file by name, opened when the job
// knows what it writes and put in place when the job is done: a job that
// fails leaves no part of its output there. Writers append; a writer that
// places parts of a file (a bitmap's rows, bottom first) writes at
// offsets where the destination allows it.
#ifndef MKQEL_IO_DESTINATION_H
#define MKQEL_IO_DESTINATION_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "common/result.h"

class ByteSource;
class Output;

class Destination {
 public:
  virtual ~Destination() = default;

  // Called by a job once it knows its input can be read, with the kind of
  // bytes it writes: text (each line end as the system writes one) or
  // binary. A destination made open is open already.
  virtual Result open(bool /*binary*/) { return Result::done(); }
  // Whether writing here would write over the file `in` reads.
  virtual bool isSourceOf(const ByteSource & /*in*/) const { return false; }
  // Up to `count` of the first bytes of what is there before anything is
  // written (a regular file by name); how many there are.
  virtual size_t heldFirst(unsigned char * /*first*/, size_t /*count*/) const { return 0; }
  // Called by a job that worked: what was written goes in place.
  virtual Result commit() { return Result::done(); }

  // Appends `size` bytes.
  virtual Result write(const void *data, size_t size) = 0;
  // Appends a large block past any buffer, where that writes the same
  // bytes faster (a file descriptor with no text mode); else as write().
  virtual bool takesBlocks() const { return false; }
  virtual Result writeBlock(const void *data, size_t size) { return write(data, size); }
  // Where the next byte appended goes, or -1 where that is not known.
  virtual int64_t position() const = 0;
  // Whether bytes can be written, and read back, at offsets; and that.
  virtual bool placeable() const = 0;
  virtual Result writeAt(uint64_t offset, const void *data, size_t size) = 0;
  virtual Result readAt(uint64_t offset, void *dst, size_t size) = 0;
};

// An open C stream, which stays open; a regular file is placeable.
class StreamDestination : public Destination {
 public:
  explicit StreamDestination(FILE *out = nullptr) { attach(out); }
  Result write(const void *data, size_t size) override;
  bool takesBlocks() const override;
  Result writeBlock(const void *data, size_t size) override;
  int64_t position() const override;
  bool placeable() const override { return regular_; }
  Result writeAt(uint64_t offset, const void *data, size_t size) override;
  Result readAt(uint64_t offset, void *dst, size_t size) override;
  FILE *stream() const { return out_; }

 protected:
  void attach(FILE *out);

 private:
  FILE *out_ = nullptr;
  bool regular_ = false;
};

// Bytes in memory: what a job writes, once it is done. What a job that
// failed wrote is not there.
class MemoryDestination : public Destination {
 public:
  Result open(bool binary) override;
  Result commit() override;
  Result write(const void *data, size_t size) override;
  int64_t position() const override { return static_cast<int64_t>(pending_.size()); }
  bool placeable() const override { return true; }
  Result writeAt(uint64_t offset, const void *data, size_t size) override;
  Result readAt(uint64_t offset, void *dst, size_t size) override;
  // What the last job that was done wrote.
  const std::string &bytes() const { return bytes_; }
  // What has been written since, done or not.
  const std::string &pending() const { return pending_; }

 private:
  std::string pending_;
  std::string bytes_;
};

// The file at `path` ("-": standard output), by the output rule
// (system/output.h).
class FileDestination : public StreamDestination {
 public:
  explicit FileDestination(std::string path);
  ~FileDestination() override;
  Result open(bool binary) override;
  bool isSourceOf(const ByteSource &in) const override;
  size_t heldFirst(unsigned char *first, size_t count) const override;
  Result commit() override;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  std::unique_ptr<Output> output_;
};

#endif
