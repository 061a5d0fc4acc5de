// The messages that name a limit, formatted from it.
#include "common/limits.h"

#include <cinttypes>

#include "common/text.h"

std::string pixelBytesRefusal(uint64_t width, uint64_t height, uint64_t bytes) {
  return formatted("%" PRIu64 " x %" PRIu64 " pixels take %" PRIu64 " bytes; fewer than 2^%u are read", width,
                   height, bytes, kPixelBytesPower);
}

std::string pixelCountRefusal(uint64_t width, uint64_t height, uint64_t limit) {
  return formatted("%" PRIu64 " x %" PRIu64 " pixels are %" PRIu64 ", more than the limit of %" PRIu64, width,
                   height, width * height, limit);
}

std::string nameTooLong() { return "is longer than " + std::to_string(kIconNameMost) + " characters"; }
