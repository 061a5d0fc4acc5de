// Files on POSIX systems, through their descriptors: reads and writes at
// offsets (pread, pwrite), temporary files (mkstemp, and O_TMPFILE where
// Linux has it, named through /proc once whole), rename for the one step
// that replaces a file, and flock for writers in place.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "system/files.h"
#include "system/signals.h"

namespace {

// Moves all of `count` bytes by `move(p, n, offset)` (pread or pwrite),
// taking up where an interrupted or short transfer stopped.
template <typename Move, typename Bytes>
Result moveAll(Move move, Bytes *p, size_t count, uint64_t offset, bool writing) {
  while (count > 0) {
    const ssize_t moved = move(p, count, static_cast<off_t>(offset));
    if (moved < 0 && errno == EINTR) continue;
    // A file that shrank since its size was taken reads short.
    if (moved <= 0) {
      const int error = moved < 0 ? errno : EIO;
      return writing ? Result::writeFailed(error) : Result::readFailed(error);
    }
    p += moved;
    count -= static_cast<size_t>(moved);
    offset += static_cast<uint64_t>(moved);
  }
  return Result::done();
}

// Writes all of `count` bytes to `fd`.
Result writeAll(int fd, const char *p, size_t count) {
  while (count > 0) {
    const ssize_t put = write(fd, p, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return Result::writeFailed(put < 0 ? errno : EIO);
    p += put;
    count -= static_cast<size_t>(put);
  }
  return Result::done();
}

// The system's folder for temporary files, with its separator.
std::string temporaryFolder() {
  const char *tmp = getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/";
}

// `fd`, open for reading and writing, as a stream; the file is removed
// (when `name` is not null) and `fd` closed where that fails.
Result streamOf(int fd, bool binary, const char *name, FILE **file) {
  *file = fdopen(fd, binary ? "w+b" : "w+");
  if (*file) return Result::done();
  const int error = errno;
  close(fd);
  if (name != nullptr) unlink(name);
  return Result::failed("cannot create", error, Result::About::Output);
}

// Copies what `from` holds, from its start, to `fd` or through `to`.
template <typename Put>
Result copyFrom(FILE *from, Put put) {
  if (fflush(from) != 0 || !seekTo(from, 0).ok()) return Result::writeFailed(errno);
  std::vector<char> bytes(size_t{64} << 10);
  char *const buf = bytes.data();
  for (size_t n; (n = fread(buf, 1, bytes.size(), from)) > 0;) {
    const Result put_ = put(buf, n);
    if (!put_.ok()) return put_;
  }
  return ferror(from) == 0 ? Result::done() : Result::writeFailed(errno);
}

}  // namespace

FILE *standardOutput(bool) { return stdout; }
FILE *standardInput() { return stdin; }

Result openToRead(const std::string &path, FILE **file) {
  *file = fopen(path.c_str(), "rb");
  return *file ? Result::done() : Result::failed("cannot open", errno, Result::About::Input);
}

Result removeFile(const std::string &path) {
  return unlink(path.c_str()) == 0 ? Result::done() : Result::writeFailed(errno);
}

Result makeFolder(const std::string &path) {
  if (mkdir(path.c_str(), 0777) == 0) return Result::done();
  const int error = errno;
  struct stat st {};
  if (error == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Result::done();
  std::string target;
  if (error == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0 &&
      errno == ENOENT && followLinks(path, &target).ok()) {
    return Result::refused("is a link to " + target + ", which does not exist; make that folder, or name another",
                           Result::About::Output);
  }
  return Result::failed("cannot make the folder", error == EEXIST ? ENOTDIR : error, Result::About::Output);
}

Result listFolder(const std::string &path, std::vector<std::string> *names) {
  names->clear();
  DIR *folder = opendir(path.c_str());
  if (folder == nullptr) return Result::failed("cannot list", errno, Result::About::Input);
  errno = 0;
  while (const struct dirent *entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
    errno = 0;
  }
  const int error = errno;
  closedir(folder);
  return error == 0 ? Result::done() : Result::failed("cannot list", error, Result::About::Input);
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

Result readAt(FILE *file, void *dst, size_t count, uint64_t offset) {
  const int fd = fileno(file);
  auto move = [fd](char *p, size_t n, off_t at) { return pread(fd, p, n, at); };
  return moveAll(move, static_cast<char *>(dst), count, offset, false);
}

Result writeAt(FILE *file, const void *data, size_t count, uint64_t offset) {
  const int fd = fileno(file);
  auto move = [fd](const char *p, size_t n, off_t at) { return pwrite(fd, p, n, at); };
  return moveAll(move, static_cast<const char *>(data), count, offset, true);
}

Result seekForward(FILE *file, uint64_t count) {
  return fseeko(file, static_cast<off_t>(count), SEEK_CUR) == 0 ? Result::done() : Result::readFailed(errno);
}

Result seekTo(FILE *file, uint64_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 ? Result::done() : Result::readFailed(errno);
}

bool canWriteThrough(FILE *out) { return fileno(out) >= 0; }

Result writeThrough(FILE *out, const void *data, size_t count) {
  return writeAll(fileno(out), static_cast<const char *>(data), count);
}

int64_t positionOf(FILE *out) { return static_cast<int64_t>(ftello(out)); }

Result createTemporary(const std::string *folder, bool binary, FILE **file, std::string *name) {
  std::string candidate = (folder ? *folder : temporaryFolder()) + ".qeltool-XXXXXX";
  const int fd = mkstemp(&candidate[0]);
  if (fd < 0) return Result::failed("cannot create", errno, Result::About::Output);
  const Result made = streamOf(fd, binary, candidate.c_str(), file);
  if (made.ok()) *name = candidate;
  return made;
}

Result createNamelessTemporary(FILE **file) {
  const std::string folder = temporaryFolder();
#if defined(O_TMPFILE)
  // Linux makes a file that never had a name.
  const int nameless = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (nameless >= 0) return streamOf(nameless, true, nullptr, file);
#endif
  // Elsewhere its name goes as soon as it is made, with signals held back
  // in between.
  std::string candidate = folder + ".qeltool-XXXXXX";
  holdSignals(true);
  const int fd = mkstemp(&candidate[0]);
  const int error = errno;
  if (fd >= 0) unlink(candidate.c_str());
  holdSignals(false);
  if (fd < 0) return Result::failed("cannot create", error, Result::About::Output);
  return streamOf(fd, true, nullptr, file);
}

Result createUnnamed(const std::string *folder, bool binary, FILE **file) {
#if defined(O_TMPFILE)
  // Linux makes a file in a folder without a name; it is given one by a
  // link through /proc, once whole, which every process may make.
  const std::string in = folder ? (folder->empty() ? "." : *folder) : temporaryFolder();
  const int fd = open(in.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return Result::failed("cannot create", errno, Result::About::Output);
  struct stat st {};
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (stat(self.c_str(), &st) != 0) {
    close(fd);
    return Result::failed("cannot create", ENOSYS, Result::About::Output);
  }
  return streamOf(fd, binary, nullptr, file);
#else
  (void)folder;
  (void)binary;
  (void)file;
  return Result::failed("cannot create", ENOSYS, Result::About::Output);
#endif
}

Result placeTemporary(FILE *file, const std::string &folder, const std::string &to) {
  if (fflush(file) != 0) return Result::writeFailed(errno);
  const std::string self = "/proc/self/fd/" + std::to_string(fileno(file));
  // Where nothing is at `to`, the file is given that name at once: nothing
  // is left between two steps, whatever ends the run.
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return Result::done();
  // Else a name of its own first, since a link takes no name that is
  // there; then the rename over `to`. With signals held back between the
  // two, only SIGKILL can leave that name, .qeltool-PID-N beside `to`.
  holdSignals(true);
  int error = EEXIST;
  std::string name;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    name = folder + ".qeltool-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    error = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
  }
  if (error == 0 && rename(name.c_str(), to.c_str()) != 0) {
    error = errno;
    unlink(name.c_str());
  }
  holdSignals(false);
  return error == 0 ? Result::done() : Result::writeFailed(error);
}

Result replaceFile(const char *from, const char *to) {
  return rename(from, to) == 0 ? Result::done() : Result::writeFailed(errno);
}

// The process's umask, read once: setting it to read it is no step that
// threads may take at once, since one would read the other's 0 and leave it.
mode_t creationMask() {
  static const mode_t mask = [] {
    const mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return mask;
}

void readCreationMask() { creationMask(); }

void takePermissions(FILE *file, const std::string &path) {
  struct stat st {};
  const int fd = fileno(file);
  if (stat(path.c_str(), &st) != 0) {
    fchmod(fd, 0666 & ~creationMask());
    return;
  }
  // Run as root on another user's file, the file stays theirs. The owner
  // goes first: a change of owner clears the setuid and setgid bits.
  const int owned = geteuid() == 0 ? fchown(fd, st.st_uid, st.st_gid) : 0;
  fchmod(fd, owned == 0 ? st.st_mode & 0777 : st.st_mode & 0700);
}

Result openStraight(const std::string &path, PathKind kind, bool binary, FILE **file) {
  int fd = -1;
  if (kind == PathKind::Socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
      return Result::failed("cannot open", ENAMETOOLONG, Result::About::Output);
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
  if (fd < 0) return Result::failed("cannot open", errno, Result::About::Output);
  *file = fdopen(fd, binary ? "wb" : "w");
  if (*file) return Result::done();
  const int error = errno;
  close(fd);
  return Result::failed("cannot open", error, Result::About::Output);
}

Result openInPlace(const std::string &path, FILE **file) {
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Result::writeFailed(errno);
  // Writers of the same file in place follow one another.
  while (flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // A file system that takes no locks (some network ones) is written
    // all the same.
    if (errno == ENOLCK || errno == EOPNOTSUPP) break;
    const int error = errno;
    close(fd);
    return Result::writeFailed(error);
  }
  *file = fdopen(fd, "wb");
  if (*file) return Result::done();
  const int error = errno;
  close(fd);
  return Result::writeFailed(error);
}

Result reserveSpace(FILE *file, uint64_t size) {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  if (size == 0) return Result::done();
  if (fallocate(fileno(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return Result::done();
  if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return Result::done();
  return Result::writeFailed(errno);
#else
  (void)file;
  (void)size;
  return Result::done();
#endif
}

Result setFileSize(FILE *file, uint64_t size) {
  if (fflush(file) != 0) return Result::writeFailed(errno);
  return ftruncate(fileno(file), static_cast<off_t>(size)) == 0 ? Result::done() : Result::writeFailed(errno);
}

Result copyOnto(FILE *from, FILE *to) {
  return copyFrom(from, [to](const char *p, size_t n) {
    return fwrite(p, 1, n, to) == n ? Result::done() : Result::writeFailed(errno);
  });
}
