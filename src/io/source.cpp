// Opening a command's input, and reading one that is no regular file.
#include "io/source.h"

#include <cerrno>
#include <cstring>

#include "system/system.h"

Source::~Source() {
  if (file_ != nullptr && file_ != stdin) fclose(file_);
}

bool Source::open(const std::string &path, Error *err) {
  file_ = path == "-" ? standardInput() : openToRead(path);
  if (!file_) return systemError(errno, err);
  uint64_t size = 0, position = 0;
  regular_ = regularFile(file_, &size, &position);
  return true;
}

bool Source::readWhole(int stop, Error *err) {
  if (regular_) return true;
  // Large reads, into room that doubles as the input arrives.
  constexpr size_t kRead = size_t{64} << 10;
  size_t used = 0;
  for (;;) {
    if (bytes_.size() - used < kRead) bytes_.resize(used + kRead + used);
    const size_t got = fread(bytes_.data() + used, 1, bytes_.size() - used, file_);
    if (got == 0) break;
    if (stop >= 0) {
      const void *at = std::memchr(bytes_.data() + used, stop, got);
      if (at != nullptr) {
        used = static_cast<size_t>(static_cast<const unsigned char *>(at) - bytes_.data()) + 1;
        bytes_.resize(used);
        return true;
      }
    }
    used += got;
  }
  bytes_.resize(used);
  return ferror(file_) == 0 || systemError(errno, err);
}
