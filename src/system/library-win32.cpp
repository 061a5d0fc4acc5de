// Shared libraries opened on first use, on Windows: LoadLibrary().
#include <windows.h>

#include "common/text.h"
#include "system/library.h"

void *openLibrary(const char *file, std::string *why) {
  HMODULE library = LoadLibraryA(file);
  // The reason carries only the error's number: a module not found gives "name.dll: Windows error
  // 126". On success `*why` stays untouched.
  if (library == nullptr) *why = formatted("%s: Windows error %lu", file, static_cast<unsigned long>(GetLastError()));
  return reinterpret_cast<void *>(library);
}

void *librarySymbol(void *library, const char *symbol) {
  // A function pointer needs reinterpret_cast to become void *; a missing symbol stays nullptr,
  // which LibraryLoading::find() tests for.
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), symbol));
}
