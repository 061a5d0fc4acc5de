// The destinations: a C stream, memory, and a file by the output rule.
#include "io/destination.h"

#include <cerrno>
#include <cstring>
#include <exception>

#include "io/source.h"
#include "system/output.h"
#include "system/system.h"

// Carries a job's bytes to a C stream, to memory or to a named file. The named file reuses the
// stream's writing: opening attaches the output's stream and committing detaches it, so writes
// belong between the two. Memory gathers bytes in a pending string that replaces the finished one
// only on commit. Attaching also settles whether the stream is a regular file, which decides if
// offsets may be used.
void StreamDestination::attach(FILE *out) {
  out_ = out;
  uint64_t size = 0, position = 0;
  regular_ = out != nullptr && regularFile(out, &size, &position);
}

Result StreamDestination::write(const void *data, size_t size) {
  if (size == 0 || fwrite(data, 1, size, out_) == size) return Result::done();
  return Result::writeFailed(errno);
}

bool StreamDestination::takesBlocks() const { return canWriteThrough(out_); }

Result StreamDestination::writeBlock(const void *data, size_t size) {
  // The stream's own buffer goes first; a block goes past it.
  if (fflush(out_) != 0) return Result::writeFailed(errno);
  return writeThrough(out_, data, size);
}

int64_t StreamDestination::position() const { return static_cast<int64_t>(positionOf(out_)); }

Result StreamDestination::writeAt(uint64_t offset, const void *data, size_t size) {
  // Appended bytes still in the stream's buffer must reach the file first, or a later flush could
  // put them over what is placed here.
  if (fflush(out_) != 0) return Result::writeFailed(errno);
  return ::writeAt(out_, data, size, offset);
}

Result StreamDestination::readAt(uint64_t offset, void *dst, size_t size) {
  // Flushed so that the read sees bytes appended just before it.
  if (fflush(out_) != 0) return Result::readFailed(errno, Result::About::Output);
  Result read = ::readAt(out_, dst, size, offset);
  read.about = Result::About::Output;
  return read;
}

Result MemoryDestination::open(bool) {
  pending_.clear();
  return Result::done();
}

Result MemoryDestination::commit() {
  bytes_ = std::move(pending_);
  // A moved-from string's contents are unspecified, so it is emptied for the next job.
  pending_.clear();
  return Result::done();
}

// A string holds fewer bytes than a 32-bit address space (WebAssembly's),
// and its room may not be had: either is memory that cannot be had, said
// so and not thrown, since a writer may write from where nothing may be
// thrown.
Result MemoryDestination::write(const void *data, size_t size) {
  const uint64_t wanted = uint64_t{pending_.size()} + size;
  if (size > pending_.max_size() - pending_.size()) return Result::outOfMemory(wanted, Result::About::Output);
  try {
    pending_.append(static_cast<const char *>(data), size);
  } catch (const std::exception &) {
    return Result::outOfMemory(wanted, Result::About::Output);
  }
  return Result::done();
}

Result MemoryDestination::writeAt(uint64_t offset, const void *data, size_t size) {
  if (offset + size > pending_.max_size()) return Result::outOfMemory(offset + size, Result::About::Output);
  try {
    if (offset + size > pending_.size()) pending_.resize(static_cast<size_t>(offset + size));
  } catch (const std::exception &) {
    return Result::outOfMemory(offset + size, Result::About::Output);
  }
  if (size > 0) std::memcpy(&pending_[static_cast<size_t>(offset)], data, size);
  return Result::done();
}

Result MemoryDestination::readAt(uint64_t offset, void *dst, size_t size) {
  // The offset is tested first, so the subtraction cannot wrap below zero.
  if (offset > pending_.size() || pending_.size() - offset < size) {
    return Result::readFailed(EIO, Result::About::Output);
  }
  std::memcpy(dst, pending_.data() + offset, size);
  return Result::done();
}

FileDestination::FileDestination(std::string path) : path_(std::move(path)) {}

FileDestination::~FileDestination() = default;

Result FileDestination::open(bool binary) {
  output_.reset(new Output);
  const Result opened = output_->open(path_, binary);
  if (opened.ok()) attach(output_->stream());
  return opened;
}

bool FileDestination::isSourceOf(const ByteSource &in) const {
  if (in.stream() == nullptr) return false;
  if (path_ == "-") return sameFile(in.stream(), stdout);
  std::string target;
  // If the links cannot be followed, the path is compared as given.
  return isOpenFile(in.stream(), followLinks(path_, &target).ok() ? target.c_str() : path_.c_str());
}

size_t FileDestination::heldFirst(unsigned char *first, size_t count) const {
  // Only a regular file: reading a pipe or a device would take its bytes.
  // Links are followed by the output rule's own steps: one that rule
  // refuses leads nowhere here, and the output then says why.
  Result why;
  std::string path;
  if (path_ == "-" || !followLinks(path_, &path).ok() || kindOf(path, &why) != PathKind::Regular) return 0;
  FILE *file = nullptr;
  if (!openToRead(path, &file).ok()) return 0;
  const size_t n = fread(first, 1, count, file);
  fclose(file);
  return n;
}

Result FileDestination::commit() {
  // The result is taken before the output is destroyed; with nothing opened, committing succeeds.
  const Result committed = output_ ? output_->commit() : Result::done();
  output_.reset();
  attach(nullptr);
  return committed;
}
