// Files on Windows, through the wide calls and their handles: reads and
// writes at offsets (ReadFile and WriteFile with an OVERLAPPED offset),
// temporary files made with CREATE_NEW, MoveFileExW for the one step that
// replaces a file, and LockFileEx for writers in place.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <vector>

#include "system/files.h"
#include "system/win32.h"

namespace {

// The system's folder for temporary files, with its separator.
Result temporaryFolder(std::string *folder) {
  char temp[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof temp, temp);
  if (n == 0 || n > MAX_PATH) return Result::failed("cannot create", ENOENT, Result::About::Output);
  *folder = temp;
  return Result::done();
}

// A new file in `folder` under a name that no other run picks (the
// process and a count of its own), open to write and read back as `file`.
// One deleted on close is gone whatever ends the process; any other may be
// deleted while it is open, so that Ctrl+C can remove it, and `name` is set
// to it.
Result createNew(const std::string &folder, bool deleteOnClose, bool binary, FILE **file, std::string *name) {
  static std::atomic<unsigned> madeNamed{0};
  static std::atomic<unsigned> madeNameless{0};
  std::atomic<unsigned> &made = deleteOnClose ? madeNameless : madeNamed;
  const DWORD flags =
      deleteOnClose ? FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE : FILE_ATTRIBUTE_NORMAL;
  DWORD error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tail[64];
    snprintf(tail, sizeof tail, deleteOnClose ? ".qeltool-%x-h%x" : ".qeltool-%x-%x",
             static_cast<unsigned>(GetCurrentProcessId()), made++);
    const std::string candidate = folder + tail;
    const HANDLE handle = CreateFileW(systemPath(candidate).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      break;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), binary ? _O_BINARY : _O_TEXT);
    *file = fd < 0 ? nullptr : _fdopen(fd, binary ? "w+b" : "w+");
    if (!*file) {
      const int e = errno;
      if (fd >= 0) {
        _close(fd);
      } else {
        CloseHandle(handle);
      }
      if (!deleteOnClose) DeleteFileW(systemPath(candidate).c_str());
      return Result::failed("cannot create", e, Result::About::Output);
    }
    if (!deleteOnClose) *name = candidate;
    return Result::done();
  }
  return Result::failed("cannot create", errnoOf(error), Result::About::Output);
}

// ReadFile or WriteFile (`move`) of all of `count` bytes at `offset`. At an
// offset they move the file pointer of a handle opened for plain reads and
// writes, so the pointer is put back after them.
template <typename Move, typename Bytes>
Result moveAt(FILE *file, Bytes *p, size_t count, uint64_t offset, bool writing, Move move) {
  const HANDLE handle = handleOf(file);
  LARGE_INTEGER zero{};
  LARGE_INTEGER was{};
  auto failed = [writing](int error) {
    return writing ? Result::writeFailed(error) : Result::readFailed(error);
  };
  if (handle == INVALID_HANDLE_VALUE || !SetFilePointerEx(handle, zero, &was, FILE_CURRENT))
    return failed(EBADF);
  Result moved;
  while (moved.ok() && count > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD ask = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    DWORD done = 0;
    const BOOL worked = move(handle, p, ask, &done, &at);
    // A file that shrank since its size was taken reads short.
    if (!worked || done == 0) moved = failed(worked ? EIO : errnoOf(GetLastError()));
    p += done;
    count -= done;
    offset += done;
  }
  if (!SetFilePointerEx(handle, was, nullptr, FILE_BEGIN) && moved.ok())
    moved = failed(errnoOf(GetLastError()));
  return moved;
}

// Copies what `from` holds, from its start and in binary whatever its own
// mode, through `to`, whose mode applies to what it writes.
Result copyStream(FILE *from, FILE *to) {
  if (fflush(from) != 0 || !seekTo(from, 0).ok()) return Result::writeFailed(errno);
  const int mode = _setmode(_fileno(from), _O_BINARY);
  std::vector<char> bytes(size_t{64} << 10);
  char *const buf = bytes.data();
  Result copied;
  for (size_t n; copied.ok() && (n = fread(buf, 1, bytes.size(), from)) > 0;) {
    if (fwrite(buf, 1, n, to) != n) copied = Result::writeFailed(errno);
  }
  if (copied.ok() && ferror(from) != 0) copied = Result::writeFailed(errno);
  if (mode != -1) _setmode(_fileno(from), mode);
  return copied;
}

}  // namespace

FILE *standardOutput(bool binary) {
  fflush(stdout);
  _setmode(_fileno(stdout), binary ? _O_BINARY : _O_TEXT);
  return stdout;
}

FILE *standardInput() {
  _setmode(_fileno(stdin), _O_BINARY);
  return stdin;
}

Result openToRead(const std::string &path, FILE **file) {
  *file = openPath(path, L"rb");
  return *file ? Result::done() : Result::failed("cannot open", errno, Result::About::Input);
}

Result removeFile(const std::string &path) {
  return DeleteFileW(systemPath(path).c_str()) != 0 ? Result::done()
                                                    : Result::writeFailed(errnoOf(GetLastError()));
}

Result makeFolder(const std::string &path) {
  if (CreateDirectoryW(systemPath(path).c_str(), nullptr)) return Result::done();
  const DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
  if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Result::done();
  }
  return Result::failed("cannot make the folder", error == ERROR_ALREADY_EXISTS ? ENOTDIR : errnoOf(error),
                        Result::About::Output);
}

Result listFolder(const std::string &path, std::vector<std::string> *names) {
  names->clear();
  std::string pattern = path;
  if (pattern.empty() || (pattern.back() != '/' && pattern.back() != '\\' && pattern.back() != ':')) pattern += '\\';
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(systemPath(pattern + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return Result::done();
    return Result::failed("cannot list", errnoOf(error), Result::About::Input);
  }
  do {
    const std::string name = narrowPath(found.cFileName, wcslen(found.cFileName));
    if (name != "." && name != "..") names->push_back(name);
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? Result::done() : Result::failed("cannot list", errnoOf(error), Result::About::Input);
}

bool regularFile(FILE *file, uint64_t *size, uint64_t *position) {
  struct _stat64 st {};
  const int fd = _fileno(file);
  if (fd < 0 || _fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return false;
  const int64_t at = _ftelli64(file);
  if (at < 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
  *position = static_cast<uint64_t>(at);
  return true;
}

Result readAt(FILE *file, void *dst, size_t count, uint64_t offset) {
  return moveAt(
      file, static_cast<char *>(dst), count, offset, false,
      [](HANDLE h, char *p, DWORD n, DWORD *done, OVERLAPPED *at) { return ReadFile(h, p, n, done, at); });
}

Result writeAt(FILE *file, const void *data, size_t count, uint64_t offset) {
  return moveAt(file, static_cast<const char *>(data), count, offset, true,
                [](HANDLE h, const char *p, DWORD n, DWORD *done, OVERLAPPED *at) {
                  return WriteFile(h, p, n, done, at);
                });
}

Result seekForward(FILE *file, uint64_t count) {
  return _fseeki64(file, static_cast<int64_t>(count), SEEK_CUR) == 0 ? Result::done()
                                                                     : Result::readFailed(errno);
}

Result seekTo(FILE *file, uint64_t offset) {
  return _fseeki64(file, static_cast<int64_t>(offset), SEEK_SET) == 0 ? Result::done()
                                                                      : Result::readFailed(errno);
}

// Text-mode streams turn each line end into CRLF, so that what the stream
// writes is not what the buffer holds: output goes through the stream.
bool canWriteThrough(FILE *) { return false; }

Result writeThrough(FILE *out, const void *data, size_t count) {
  return fwrite(data, 1, count, out) == count ? Result::done() : Result::writeFailed(errno);
}

int64_t positionOf(FILE *out) { return _ftelli64(out); }

Result createTemporary(const std::string *folder, bool binary, FILE **file, std::string *name) {
  std::string base;
  if (folder) {
    base = *folder;
  } else {
    const Result found = temporaryFolder(&base);
    if (!found.ok()) return found;
  }
  return createNew(base, false, binary, file, name);
}

// A file deleted once its handle is closed, whatever ends the process.
Result createNamelessTemporary(FILE **file) {
  std::string folder;
  const Result found = temporaryFolder(&folder);
  if (!found.ok()) return found;
  return createNew(folder, true, true, file, nullptr);
}

// Windows makes no file without a name: the temporary file is named, as
// createTemporary() makes it.
Result createUnnamed(const std::string *, bool, FILE **) {
  return Result::failed("cannot create", ENOSYS, Result::About::Output);
}

Result placeTemporary(FILE *, const std::string &, const std::string &) { return Result::writeFailed(ENOSYS); }

// While another process replaces or reads `to`, Windows refuses the
// replace with access denied or a sharing violation for as long as it
// holds the file open, which is a moment (another conversion into the same
// output, a virus scanner, an indexer). So a refusal of that kind is tried
// again for up to about two seconds before it counts. A read-only `to`
// stays refused and is not waited for.
Result replaceFile(const char *from, const char *to) {
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  DWORD pause = 1, waited = 0;
  for (;;) {
    if (MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(), flags)) return Result::done();
    const DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || waited >= 2000) {
      return Result::writeFailed(errnoOf(error));
    }
    const DWORD attributes = attributesOf(to);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
      return Result::writeFailed(errnoOf(error));
    }
    Sleep(pause);
    waited += pause;
    if (pause < 64) pause *= 2;
  }
}

// Windows files carry no permission bits beyond read-only, which a new
// file does not have.
void readCreationMask() {}
void takePermissions(FILE *, const std::string &) {}

Result openStraight(const std::string &path, PathKind, bool binary, FILE **file) {
  *file = openPath(path, binary ? L"wb" : L"w");
  return *file ? Result::done() : Result::failed("cannot open", errno, Result::About::Output);
}

// The temporary file holds the bytes as they go to the file: they are
// written in place as they are, through the handle, at their offsets.
Result openInPlace(const std::string &path, FILE **file) {
  *file = openPath(path, L"r+b");
  if (!*file) return Result::writeFailed(errno);
  // Writers of the same file in place follow one another: the lock on
  // all of it waits for the one before to let go.
  OVERLAPPED all{};
  if (!LockFileEx(handleOf(*file), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &all)) {
    const DWORD error = GetLastError();
    if (error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) {
      fclose(*file);
      *file = nullptr;
      return Result::writeFailed(errnoOf(error));
    }
  }
  return Result::done();
}

// Windows sets room aside only by making a file that long; the bytes past
// the old end are written first instead.
Result reserveSpace(FILE *, uint64_t) { return Result::done(); }

Result setFileSize(FILE *file, uint64_t size) {
  if (fflush(file) != 0) return Result::writeFailed(errno);
  const int error = _chsize_s(_fileno(file), static_cast<__int64>(size));
  return error == 0 ? Result::done() : Result::writeFailed(error);
}

Result copyOnto(FILE *from, FILE *to) { return copyStream(from, to); }
