// The file system and process calls under the conversion and qeltool:
// the interrupt handler both share, then the functions for Windows, then
// the same for POSIX.
#include "platform.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// The name of the temporary file that an interrupt removes.
char interruptedPath[4096];

extern "C" void removeAndStop(int signal) {
#if defined(_WIN32)
  // Windows removes no file that is open; the temporary file may stay.
  if (interruptedPath[0] != '\0') _unlink(interruptedPath);
#else
  if (interruptedPath[0] != '\0') unlink(interruptedPath);  // safe in a signal handler
#endif
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Where the folder part of `path` ends: after its last separator.
size_t folderEnd(const char *path) {
  size_t end = 0;
  for (size_t i = 0; path[i] != '\0'; ++i) {
#if defined(_WIN32)
    if (path[i] == '\\' || path[i] == ':') end = i + 1;
#endif
    if (path[i] == '/') end = i + 1;
  }
  return end;
}

}  // namespace

void removeOnInterrupt(const char *path) {
  if (path == nullptr || std::strlen(path) >= sizeof interruptedPath) {
    interruptedPath[0] = '\0';
    return;
  }
  std::strcpy(interruptedPath, path);
#if defined(_WIN32)
  for (const int signal : {SIGINT, SIGTERM, SIGBREAK}) std::signal(signal, removeAndStop);
#else
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal, removeAndStop);
#endif
}

#if defined(_WIN32)

namespace {

HANDLE handleOf(FILE *file) {
  const int fd = _fileno(file);
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// The errno closest to a Windows error.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    default:
      return EIO;
  }
}

}  // namespace

// A file is the same file, whatever the path or hard link, when the
// volume serial number and the file index are the same: the C runtime's
// stat has no inode to compare.
bool isOpenFile(FILE *in, const char *path) {
  BY_HANDLE_FILE_INFORMATION opened{};
  BY_HANDLE_FILE_INFORMATION named{};
  const HANDLE handle = handleOf(in);
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &opened)) return false;
  const HANDLE other = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  const bool got = GetFileInformationByHandle(other, &named) != 0;
  CloseHandle(other);
  return got && opened.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         opened.nFileIndexHigh == named.nFileIndexHigh && opened.nFileIndexLow == named.nFileIndexLow;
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

bool createBeside(const char *path, bool binary, FILE **file, std::string *temporary, Error *err) {
  const size_t end = folderEnd(path);
  const std::string stem = std::string(path, end) + "." + (path + end) + ".";
  static unsigned made = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tail[64];
    snprintf(tail, sizeof tail, "%x-%llx-%x", static_cast<unsigned>(GetCurrentProcessId()),
             static_cast<unsigned long long>(GetTickCount64()), made++);
    const std::string name = stem + tail;
    const int fd = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | (binary ? _O_BINARY : _O_TEXT),
                         _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    *file = _fdopen(fd, binary ? "wb" : "w");
    if (!*file) {
      const int error = errno;
      _close(fd);
      std::remove(name.c_str());
      return systemError(error, err);
    }
    *temporary = name;
    return true;
  }
  return systemError(errno, err);
}

// Windows files carry no permission bits beyond read-only, which a new
// file does not have.
void takePermissions(FILE *, const char *) {}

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
    if (MoveFileExA(from, to, flags)) return true;
    const DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || waited >= 2000) {
      return systemError(errnoOf(error), err);
    }
    const DWORD attributes = GetFileAttributesA(to);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
      return systemError(errnoOf(error), err);
    }
    Sleep(pause);
    waited += pause;
    if (pause < 64) pause *= 2;
  }
}

#else

bool isOpenFile(FILE *in, const char *path) {
  struct stat opened {};
  struct stat named {};
  return fstat(fileno(in), &opened) == 0 && stat(path, &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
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

bool createBeside(const char *path, bool binary, FILE **file, std::string *temporary, Error *err) {
  const size_t end = folderEnd(path);
  std::string name = std::string(path, end) + "." + (path + end) + ".XXXXXX";
  const int fd = mkstemp(&name[0]);
  if (fd < 0) return systemError(errno, err);
  *file = fdopen(fd, binary ? "wb" : "w");
  if (!*file) {
    const int error = errno;
    close(fd);
    unlink(name.c_str());
    return systemError(error, err);
  }
  *temporary = name;
  return true;
}

void takePermissions(FILE *file, const char *path) {
  struct stat st {};
  mode_t mode;
  if (stat(path, &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fileno(file), mode);
}

bool replaceFile(const char *from, const char *to, Error *err) {
  return rename(from, to) == 0 || systemError(errno, err);
}

#endif
