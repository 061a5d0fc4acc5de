// The signals that end a process on POSIX systems, and the table of
// temporary files they remove first, read in the handler with atomic steps
// alone.
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "system/signals-posix.h"
#include "system/signals.h"

namespace {

// The temporary files that a signal which ends the process removes: a
// fixed table that the handler reads without a lock, each place claimed
// by a thread for one path. A place is free, being written, set (the
// handler may remove its file) or being swept by the handler, which then
// owns it; every change is an atomic step, safe in a signal handler.
// Free is zero and both arrays are plain zeroed storage with nothing to
// construct: no page of the paths is touched until a file is marked, and
// the handler reads the states alone, one small array, to find them.
constexpr int kMarks = 256;
constexpr size_t kMarkPath = 4096;
enum MarkState : int { kFree, kWriting, kSet, kSweeping };
std::atomic<int> markStates[kMarks];
char markPaths[kMarks][kMarkPath];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");
// How many threads are between making a temporary file and marking it,
// with the signals held back in that thread; and whether a signal is
// ending the process. The handler waits for the first to come to 0, and
// a thread that begins to make a file once the second is set waits for
// the end.
std::atomic<int> creating{0};
std::atomic<int> dying{0};
// How many of those are writing a file in place, which the handler waits
// for with no bound: an OUT is never left half old, half new.
std::atomic<int> copying{0};
// What the calling thread let through before it held the signals back.
thread_local sigset_t heldFrom;
thread_local int holds = 0;

extern "C" void removeAndStop(int signal) {
  dying.store(1);
  // A thread that has just made its file marks it. The wait gives up the
  // processor a millisecond at a time (poll is safe in a handler), so the
  // thread runs even where threads take turns on one processor; five
  // seconds bound it, in case that thread never can.
  while (copying.load() > 0) poll(nullptr, 0, 1);
  for (int waits = 0; creating.load() > 0 && waits < 5000; ++waits) poll(nullptr, 0, 1);
  for (int i = 0; i < kMarks; ++i) {
    int expected = kSet;
    // unlink is safe in a signal handler.
    if (markStates[i].compare_exchange_strong(expected, kSweeping)) unlink(markPaths[i]);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

const int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGPIPE,   SIGQUIT,
                              SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};

bool installHandlers() {
  struct sigaction action {};
  action.sa_handler = removeAndStop;
  // No other ending signal stops the handler half way.
  action.sa_mask = endingSignals();
  for (const int signal : kEndingSignals) sigaction(signal, &action, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
  return true;
}

}  // namespace

sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

void watchEndingSignals() {
  static const bool installed = installHandlers();
  (void)installed;
}

void holdSignals(bool hold) {
  if (hold) {
    const sigset_t set = endingSignals();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &set, &before);
    if (holds++ == 0) heldFrom = before;
    creating.fetch_add(1);
    if (dying.load() != 0) {
      // A signal is ending the process: nothing more is made.
      creating.fetch_sub(1);
      for (;;) pause();
    }
    return;
  }
  creating.fetch_sub(1);
  if (--holds == 0) pthread_sigmask(SIG_SETMASK, &heldFrom, nullptr);
}

void holdSignalsUntilWhole(bool hold) {
  if (hold) {
    holdSignals(true);
    copying.fetch_add(1);
    if (dying.load() != 0) {
      // The handler may have looked before this copy was counted: it is
      // not begun.
      copying.fetch_sub(1);
      creating.fetch_sub(1);
      for (;;) pause();
    }
    return;
  }
  copying.fetch_sub(1);
  holdSignals(false);
}

Result removeOnInterrupt(const std::string &path, int *mark) {
  watchEndingSignals();
  if (std::strlen(path.c_str()) >= kMarkPath) return Result::writeFailed(ENAMETOOLONG);
  for (int i = 0; i < kMarks; ++i) {
    int expected = kFree;
    if (!markStates[i].compare_exchange_strong(expected, kWriting)) continue;
    std::strcpy(markPaths[i], path.c_str());
    markStates[i].store(kSet);
    *mark = i;
    return Result::done();
  }
  return Result::writeFailed(ENFILE);
}

void keepOnInterrupt(int mark) {
  if (mark < 0 || mark >= kMarks) return;
  // A place the handler is sweeping stays its own.
  int expected = kSet;
  markStates[mark].compare_exchange_strong(expected, kFree);
}
