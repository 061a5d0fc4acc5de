// The file system and process calls under the conversion and qeltool:
// what both systems share, then the functions for Windows, then the same
// for POSIX.
#include "system/system.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

std::string formatted(const char *fmt, ...) {
  char text[320];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return text;
}

namespace {

// The name of the temporary file that an interrupt removes, as the
// system takes it.
#if defined(_WIN32)
wchar_t interruptedPath[32768];
#else
char interruptedPath[4096];
#endif

bool isSeparator(char c) {
#if defined(_WIN32)
  if (c == '\\' || c == ':') return true;
#endif
  return c == '/';
}

}  // namespace

std::string folderOf(const std::string &path) {
  size_t end = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (isSeparator(path[i])) end = i + 1;
  }
  return path.substr(0, end);
}

#if defined(_WIN32)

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

FILE *openPath(const std::string &path, const wchar_t *mode) { return _wfopen(systemPath(path).c_str(), mode); }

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
// temporary file goes first. It was opened to be deleted while open.
BOOL WINAPI removeOnControl(DWORD) {
  if (interruptedPath[0] != L'\0') DeleteFileW(interruptedPath);
  return FALSE;  // the process ends as it would have
}

// Opens `path` for its attributes alone, through links; folders too.
HANDLE openToLookAt(const std::string &path) {
  return CreateFileW(systemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

void removeOnInterrupt(const char *path) {
  static bool installed = false;
  if (!installed) {
    SetConsoleCtrlHandler(removeOnControl, TRUE);
    installed = true;
  }
  const std::wstring wide = path != nullptr ? systemPath(path) : std::wstring();
  if (path == nullptr || wide.size() >= sizeof interruptedPath / sizeof interruptedPath[0]) {
    interruptedPath[0] = L'\0';
    return;
  }
  std::wcscpy(interruptedPath, wide.c_str());
}

// A console's control events come on a thread of their own, and are not
// held back.
void holdSignals(bool) {}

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

// ReadFile at an offset moves the file pointer of a handle opened for
// plain reads, so the pointer is put back after it.
bool readAt(FILE *file, void *dst, size_t count, uint64_t offset, Error *err) {
  const HANDLE handle = handleOf(file);
  LARGE_INTEGER zero{};
  LARGE_INTEGER was{};
  if (handle == INVALID_HANDLE_VALUE || !SetFilePointerEx(handle, zero, &was, FILE_CURRENT)) {
    return systemError(EBADF, err);
  }
  auto *p = static_cast<char *>(dst);
  bool ok = true;
  while (ok && count > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD ask = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    DWORD got = 0;
    const BOOL read = ReadFile(handle, p, ask, &got, &at);
    if (!read || got == 0) {
      // A file that shrank since its size was taken reads short.
      ok = systemError(read ? EIO : errnoOf(GetLastError()), err);
    }
    p += got;
    count -= got;
    offset += got;
  }
  return SetFilePointerEx(handle, was, nullptr, FILE_BEGIN) && ok;
}

bool writeAt(FILE *file, const void *data, size_t count, uint64_t offset, Error *err) {
  const HANDLE handle = handleOf(file);
  LARGE_INTEGER zero{};
  LARGE_INTEGER was{};
  if (handle == INVALID_HANDLE_VALUE || !SetFilePointerEx(handle, zero, &was, FILE_CURRENT)) {
    return systemError(EBADF, err);
  }
  const auto *p = static_cast<const char *>(data);
  bool ok = true;
  while (ok && count > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD ask = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    DWORD put = 0;
    if (!WriteFile(handle, p, ask, &put, &at) || put == 0) ok = systemError(errnoOf(GetLastError()), err);
    p += put;
    count -= put;
    offset += put;
  }
  return SetFilePointerEx(handle, was, nullptr, FILE_BEGIN) && ok;
}

// Text-mode streams turn each line end into CRLF, so that what the stream
// writes is not what the buffer holds: output goes through the stream.
bool canWriteThrough(FILE *) { return false; }

bool writeThrough(FILE *out, const void *data, size_t count, Error *err) {
  return fwrite(data, 1, count, out) == count || systemError(errno, err);
}

int64_t positionOf(FILE *out) { return _ftelli64(out); }

bool seekForward(FILE *file, uint64_t count) {
  return _fseeki64(file, static_cast<int64_t>(count), SEEK_CUR) == 0;
}

bool seekTo(FILE *file, uint64_t offset) {
  return _fseeki64(file, static_cast<int64_t>(offset), SEEK_SET) == 0;
}

PathKind kindOf(const std::string &path, Error *err) {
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
      systemError(file ? ENOTDIR : ENOENT, err);
      return file ? PathKind::NotADirectory : PathKind::Unknown;
    }
    systemError(errnoOf(error), err);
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

// Links and junctions lead to the file the system opens for them.
std::string followLinks(const std::string &path) {
  const DWORD attributes = attributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
  const HANDLE handle = openToLookAt(path);
  if (handle == INVALID_HANDLE_VALUE) return path;
  // The longest path Windows has, on the heap.
  std::wstring final(32768, L'\0');
  const DWORD n = GetFinalPathNameByHandleW(handle, &final[0], static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  if (n == 0 || n >= final.size()) return path;
  std::string target = narrowPath(final.data(), n);
  if (target.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + target.substr(8);
  if (target.rfind("\\\\?\\", 0) == 0 && target.size() < MAX_PATH + 4) return target.substr(4);
  return target;
}

bool mayWrite(const std::string &path) {
  const DWORD attributes = attributesOf(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  const HANDLE handle = CreateFileW(systemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_ACCESS_DENIED;
  CloseHandle(handle);
  return true;
}

// The temporary file may be deleted while it is open, so that Ctrl+C can
// remove it.
bool createTemporary(const std::string *folder, bool binary, FILE **file, std::string *name, Error *err) {
  std::string base;
  if (folder) {
    base = *folder;
  } else {
    char temp[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof temp, temp);
    if (n == 0 || n > MAX_PATH) return systemError(ENOENT, err);
    base = temp;
  }
  static unsigned made = 0;
  DWORD error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tail[64];
    snprintf(tail, sizeof tail, ".qeltool-%x-%x", static_cast<unsigned>(GetCurrentProcessId()), made++);
    const std::string candidate = base + tail;
    const HANDLE handle = CreateFileW(systemPath(candidate).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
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
      return systemError(e, err);
    }
    *name = candidate;
    return true;
  }
  return systemError(errnoOf(error), err);
}

// Windows files carry no permission bits beyond read-only, which a new
// file does not have.
void takePermissions(FILE *, const std::string &) {}

FILE *openStraight(const std::string &path, PathKind, bool binary, Error *err) {
  FILE *file = openPath(path, binary ? L"wb" : L"w");
  if (!file) systemError(errno, err);
  return file;
}

bool copyInto(FILE *from, const std::string &to, Error *err) {
  if (fflush(from) != 0 || !seekTo(from, 0)) return systemError(errno, err);
  // The temporary file holds the bytes as they go to the file.
  FILE *out = openPath(to, L"wb");
  if (!out) return systemError(errno, err);
  std::vector<char> bytes(size_t{64} << 10);
  char *const buf = bytes.data();
  for (size_t n; (n = fread(buf, 1, bytes.size(), from)) > 0;) {
    if (fwrite(buf, 1, n, out) != n) {
      const int error = errno;
      fclose(out);
      return systemError(error, err);
    }
  }
  const bool readFailed = ferror(from) != 0;
  const int readError = errno;
  if (fclose(out) != 0) return systemError(errno, err);
  return !readFailed || systemError(readError, err);
}

// While another process replaces or reads `to`, Windows refuses the
// replace with access denied or a sharing violation for as long as it
// holds the file open, which is a moment (another conversion into the same
// output, a virus scanner, an indexer). So a refusal of that kind is tried
// again for up to about two seconds before it counts. A read-only `to`
// stays refused and is not waited for.
bool replaceFile(const char *from, const char *to, Error *err) {
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  DWORD pause = 1, waited = 0;
  for (;;) {
    if (MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(), flags)) return true;
    const DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || waited >= 2000) {
      return systemError(errnoOf(error), err);
    }
    const DWORD attributes = attributesOf(to);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
      return systemError(errnoOf(error), err);
    }
    Sleep(pause);
    waited += pause;
    if (pause < 64) pause *= 2;
  }
}

void adviseLargePages(void *, size_t) {}

bool isTerminal(FILE *file) { return _isatty(_fileno(file)) != 0; }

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

bool removeFile(const std::string &path) { return DeleteFileW(systemPath(path).c_str()) != 0; }

#else

namespace {

extern "C" void removeAndStop(int signal) {
  if (interruptedPath[0] != '\0') unlink(interruptedPath);  // safe in a signal handler
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

bool sameStat(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// Every signal that ends a process and can be caught.
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};

void holdSignals(bool hold) {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndingSignals) sigaddset(&set, signal);
  sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void removeOnInterrupt(const char *path) {
  static bool installed = false;
  if (!installed) {
    for (const int signal : kEndingSignals) std::signal(signal, removeAndStop);
    std::signal(SIGXFSZ, SIG_IGN);
    installed = true;
  }
  if (path == nullptr || std::strlen(path) >= sizeof interruptedPath) {
    interruptedPath[0] = '\0';
    return;
  }
  std::strcpy(interruptedPath, path);
}

bool isOpenFile(FILE *in, const char *path) {
  struct stat opened {};
  struct stat named {};
  return fstat(fileno(in), &opened) == 0 && stat(path, &named) == 0 && sameStat(opened, named);
}

bool sameFile(FILE *a, FILE *b) {
  struct stat x {};
  struct stat y {};
  return fstat(fileno(a), &x) == 0 && fstat(fileno(b), &y) == 0 && S_ISREG(x.st_mode) && sameStat(x, y);
}

bool regularFile(FILE *file, uint64_t *size, uint64_t *position) {
  struct stat st {};
  const int fd = fileno(file);
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const off_t at = ftello(file);
  if (at < 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
  *position = static_cast<uint64_t>(at);
  return true;
}

bool readAt(FILE *file, void *dst, size_t count, uint64_t offset, Error *err) {
  const int fd = fileno(file);
  auto *p = static_cast<char *>(dst);
  while (count > 0) {
    const ssize_t got = pread(fd, p, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // A file that shrank since its size was taken reads short.
    if (got <= 0) return systemError(got < 0 ? errno : EIO, err);
    p += got;
    count -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

bool writeAt(FILE *file, const void *data, size_t count, uint64_t offset, Error *err) {
  const int fd = fileno(file);
  const auto *p = static_cast<const char *>(data);
  while (count > 0) {
    const ssize_t put = pwrite(fd, p, count, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return systemError(put < 0 ? errno : EIO, err);
    p += put;
    count -= static_cast<size_t>(put);
    offset += static_cast<uint64_t>(put);
  }
  return true;
}

bool canWriteThrough(FILE *out) { return fileno(out) >= 0; }

bool writeThrough(FILE *out, const void *data, size_t count, Error *err) {
  const int fd = fileno(out);
  const auto *p = static_cast<const char *>(data);
  while (count > 0) {
    const ssize_t put = write(fd, p, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return systemError(put < 0 ? errno : EIO, err);
    p += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

int64_t positionOf(FILE *out) { return static_cast<int64_t>(ftello(out)); }

bool seekForward(FILE *file, uint64_t count) {
  return fseeko(file, static_cast<off_t>(count), SEEK_CUR) == 0;
}

bool seekTo(FILE *file, uint64_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

PathKind kindOf(const std::string &path, Error *err) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      // A missing folder on the way is no place for a new file.
      const std::string folder = folderOf(path);
      struct stat up {};
      if (!folder.empty() && stat(folder.c_str(), &up) != 0) {
        systemError(errno, err);
        return errno == ENOTDIR ? PathKind::NotADirectory : PathKind::Unknown;
      }
      return PathKind::Missing;
    }
    systemError(errno, err);
    return errno == ENOTDIR ? PathKind::NotADirectory : PathKind::Unknown;
  }
  if (S_ISREG(st.st_mode)) return PathKind::Regular;
  if (S_ISDIR(st.st_mode)) return PathKind::Directory;
  if (S_ISCHR(st.st_mode)) return PathKind::Device;
  if (S_ISFIFO(st.st_mode)) return PathKind::Fifo;
  if (S_ISSOCK(st.st_mode)) return PathKind::Socket;
  if (S_ISBLK(st.st_mode)) return PathKind::BlockDevice;
  return PathKind::Unknown;
}

std::string followLinks(const std::string &path) {
  std::string at = path;
  // As many links as the system itself follows.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = readlink(at.c_str(), &target[0], target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size()) return at;
    target.resize(static_cast<size_t>(n));
    at = target[0] == '/' ? target : folderOf(at) + target;
  }
  return at;
}

bool mayWrite(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0 && access(path.c_str(), W_OK) == 0;
}

bool createTemporary(const std::string *folder, bool binary, FILE **file, std::string *name, Error *err) {
  std::string base;
  if (folder) {
    base = *folder;
  } else {
    const char *tmp = getenv("TMPDIR");
    base = std::string(tmp && *tmp ? tmp : "/tmp") + "/";
  }
  std::string candidate = base + ".qeltool-XXXXXX";
  const int fd = mkstemp(&candidate[0]);
  if (fd < 0) return systemError(errno, err);
  *file = fdopen(fd, binary ? "w+b" : "w+");
  if (!*file) {
    const int error = errno;
    close(fd);
    unlink(candidate.c_str());
    return systemError(error, err);
  }
  *name = candidate;
  return true;
}

void takePermissions(FILE *file, const std::string &path) {
  struct stat st {};
  const int fd = fileno(file);
  if (stat(path.c_str(), &st) != 0) {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return;
  }
  // Run as root on another user's file, the file stays theirs. The owner
  // goes first: a change of owner clears the setuid and setgid bits.
  const int owned = geteuid() == 0 ? fchown(fd, st.st_uid, st.st_gid) : 0;
  fchmod(fd, owned == 0 ? st.st_mode & 0777 : st.st_mode & 0700);
}

FILE *openStraight(const std::string &path, PathKind kind, bool binary, Error *err) {
  int fd = -1;
  if (kind == PathKind::Socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
      systemError(ENAMETOOLONG, err);
      return nullptr;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    for (const int type : {SOCK_STREAM, SOCK_SEQPACKET, SOCK_DGRAM}) {
      fd = socket(AF_UNIX, type, 0);
      if (fd < 0) break;
      if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) break;
      const int error = errno;
      close(fd);
      fd = -1;
      errno = error;
      if (error != EPROTOTYPE) break;
    }
  } else {
    fd = open(path.c_str(), O_WRONLY | O_NOCTTY);
  }
  if (fd < 0) {
    systemError(errno, err);
    return nullptr;
  }
  FILE *file = fdopen(fd, binary ? "wb" : "w");
  if (!file) {
    systemError(errno, err);
    close(fd);
  }
  return file;
}

bool copyInto(FILE *from, const std::string &to, Error *err) {
  if (fflush(from) != 0 || !seekTo(from, 0)) return systemError(errno, err);
  const int out = open(to.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY);
  if (out < 0) return systemError(errno, err);
  std::vector<char> bytes(size_t{64} << 10);
  char *const buf = bytes.data();
  for (size_t n; (n = fread(buf, 1, bytes.size(), from)) > 0;) {
    for (size_t done = 0; done < n;) {
      const ssize_t put = write(out, buf + done, n - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        const int error = put < 0 ? errno : EIO;
        close(out);
        return systemError(error, err);
      }
      done += static_cast<size_t>(put);
    }
  }
  const bool readFailed = ferror(from) != 0;
  const int readError = errno;
  if (close(out) != 0) return systemError(errno, err);
  return !readFailed || systemError(readError, err);
}

bool replaceFile(const char *from, const char *to, Error *err) {
  return rename(from, to) == 0 || systemError(errno, err);
}

void adviseLargePages(void *p, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  // The whole large pages within the buffer.
  constexpr uintptr_t kPage = uintptr_t{2} << 20;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kPage - 1);
  if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

bool isTerminal(FILE *file) { return isatty(fileno(file)) != 0; }
void useUtf8(FILE *) {}

FILE *standardOutput(bool) { return stdout; }
FILE *standardInput() { return stdin; }

FILE *openToRead(const std::string &path) { return fopen(path.c_str(), "rb"); }

bool removeFile(const std::string &path) { return unlink(path.c_str()) == 0; }

#endif
