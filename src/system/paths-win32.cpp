// Paths and links on Windows: links and junctions followed as the system
// opens them, and files told apart by their volume and file index.
#include <windows.h>

#include <cerrno>

#include "system/paths.h"
#include "system/win32.h"

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

// A file is the same file, whatever the path or hard link, when the
// volume serial number and the file index are the same: the C runtime's
// stat has no inode to compare.
bool sameHandles(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x{};
  BY_HANDLE_FILE_INFORMATION y{};
  return a != INVALID_HANDLE_VALUE && b != INVALID_HANDLE_VALUE && GetFileInformationByHandle(a, &x) &&
         GetFileInformationByHandle(b, &y) && GetFileType(a) == FILE_TYPE_DISK &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

}  // namespace

std::string folderOf(const std::string &path) {
  size_t end = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (isSeparator(path[i])) end = i + 1;
  }
  return path.substr(0, end);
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

bool isOpenFile(FILE *in, const char *path) {
  const HANDLE other = openToLookAt(path);
  if (other == INVALID_HANDLE_VALUE) return false;
  const bool same = sameHandles(handleOf(in), other);
  CloseHandle(other);
  return same;
}

bool sameFile(FILE *a, FILE *b) { return sameHandles(handleOf(a), handleOf(b)); }
