// Large buffers, advised to the system.
#include "common/buffer.h"

#include "system/system.h"

void adviseLargeBuffer(void *p, size_t bytes) {
  constexpr size_t kLarge = size_t{4} << 20;
  if (bytes >= kLarge) adviseLargePages(p, bytes);
}
