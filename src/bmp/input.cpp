// The bitmap's input stream, its count and state, and its field readers.
#include "bmp/input.h"

#include <cerrno>
#include <cstring>

#include "system/system.h"

Input::Input(FILE *file) : file_(file), failed_(ferror(file) != 0 || feof(file) != 0) {
  regular_ = regularFile(file, &size_, &base_) && size_ >= base_;
}

Input::Input(const unsigned char *data, size_t size) : data_(data), regular_(true), size_(size) {}

bool Input::readAt(uint64_t offset, void *dst, size_t count, Error *err) const {
  if (data_ != nullptr) {
    if (offset > size_ || size_ - offset < count) return systemError(EIO, err);
    std::memcpy(dst, data_ + offset, count);
    return true;
  }
  return ::readAt(file_, dst, count, base_ + offset, err);
}

void Input::passTo(uint64_t offset) {
  if (offset <= consumed_) return;
  if (data_ != nullptr || seekForward(file_, offset - consumed_)) consumed_ = offset;
}

void Input::noteEnd() {
  if (ferror(file_)) {
    if (!failed_) error_ = errno;
    failed_ = true;
  } else if (feof(file_)) {
    failed_ = true;
  }
}

int Input::byte() {
  if (data_ != nullptr) {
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

size_t Input::read(unsigned char *dst, size_t count) {
  if (data_ != nullptr) {
    const size_t got = static_cast<size_t>(size_ - consumed_ < count ? size_ - consumed_ : count);
    std::memcpy(dst, data_ + consumed_, got);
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
void Input::skip(uint64_t count) {
  if (data_ != nullptr) {
    const uint64_t left = size_ - consumed_;
    consumed_ += count < left ? count : left;
    if (count > left) failed_ = true;  // as reading through to the end would
    return;
  }
  for (; count > 0; --count) {
    if (byte() == EOF) return;
  }
}

int rdInt16(Input &in) {
  const int lo = in.byte();
  const int hi = in.byte();
  return lo + 256 * hi;
}

int rdInt32(Input &in) {
  uint32_t value = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // A missing byte adds -1 shifted into place, wrapping at 32 bits.
    value += static_cast<uint32_t>(in.byte()) << shift;
  }
  return static_cast<int32_t>(value);
}
