// Threads on Windows, the system's own, which every MinGW-w64 has
// (std::thread needs its POSIX threads); Windows gives large pages to no
// plain allocation.
#include <windows.h>

#include <vector>

#include "system/threads.h"

namespace {

DWORD WINAPI runWork(LPVOID work) {
  (*static_cast<const std::function<void()> *>(work))();
  return 0;
}

}  // namespace

unsigned processorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

void runOnThreads(unsigned count, const std::function<void()> &work) {
  // One is this thread: none is started for it.
  if (count <= 1) return work();
  std::vector<HANDLE> threads;
  for (unsigned i = 0; i < count; ++i) {
    const HANDLE t = CreateThread(nullptr, 0, runWork, const_cast<std::function<void()> *>(&work), 0, nullptr);
    // As many as could be had; with none, the work is done here.
    if (t == nullptr) break;
    threads.push_back(t);
  }
  if (threads.empty()) work();
  for (const HANDLE t : threads) {
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
  }
}

void adviseLargePages(void *, size_t) {}
