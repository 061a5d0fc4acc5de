// A library that a test preloads into the command under test on Linux:
// every write at an offset of a megabyte or more takes longer, by the
// milliseconds MKQEL_SLOW_WRITE_MS gives (50 where it gives none), so that
// a copy of a large text in place lasts long enough to be sent a signal
// half way, and longer than any bound of time a handler could set itself.
#include <dlfcn.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {

void slowly(size_t count) {
  if (count < (size_t{1} << 20)) return;
  const char *given = std::getenv("MKQEL_SLOW_WRITE_MS");
  const long ms = given != nullptr ? std::atol(given) : 50;
  const timespec wait = {ms / 1000, (ms % 1000) * 1000 * 1000};
  nanosleep(&wait, nullptr);
}

template <typename Offset>
using Write = ssize_t (*)(int, const void *, size_t, Offset);

template <typename Offset>
ssize_t slowWrite(const char *name, int fd, const void *data, size_t count, Offset offset) {
  const auto real = reinterpret_cast<Write<Offset>>(dlsym(RTLD_NEXT, name));
  slowly(count);
  return real(fd, data, count, offset);
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void *data, size_t count, off_t offset) {
  return slowWrite("pwrite", fd, data, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void *data, size_t count, off64_t offset) {
  return slowWrite("pwrite64", fd, data, count, offset);
}
