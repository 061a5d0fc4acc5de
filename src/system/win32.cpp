// The Windows calls' own terms, shared by the Windows files of the system
// layer: wide paths (a long one with the \\?\ prefix), handles, and
// errno for a Windows error.
#include "system/win32.h"

#include <io.h>

#include <cerrno>

// Asks for the length first, then fills a string of that size; an empty path, or one that fails to
// convert, comes back empty.
std::wstring systemPath(const std::string &path) {
  std::wstring wide;
  const int n = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (n > 0) {
    wide.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), &wide[0], n);
  }
  // MAX_PATH is 260, so up to 247 characters pass unchanged: a directory's limit is 248, lower
  // than a file's. A path already prefixed must not be prefixed twice.
  if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  // The prefix turns off the system's own parsing, so relative parts and forward slashes are
  // resolved before it goes on.
  const DWORD need = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (need == 0) return wide;
  std::wstring full(need, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), need, &full[0], nullptr);
  // `need` counts the closing null and a successful `got` does not; `got >= need` means the full
  // path grew between the calls.
  if (got == 0 || got >= need) return wide;
  full.resize(got);
  // \\server\share\a becomes \\?\UNC\server\share\a, and C:\a becomes \\?\C:\a.
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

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

// Asking for no access reads attributes alone, and backup semantics let a directory open too.
// Failure is INVALID_HANDLE_VALUE, not null.
HANDLE openToLookAt(const std::string &path) {
  return CreateFileW(systemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

HANDLE handleOf(FILE *file) {
  const int fd = _fileno(file);
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// Several errors share one errno; any unlisted code, even 0, gives EIO.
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
