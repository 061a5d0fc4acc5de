// Shared libraries opened on first use. A room that reads its format
// through a library keeps a table of the calls it makes into it (say
// gif/library.h), filled the first time a file of that kind is read, so
// that a run that reads none loads none of those libraries; where the
// build links them (MKQEL_LINKED_LIBRARIES: the WebAssembly module, which
// has no dynamic loader), the same table holds the calls themselves.
#ifndef MKQEL_SYSTEM_LIBRARY_H
#define MKQEL_SYSTEM_LIBRARY_H

#include <string>

// The library `file` (its soname, "libgif.so.7"), opened for the rest of
// the process with its symbols bound at once; nullptr where it cannot
// be, with the system's reason in `*why`.
void *openLibrary(const char *file, std::string *why);
// The address of `symbol` in a library openLibrary() gave, or nullptr.
void *librarySymbol(void *library, const char *symbol);

// The filling of one table: the library opened, then each call taken from
// it. What went wrong first is its `failure`, in the words a reading
// refuses a file with: "cannot load giflib (libgif.so.7: cannot open
// shared object file: No such file or directory): install it (Debian:
// libgif7)", or "cannot load giflib: it has no DGifOpen()".
class LibraryLoading {
 public:
  // `library` names it in messages, `file` is what is opened, `package`
  // what installs it on Debian ("" where the build did not find one).
  LibraryLoading(const char *library, const char *file, const char *package, std::string *failure);
  bool opened() const { return handle_ != nullptr; }
  // Sets `*call` to the library's `symbol`, of the type the header gives.
  template <typename Pointer>
  void take(Pointer *call, const char *symbol) {
    *call = reinterpret_cast<Pointer>(find(symbol, true));
  }
  // The same for a call the room does without where the library lacks it.
  template <typename Pointer>
  void takeAny(Pointer *call, const char *symbol) {
    *call = reinterpret_cast<Pointer>(find(symbol, false));
  }

 private:
  void *find(const char *symbol, bool needed);
  const char *library_;
  std::string *failure_;
  void *handle_ = nullptr;
};

// A table's pointer to the library's call `name`, declared by the
// library's header: null until the table is filled, or, in a build that
// links the library, the call itself.
#ifdef MKQEL_LINKED_LIBRARIES
#define MKQEL_LIBRARY_POINTER(name) decltype(&::name) name = &::name;
#else
#define MKQEL_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
#endif

// Defines `const TABLE &FUNCTION()`: the table of CALLS (a list macro
// that gives each call to the macro it is given) of `library`, from its
// file `file` (a string), filled on the first call, at most once however
// many threads make it. A table whose `failure` is not empty holds no
// call a reading may make.
#define MKQEL_LIBRARY_TAKE(name) loading.take(&table.name, #name);
#ifdef MKQEL_LINKED_LIBRARIES
#define MKQEL_LIBRARY_LOADER(TABLE, FUNCTION, CALLS, library, file, package) \
  const TABLE &FUNCTION() {                                                   \
    static const TABLE linked;                                                \
    return linked;                                                            \
  }
#else
#define MKQEL_LIBRARY_LOADER(TABLE, FUNCTION, CALLS, library, file, package) \
  const TABLE &FUNCTION() {                                                   \
    static const TABLE loaded = [] {                                          \
      TABLE table;                                                            \
      LibraryLoading loading(library, file, package, &table.failure);         \
      if (loading.opened()) {                                                 \
        CALLS(MKQEL_LIBRARY_TAKE)                                             \
      }                                                                       \
      return table;                                                           \
    }();                                                                      \
    return loaded;                                                            \
  }
#endif

#endif
