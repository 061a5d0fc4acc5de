// The events that end a process on Windows (a console's Ctrl+C,
// Ctrl+Break or closing), and the table of temporary files they remove
// first, under the system's own lock.
#include <windows.h>

#include <cerrno>

#include "system/signals.h"
#include "system/win32.h"

namespace {

// The temporary files that a console's control event removes, as the
// system takes their names: a fixed table. The event comes on a thread of
// its own, in no signal's context, so a lock guards the table, and the
// same lock is held while a file is made and marked. The lock is the
// system's own, which a thread may take again while it holds it; not
// std::recursive_mutex, which a MinGW-w64 of Win32 threads lacks. Made on
// first use: a run that makes no temporary file never sets it up.
constexpr int kMarks = 256;
struct Marks {
  CRITICAL_SECTION section;
  std::wstring paths[kMarks];
  bool marked[kMarks] = {};
  Marks() { InitializeCriticalSection(&section); }
  void lock() { EnterCriticalSection(&section); }
  void unlock() { LeaveCriticalSection(&section); }
};
Marks &marks() {
  static Marks table;
  return table;
}
struct Held {
  Held() { marks().lock(); }
  ~Held() { marks().unlock(); }
  Held(const Held &) = delete;
  Held &operator=(const Held &) = delete;
};

// A console's Ctrl+C, Ctrl+Break or closing ends the process: the
// temporary files go first. Each was opened to be deleted while open. The
// lock stays held: no other file is made before the process ends.
BOOL WINAPI removeOnControl(DWORD) {
  Marks &table = marks();
  table.lock();
  for (int i = 0; i < kMarks; ++i) {
    if (table.marked[i]) DeleteFileW(table.paths[i].c_str());
  }
  return FALSE;  // the process ends as it would have
}

}  // namespace

void watchEndingSignals() {
  static const bool installed = SetConsoleCtrlHandler(removeOnControl, TRUE) != 0;
  (void)installed;
}

Result removeOnInterrupt(const std::string &path, int *mark) {
  watchEndingSignals();
  const std::wstring wide = systemPath(path);
  const Held hold;
  Marks &table = marks();
  for (int i = 0; i < kMarks; ++i) {
    if (table.marked[i]) continue;
    table.paths[i] = wide;
    table.marked[i] = true;
    *mark = i;
    return Result::done();
  }
  return Result::writeFailed(ENFILE);
}

void keepOnInterrupt(int mark) {
  if (mark < 0 || mark >= kMarks) return;
  const Held hold;
  marks().marked[mark] = false;
}

void holdSignals(bool hold) {
  if (hold) {
    marks().lock();
  } else {
    marks().unlock();
  }
}

// The handler takes the lock that a copy holds: it waits for the copy.
void holdSignalsUntilWhole(bool hold) { holdSignals(hold); }
