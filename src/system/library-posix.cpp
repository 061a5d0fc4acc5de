// Shared libraries opened on first use, on POSIX systems: dlopen().
#include <dlfcn.h>

#include "system/library.h"

void *openLibrary(const char *file, std::string *why) {
  void *library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char *error = dlerror();
    *why = error != nullptr ? error : file;
  }
  return library;
}

void *librarySymbol(void *library, const char *symbol) { return dlsym(library, symbol); }
