// How the library and the platform layer report a failure, beside a
// conversion's Outcome: the function returns false and fills an Error.
#ifndef MKQEL_ERROR_H
#define MKQEL_ERROR_H

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

struct Error {
  // The errno of the system call that failed; 0 when the data is at fault.
  int code = 0;
  // Where the data is at fault, in a text: the line, counted from 1.
  size_t line = 0;
  // What is wrong with the data.
  std::string what;

  // For a person: what is wrong, or the system's own words for `code`.
  std::string reason() const { return code != 0 ? std::strerror(code) : what; }
};

// Sets `err` to the system's error `code` (or EIO, when a call failed
// without saying why) and returns false, for `return systemError(...)`.
inline bool systemError(int code, Error *err) {
  if (err != nullptr) err->code = code != 0 ? code : EIO;
  return false;
}

// Thrown where `bytes` bytes of memory cannot be had, by the allocations
// that know how many they asked for; the commands tell it to the user.
struct MemoryShortage : std::bad_alloc {
  explicit MemoryShortage(size_t asked) : bytes(asked) {}
  const char *what() const noexcept override { return "out of memory"; }
  size_t bytes;
};

#endif
