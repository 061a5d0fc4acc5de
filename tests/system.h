// What differs between the systems the tests run on: streams over memory,
// scratch folders, devices, threads, and text line ends. Windows has no
// stream over memory, so there each one is a temporary file that is
// removed when it is closed.
#ifndef MKQEL_TESTS_SYSTEM_H
#define MKQEL_TESTS_SYSTEM_H

#include <cstddef>
#include <cstdio>
#include <string>

// A stream that reads the `size` bytes at `data`, which must outlive it.
// Throws std::runtime_error when it cannot be made.
FILE *openBytes(const void *data, size_t size);

// A new temporary file, open for reading and writing in binary, removed
// when it is closed; null when it cannot be made.
FILE *temporaryFile();

// A stream that keeps what is written to it.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture &) = delete;
  Capture &operator=(const Capture &) = delete;
  FILE *stream() const { return file_; }
  // Closes the stream and gives all that was written to it.
  std::string finish();

 private:
  FILE *file_ = nullptr;
  char *text_ = nullptr;
  size_t size_ = 0;
};

// A new, empty folder in the system's temporary folder, its name starting
// with `prefix`. Throws std::runtime_error when it cannot be made.
std::string makeScratchFolder(const std::string &prefix);

// The device that reads as empty and takes any write.
extern const char *const kNullDevice;
// A device that refuses every write for want of space, or "" where the
// system has none.
std::string fullDevice();

// Runs `work(arg)` on a new thread with a stack of `bytes`, or of the
// system's smallest where that is larger (128 KiB on some ARM systems);
// false when no such thread could be started.
bool runOnSmallStack(void (*work)(void *), void *arg, size_t bytes);

// `text` with its line ends as a text stream writes them here: CRLF on
// Windows, LF elsewhere.
std::string nativeText(const std::string &text);

#endif
