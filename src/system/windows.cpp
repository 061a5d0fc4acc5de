// The system layer for Windows: every path through the wide calls (a long
// one with the \\?\ prefix), files by their handles, links and junctions
// followed as the system opens them, and a console's control events.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "system/system.h"

namespace {

// The temporary files that a console's control event removes, as the
// system takes their names: a fixed table. The event comes on a thread of
// its own, in no signal's context, so a lock guards the table, and the
// same lock is held while a file is made and marked.
constexpr int kMarks = 256;
std::wstring marks[kMarks];
bool marked[kMarks];
// The system's own lock, which a thread may take again while it holds it;
// not std::recursive_mutex, which a MinGW-w64 of Win32 threads lacks.
struct Marking {
  CRITICAL_SECTION section;
  Marking() { InitializeCriticalSection(&section); }
  void lock() { EnterCriticalSection(&section); }
  void unlock() { LeaveCriticalSection(&section); }
} marking;
struct Held {
  Held() { marking.lock(); }
  ~Held() { marking.unlock(); }
  Held(const Held &) = delete;
  Held &operator=(const Held &) = delete;
};

bool isSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

}  // namespace

std::string folderOf(const std::string &path) {
  size_t end = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (isSeparator(path[i])) end = i + 1;
  }
  return path.substr(0, end);
}

namespace {

// A path as the system's wide calls take it. One of MAX_PATH characters
// or more is made whole and given the \\?\ prefix, which lifts Windows'
// limit of MAX_PATH on every system that has the wide calls.
std::wstring systemPath(const std::string &path) {
  std::wstring wide;
  const int n = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (n > 0) {
    wide.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), &wide[0], n);
  }
  if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  const DWORD need = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (need == 0) return wide;
  std::wstring full(need, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), need, &full[0], nullptr);
  if (got == 0 || got >= need) return wide;
  full.resize(got);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// A wide path back in the code page that the narrow calls use.
std::string narrowPath(const wchar_t *path, size_t size) {
  std::string narrow;
  const int n = WideCharToMultiByte(CP_ACP, 0, path, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
  if (n > 0) {
    narrow.resize(static_cast<size_t>(n));
    WideCharToMultiByte(CP_ACP, 0, path, static_cast<int>(size), &narrow[0], n, nullptr, nullptr);
  }
  return narrow;
}

DWORD attributesOf(const std::string &path) { return GetFileAttributesW(systemPath(path).c_str()); }

FILE *openPath(const std::string &path, const wchar_t *mode) {
  return _wfopen(systemPath(path).c_str(), mode);
}

HANDLE handleOf(FILE *file) {
  const int fd = _fileno(file);
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// The errno closest to a Windows error.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE:
      return EPIPE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

// A console's Ctrl+C, Ctrl+Break or closing ends the process: the
// temporary files go first. Each was opened to be deleted while open. The
// lock stays held: no other file is made before the process ends.
BOOL WINAPI removeOnControl(DWORD) {
  marking.lock();
  for (int i = 0; i < kMarks; ++i) {
    if (marked[i]) DeleteFileW(marks[i].c_str());
  }
  return FALSE;  // the process ends as it would have
}

// Opens `path` for its attributes alone, through links; folders too.
HANDLE openToLookAt(const std::string &path) {
  return CreateFileW(systemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

int removeOnInterrupt(const char *path) {
  static const bool installed = SetConsoleCtrlHandler(removeOnControl, TRUE) != 0;
  (void)installed;
  if (path == nullptr) return -1;
  const std::wstring wide = systemPath(path);
  const Held hold;
  for (int i = 0; i < kMarks; ++i) {
    if (marked[i]) continue;
    marks[i] = wide;
    marked[i] = true;
    return i;
  }
  return -1;
}

void keepOnInterrupt(int mark) {
  if (mark < 0 || mark >= kMarks) return;
  const Held hold;
  marked[mark] = false;
}

void holdSignals(bool hold) {
  if (hold) {
    marking.lock();
  } else {
    marking.unlock();
  }
}

unsigned processorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

namespace {

DWORD WINAPI runWork(LPVOID work) {
  (*static_cast<const std::function<void()> *>(work))();
  return 0;
}

}  // namespace

void runOnThreads(unsigned count, const std::function<void()> &work) {
  // One is this thread: none is started for it. The threads are the
  // system's own, which every MinGW-w64 has (std::thread needs its POSIX
  // threads).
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

// A file is the same file, whatever the path or hard link, when the
// volume serial number and the file index are the same: the C runtime's
// stat has no inode to compare.
namespace {

bool sameHandles(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x{};
  BY_HANDLE_FILE_INFORMATION y{};
  return a != INVALID_HANDLE_VALUE && b != INVALID_HANDLE_VALUE && GetFileInformationByHandle(a, &x) &&
         GetFileInformationByHandle(b, &y) && GetFileType(a) == FILE_TYPE_DISK &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

}  // namespace

bool isOpenFile(FILE *in, const char *path) {
  const HANDLE other = openToLookAt(path);
  if (other == INVALID_HANDLE_VALUE) return false;
  const bool same = sameHandles(handleOf(in), other);
  CloseHandle(other);
  return same;
}

bool sameFile(FILE *a, FILE *b) { return sameHandles(handleOf(a), handleOf(b)); }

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

namespace {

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

}  // namespace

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

// Text-mode streams turn each line end into CRLF, so that what the stream
// writes is not what the buffer holds: output goes through the stream.
bool canWriteThrough(FILE *) { return false; }

Result writeThrough(FILE *out, const void *data, size_t count) {
  return fwrite(data, 1, count, out) == count ? Result::done() : Result::writeFailed(errno);
}

int64_t positionOf(FILE *out) { return _ftelli64(out); }

Result seekForward(FILE *file, uint64_t count) {
  return _fseeki64(file, static_cast<int64_t>(count), SEEK_CUR) == 0 ? Result::done()
                                                                     : Result::readFailed(errno);
}

Result seekTo(FILE *file, uint64_t offset) {
  return _fseeki64(file, static_cast<int64_t>(offset), SEEK_SET) == 0 ? Result::done()
                                                                      : Result::readFailed(errno);
}

PathKind kindOf(const std::string &path, Result *why) {
  const HANDLE handle = openToLookAt(path);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return PathKind::Missing;
    if (error == ERROR_PATH_NOT_FOUND) {
      // A file where a folder should be on the way, as POSIX tells it.
      std::string folder = folderOf(path);
      while (!folder.empty() && isSeparator(folder.back())) folder.pop_back();
      const DWORD up = folder.empty() ? INVALID_FILE_ATTRIBUTES : attributesOf(folder);
      const bool file = up != INVALID_FILE_ATTRIBUTES && !(up & FILE_ATTRIBUTE_DIRECTORY);
      *why = Result::failed("cannot create", file ? ENOTDIR : ENOENT, Result::About::Output);
      return file ? PathKind::NotADirectory : PathKind::Unknown;
    }
    *why = Result::failed("cannot create", errnoOf(error), Result::About::Output);
    return PathKind::Unknown;
  }
  const DWORD type = GetFileType(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool got = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (type == FILE_TYPE_CHAR) return PathKind::Device;
  if (type == FILE_TYPE_PIPE) return PathKind::Fifo;
  if (!got) return PathKind::Device;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Directory : PathKind::Regular;
}

// Links and junctions lead to the file the system opens for them: the
// system follows them, and refuses a chain longer than it follows. Windows
// has no sticky folders.
Result followLinks(const std::string &path, std::string *target) {
  *target = path;
  const DWORD attributes = attributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return Result::done();
  const HANDLE handle = openToLookAt(path);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_CANT_RESOLVE_FILENAME) return Result::failed("cannot create", ELOOP, Result::About::Output);
    return Result::done();
  }
  // The longest path Windows has, on the heap.
  std::wstring final(32768, L'\0');
  const DWORD n =
      GetFinalPathNameByHandleW(handle, &final[0], static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  if (n == 0 || n >= final.size()) return Result::done();
  std::string found = narrowPath(final.data(), n);
  if (found.rfind("\\\\?\\UNC\\", 0) == 0) {
    *target = "\\\\" + found.substr(8);
  } else if (found.rfind("\\\\?\\", 0) == 0 && found.size() < MAX_PATH + 4) {
    *target = found.substr(4);
  } else {
    *target = found;
  }
  return Result::done();
}

bool mayWrite(const std::string &path) {
  const DWORD attributes = attributesOf(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  const HANDLE handle =
      CreateFileW(systemPath(path).c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_ACCESS_DENIED;
  CloseHandle(handle);
  return true;
}

// The temporary file may be deleted while it is open, so that Ctrl+C can
// remove it.
Result createTemporary(const std::string *folder, bool binary, FILE **file, std::string *name) {
  std::string base;
  if (folder) {
    base = *folder;
  } else {
    char temp[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof temp, temp);
    if (n == 0 || n > MAX_PATH) return Result::failed("cannot create", ENOENT, Result::About::Output);
    base = temp;
  }
  static std::atomic<unsigned> made{0};
  DWORD error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tail[64];
    snprintf(tail, sizeof tail, ".qeltool-%x-%x", static_cast<unsigned>(GetCurrentProcessId()), made++);
    const std::string candidate = base + tail;
    const HANDLE handle = CreateFileW(systemPath(candidate).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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
      DeleteFileW(systemPath(candidate).c_str());
      return Result::failed("cannot create", e, Result::About::Output);
    }
    *name = candidate;
    return Result::done();
  }
  return Result::failed("cannot create", errnoOf(error), Result::About::Output);
}

// Windows files carry no permission bits beyond read-only, which a new
// file does not have.
void takePermissions(FILE *, const std::string &) {}

Result openStraight(const std::string &path, PathKind, bool binary, FILE **file) {
  *file = openPath(path, binary ? L"wb" : L"w");
  return *file ? Result::done() : Result::failed("cannot open", errno, Result::About::Output);
}

namespace {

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

// Windows makes no file without a name: the temporary file is named, as
// createTemporary() makes it.
Result createUnnamed(const std::string *, bool, FILE **) {
  return Result::failed("cannot create", ENOSYS, Result::About::Output);
}

Result placeTemporary(FILE *, const std::string &, const std::string &) { return Result::writeFailed(ENOSYS); }

Result copyOnto(FILE *from, FILE *to) { return copyStream(from, to); }

// A file deleted once its handle is closed, whatever ends the process.
Result createNamelessTemporary(FILE **file) {
  char temp[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof temp, temp);
  if (n == 0 || n > MAX_PATH) return Result::failed("cannot create", ENOENT, Result::About::Output);
  static std::atomic<unsigned> made{0};
  DWORD error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tail[64];
    snprintf(tail, sizeof tail, ".qeltool-%x-h%x", static_cast<unsigned>(GetCurrentProcessId()), made++);
    const HANDLE handle =
        CreateFileW(systemPath(std::string(temp) + tail).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      break;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    *file = fd < 0 ? nullptr : _fdopen(fd, "w+b");
    if (*file) return Result::done();
    const int e = errno;
    if (fd >= 0) {
      _close(fd);
    } else {
      CloseHandle(handle);
    }
    return Result::failed("cannot create", e, Result::About::Output);
  }
  return Result::failed("cannot create", errnoOf(error), Result::About::Output);
}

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

void adviseLargePages(void *, size_t) {}

bool isTerminal(FILE *file) { return _isatty(_fileno(file)) != 0; }

// The console's window, not its buffer, which may be far longer.
bool terminalSize(FILE *file, unsigned *columns, unsigned *rows) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(handleOf(file), &info)) return false;
  const int across = info.srWindow.Right - info.srWindow.Left + 1;
  const int down = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (across <= 0 || down <= 0) return false;
  *columns = static_cast<unsigned>(across);
  *rows = static_cast<unsigned>(down);
  return true;
}

void useUtf8(FILE *file) {
  if (isTerminal(file)) SetConsoleOutputCP(CP_UTF8);
}

FILE *standardOutput(bool binary) {
  fflush(stdout);
  _setmode(_fileno(stdout), binary ? _O_BINARY : _O_TEXT);
  return stdout;
}

FILE *standardInput() {
  _setmode(_fileno(stdin), _O_BINARY);
  return stdin;
}

FILE *openToRead(const std::string &path) { return openPath(path, L"rb"); }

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
