// Buffers for pixels and other large runs of bytes: not cleared when they
// grow, since they are all written over (a large image is read faster
// without the clearing), backed by large pages where the system has them,
// and a MemoryShortage, with its size, where the memory cannot be had.
#ifndef MKQEL_COMMON_BUFFER_H
#define MKQEL_COMMON_BUFFER_H

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "common/result.h"

// Lets the system back a large buffer, not yet touched, with large pages:
// far fewer page faults to fill it.
void adviseLargeBuffer(void *p, size_t bytes);

template <typename T>
struct Uncleared : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = Uncleared<U>;
  };
  T *allocate(size_t n) {
    try {
      T *p = std::allocator<T>::allocate(n);
      adviseLargeBuffer(p, n * sizeof(T));
      return p;
    } catch (const std::bad_alloc &) {
      throw MemoryShortage(n * sizeof(T));
    }
  }
  template <typename U>
  void construct(U *p) noexcept {
    ::new (static_cast<void *>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U *p, Args &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
  }
};

using Buffer = std::vector<unsigned char, Uncleared<unsigned char>>;

#endif
