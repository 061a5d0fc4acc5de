// The filling of a table of a library's calls, on every system: the
// library opened, each call taken, and what went wrong first, in words.
#include "system/library.h"

LibraryLoading::LibraryLoading(const char *library, const char *file, const char *package, std::string *failure)
    : library_(library), failure_(failure) {
  std::string why;
  handle_ = openLibrary(file, &why);
  if (handle_ == nullptr) {
    *failure_ = std::string("cannot load ") + library + " (" + why + "): install it" +
                (*package != '\0' ? std::string(" (Debian: ") + package + ")" : std::string());
  }
}

void *LibraryLoading::find(const char *symbol, bool needed) {
  void *address = librarySymbol(handle_, symbol);
  if (address == nullptr && needed && failure_->empty()) {
    *failure_ = std::string("cannot load ") + library_ + ": it has no " + symbol + "()";
  }
  return address;
}
