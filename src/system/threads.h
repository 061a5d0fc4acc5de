// Threads, and memory as the system gives it: how many threads run at
// once, work run on several, and large pages for large buffers.
#ifndef MKQEL_SYSTEM_THREADS_H
#define MKQEL_SYSTEM_THREADS_H

#include <cstddef>
#include <functional>

// How many threads this machine runs at once.
unsigned processorCount();
// Runs `work` on `count` threads at once and waits for them all (a count
// of one or none: on the calling thread, as a plain call). The
// signals that end the process come to the calling thread alone, while it
// waits.
void runOnThreads(unsigned count, const std::function<void()> &work);

// Asks that the memory at `p`, not yet touched, be backed by large pages
// where the system offers them.
void adviseLargePages(void *p, size_t bytes);

#endif
