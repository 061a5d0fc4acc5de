// The messages that name a limit, formatted from it.
#include "common/limits.h"

#include <cinttypes>

#include "common/text.h"

// `bytes` is printed as the caller counted it, not worked out from the sides, since bytes per
// pixel vary.
std::string pixelBytesRefusal(uint64_t width, uint64_t height, uint64_t bytes) {
  return formatted("%" PRIu64 " x %" PRIu64 " pixels take %" PRIu64 " bytes; fewer than 2^%u are read", width,
                   height, bytes, kPixelBytesPower);
}

std::string pixelCountRefusal(uint64_t width, uint64_t height, uint64_t limit) {
  // The product is taken in 64 bits, so it is exact while each side fits in 32 bits.
  return formatted("%" PRIu64 " x %" PRIu64 " pixels are %" PRIu64 ", more than the limit of %" PRIu64, width,
                   height, width * height, limit);
}

Result tooManyPixels(uint64_t width, uint64_t height, uint64_t limit) {
  Result r = Result::refused(pixelCountRefusal(width, height, limit));
  // Set apart from the text, so a front can recognise this refusal without parsing the message.
  r.code = Result::Code::TooManyPixels;
  return r;
}

std::string frameCountRefusal(uint64_t frames) {
  if (frames == 1) return "has 1 frame; --frame takes only 0";
  // `frames` must be at least 1 here: 0 would wrap to 2^64 - 1 as the last frame.
  return formatted("has %" PRIu64 " frames; --frame takes 0 to %" PRIu64, frames, frames - 1);
}

std::string nameTooLong() { return "is longer than " + std::to_string(kIconNameMost) + " characters"; }
