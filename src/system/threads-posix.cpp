// Threads on POSIX systems, started with the ending signals held back so
// that they come to the thread that waits; and large pages through
// madvise.
#include <pthread.h>
#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "system/files.h"
#include "system/signals-posix.h"
#include "system/threads.h"

unsigned processorCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

void runOnThreads(unsigned count, const std::function<void()> &work) {
  // One is this thread: none is started for it.
  if (count <= 1) return work();
  // What every thread's new files take from the umask is read here, once,
  // before any of them starts.
  readCreationMask();
  // The threads start with the ending signals held back, and keep them so:
  // the signals come to this thread, which only waits, holding no lock a
  // thread that makes a file may need.
  const sigset_t set = endingSignals();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &set, &before);
  std::vector<std::thread> threads;
  try {
    for (unsigned i = 0; i < count; ++i) threads.emplace_back(work);
  } catch (const std::system_error &) {
    // As many as could be had; with none, the work is done here.
  } catch (const std::bad_alloc &) {
    // The same, where memory for one more thread is short.
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (threads.empty()) work();
  for (std::thread &t : threads) t.join();
}

void adviseLargePages(void *p, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  // The whole large pages within the buffer.
  constexpr uintptr_t kPage = uintptr_t{2} << 20;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kPage - 1);
  if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}
