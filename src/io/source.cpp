// The byte source: opening it, reading it forward and at offsets, and
// reading a pipe whole.
#include "io/source.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "system/system.h"

ByteSource::ByteSource(const unsigned char *data, size_t size)
    : inMemory_(true), data_(data), regular_(true), size_(size) {}

ByteSource::ByteSource(FILE *file) : file_(file) { start(); }

ByteSource::ByteSource(std::string path) : path_(std::move(path)) {}

ByteSource::~ByteSource() {
  if (owned_ && file_ != nullptr && file_ != stdin) fclose(file_);
}

void ByteSource::start() {
  failed_ = ferror(file_) != 0 || feof(file_) != 0;
  regular_ = regularFile(file_, &size_, &base_) && size_ >= base_;
}

Result ByteSource::open() {
  if (file_ != nullptr || inMemory_ || path_.empty()) return Result::done();
  if (path_ == "-") {
    file_ = standardInput();
  } else {
    const Result opened = openToRead(path_, &file_);
    if (!opened.ok()) return opened;
  }
  owned_ = true;
  // Forward reads of a large file (a PNG's, an icon source's) come in
  // large pieces.
  constexpr size_t kStreamBuffer = size_t{256} << 10;
  if (file_ != stdin) {
    streamBuffer_.reset(new char[kStreamBuffer]);
    setvbuf(file_, streamBuffer_.get(), _IOFBF, kStreamBuffer);
  }
  start();
  return Result::done();
}

ByteSource::Held::~Held() { std::free(data); }

// realloc moves a large block by remapping its pages where the system can:
// the input is not held twice while its room grows.
void ByteSource::Held::resize(size_t bytes) {
  void *grown = std::realloc(data, bytes > 0 ? bytes : 1);
  if (grown == nullptr) throw MemoryShortage(bytes);
  data = static_cast<unsigned char *>(grown);
  size = bytes;
}

Result ByteSource::buffer(int stop, const Screen &screen, const Extent &extent) {
  if (regular_) return Result::done();
  constexpr size_t kRead = kPiece;
  size_t used = 0;
  bool ended = false;
  // Reads into the room from `used` up to `limit` bytes in all, stopping
  // at the input's end or after the byte `stop`.
  auto fill = [&](size_t limit) {
    while (!ended && used < limit) {
      const size_t got = fread(held_.data + used, 1, limit - used, file_);
      if (got == 0) {
        ended = true;
        break;
      }
      if (stop >= 0) {
        const void *at = std::memchr(held_.data + used, stop, got);
        if (at != nullptr) {
          used = static_cast<size_t>(static_cast<const unsigned char *>(at) - held_.data) + 1;
          ended = true;
          break;
        }
      }
      used += got;
    }
  };
  held_.resize(kFirstBytes);
  fill(kFirstBytes);
  if (ferror(file_) != 0) return Result::readFailed(errno);
  if (screen) {
    const Result screened = screen(held_.data, used);
    if (!screened.ok()) return screened;
  }
  while (!ended) {
    uint64_t most = UINT64_MAX;
    if (extent) most = extent(held_.data, used);
    if (most <= used) break;
    // The room grows by half of what it holds, and by one read at least;
    // with an extent, a piece is read at a time, up to it.
    const size_t grow = used / 2 > kRead ? used / 2 : kRead;
    if (held_.size < used + kRead) held_.resize(used + grow);
    size_t limit = extent ? used + kRead : held_.size;
    if (limit > most) limit = static_cast<size_t>(most);
    fill(limit);
  }
  if (ferror(file_) != 0) return Result::readFailed(errno);
  held_.resize(used);
  inMemory_ = true;
  data_ = held_.data;
  size_ = used;
  base_ = 0;
  regular_ = true;
  consumed_ = 0;
  failed_ = false;
  return Result::done();
}

Result ByteSource::restart() {
  consumed_ = 0;
  failed_ = false;
  error_ = 0;
  if (inMemory_) return Result::done();
  if (!regular_) return Result::readFailed(ESPIPE);
  clearerr(file_);
  return seekTo(file_, base_);
}

Result ByteSource::readAt(uint64_t offset, void *dst, size_t count) const {
  if (inMemory_) {
    if (offset > size_ || size_ - offset < count) return Result::readFailed(EIO);
    if (count > 0) std::memcpy(dst, data_ + offset, count);
    return Result::done();
  }
  return ::readAt(file_, dst, count, base_ + offset);
}

size_t ByteSource::first(unsigned char *dst, size_t count) const {
  uint64_t bytes = 0;
  if (!size(&bytes)) return 0;
  const size_t n = bytes < count ? static_cast<size_t>(bytes) : count;
  return readAt(0, dst, n).ok() ? n : 0;
}

void ByteSource::passTo(uint64_t offset) {
  if (offset <= consumed_) return;
  if (inMemory_ || seekForward(file_, offset - consumed_).ok()) consumed_ = offset;
}

void ByteSource::noteEnd() {
  if (ferror(file_)) {
    if (!failed_) error_ = errno;
    failed_ = true;
  } else if (feof(file_)) {
    failed_ = true;
  }
}

int ByteSource::byte() {
  if (inMemory_) {
    if (consumed_ < size_) return data_[consumed_++];
    failed_ = true;
    return EOF;
  }
  const int c = readByte(file_);
  if (c == EOF) {
    noteEnd();
  } else {
    ++consumed_;
  }
  return c;
}

size_t ByteSource::read(unsigned char *dst, size_t count) {
  if (inMemory_) {
    const size_t got = static_cast<size_t>(size_ - consumed_ < count ? size_ - consumed_ : count);
    if (got > 0) std::memcpy(dst, data_ + consumed_, got);
    consumed_ += got;
    if (got < count) failed_ = true;
    return got;
  }
  const size_t got = fread(dst, 1, count, file_);
  consumed_ += got;
  if (got < count) noteEnd();
  return got;
}

// Bytes passed over are read through: what is skipped is short (the rest
// of a longer info header, or a pipe's gap before its pixel data), and a
// regular file's rows are read where they lie.
void ByteSource::skip(uint64_t count) {
  if (inMemory_) {
    const uint64_t left = size_ - consumed_;
    consumed_ += count < left ? count : left;
    if (count > left) failed_ = true;  // as reading through to the end would
    return;
  }
  for (; count > 0; --count) {
    if (byte() == EOF) return;
  }
}
