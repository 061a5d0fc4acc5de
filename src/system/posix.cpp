// The system layer for POSIX systems (Linux, the BSDs, macOS): files
// through their descriptors, links read as the kernel stores them, and the
// signals that end a process.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <system_error>
#include <thread>
#include <vector>

#include "system/system.h"

namespace {

// The temporary files that a signal which ends the process removes: a
// fixed table that the handler reads without a lock, each place claimed
// by a thread for one path. A place is free, being written, set (the
// handler may remove its file) or being swept by the handler, which then
// owns it; every change is an atomic step, safe in a signal handler.
constexpr int kMarks = 256;
enum MarkState : int { kFree, kWriting, kSet, kSweeping };
struct Mark {
  std::atomic<int> state{kFree};
  char path[4096];
};
Mark marks[kMarks];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");
// How many threads are between making a temporary file and marking it,
// with the signals held back in that thread; and whether a signal is
// ending the process. The handler waits for the first to come to 0, and
// a thread that begins to make a file once the second is set waits for
// the end.
std::atomic<int> creating{0};
std::atomic<int> dying{0};
// What the calling thread let through before it held the signals back.
thread_local sigset_t heldFrom;
thread_local int holds = 0;

extern "C" void removeAndStop(int signal) {
  dying.store(1);
  // A thread that has just made its file marks it. The wait gives up the
  // processor a millisecond at a time (poll is safe in a handler), so the
  // thread runs even where threads take turns on one processor; five
  // seconds bound it, in case that thread never can.
  for (int waits = 0; creating.load() > 0 && waits < 5000; ++waits) poll(nullptr, 0, 1);
  for (Mark &m : marks) {
    int expected = kSet;
    if (m.state.compare_exchange_strong(expected, kSweeping)) unlink(m.path);  // safe in a signal handler
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

bool sameStat(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Every signal that ends a process and can be caught.
const int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGPIPE,   SIGQUIT,
                              SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};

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

}  // namespace

namespace {

sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

bool installHandlers() {
  struct sigaction action {};
  action.sa_handler = removeAndStop;
  // No other ending signal stops the handler half way.
  action.sa_mask = endingSignals();
  for (const int signal : kEndingSignals) sigaction(signal, &action, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
  return true;
}

}  // namespace

void holdSignals(bool hold) {
  if (hold) {
    const sigset_t set = endingSignals();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &set, &before);
    if (holds++ == 0) heldFrom = before;
    creating.fetch_add(1);
    if (dying.load() != 0) {
      // A signal is ending the process: nothing more is made.
      creating.fetch_sub(1);
      for (;;) pause();
    }
    return;
  }
  creating.fetch_sub(1);
  if (--holds == 0) pthread_sigmask(SIG_SETMASK, &heldFrom, nullptr);
}

int removeOnInterrupt(const char *path) {
  static const bool installed = installHandlers();
  (void)installed;
  if (path == nullptr || std::strlen(path) >= sizeof marks[0].path) return -1;
  for (int i = 0; i < kMarks; ++i) {
    int expected = kFree;
    if (!marks[i].state.compare_exchange_strong(expected, kWriting)) continue;
    std::strcpy(marks[i].path, path);
    marks[i].state.store(kSet);
    return i;
  }
  return -1;
}

void keepOnInterrupt(int mark) {
  if (mark < 0 || mark >= kMarks) return;
  // A place the handler is sweeping stays its own.
  int expected = kSet;
  marks[mark].state.compare_exchange_strong(expected, kFree);
}

unsigned processorCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

void runOnThreads(unsigned count, const std::function<void()> &work) {
  // One is this thread: none is started for it.
  if (count <= 1) return work();
  // The threads start with the ending signals held back, and keep them so:
  // the signals come to this thread, which only waits, holding no lock a
  // thread that makes a file may need.
  const sigset_t set = endingSignals();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &set, &before);
  std::vector<std::thread> threads;
  try {
    for (unsigned i = 0; i < count; ++i) threads.emplace_back(work);
  } catch (const std::system_error &) {
    // As many as could be had; with none, the work is done here.
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (threads.empty()) work();
  for (std::thread &t : threads) t.join();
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

bool canWriteThrough(FILE *out) { return fileno(out) >= 0; }

Result writeThrough(FILE *out, const void *data, size_t count) {
  return writeAll(fileno(out), static_cast<const char *>(data), count);
}

int64_t positionOf(FILE *out) { return static_cast<int64_t>(ftello(out)); }

Result seekForward(FILE *file, uint64_t count) {
  return fseeko(file, static_cast<off_t>(count), SEEK_CUR) == 0 ? Result::done() : Result::readFailed(errno);
}

Result seekTo(FILE *file, uint64_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 ? Result::done() : Result::readFailed(errno);
}

std::string folderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

PathKind kindOf(const std::string &path, Result *why) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      // A missing folder on the way is no place for a new file.
      const std::string folder = folderOf(path);
      struct stat up {};
      if (!folder.empty() && stat(folder.c_str(), &up) != 0) {
        *why = Result::failed("cannot create", errno, Result::About::Output);
        return errno == ENOTDIR ? PathKind::NotADirectory : PathKind::Unknown;
      }
      return PathKind::Missing;
    }
    *why = Result::failed("cannot create", errno, Result::About::Output);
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

namespace {

// The links the kernel follows in one path, at most (Linux's, and the
// BSDs' and macOS's 32 are fewer).
constexpr int kMostLinks = 40;

// The names of `path`, split at its slashes, put before the names in
// `rest` (which are taken from the back).
void pushNames(const std::string &path, std::vector<std::string> *rest) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) names.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  for (auto it = names.rbegin(); it != names.rend(); ++it) rest->push_back(*it);
}

// Whether the kernel, with fs.protected_symlinks set, would follow the
// link `link` in the folder `folder`: not when the folder is sticky and
// anyone may write it, unless this user or the folder's owner owns it.
bool mayFollow(const struct stat &link, const std::string &folder) {
  struct stat up {};
  if (stat(folder.empty() ? "." : folder.c_str(), &up) != 0) return true;
  const bool shared = (up.st_mode & S_ISVTX) != 0 && (up.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == geteuid() || link.st_uid == up.st_uid;
}

}  // namespace

// Name by name, as the kernel walks a path: each link met is read and its
// names put in its place, and the walk goes on from the folder it is in
// (or from the root, for an absolute one).
Result followLinks(const std::string &path, std::string *target) {
  std::string done = !path.empty() && path[0] == '/' ? "/" : "";
  std::vector<std::string> rest;
  pushNames(path, &rest);
  int links = 0;
  while (!rest.empty()) {
    const std::string name = rest.back();
    rest.pop_back();
    if (name == ".") continue;
    const std::string at = done.empty() ? name : done.back() == '/' ? done + name : done + "/" + name;
    struct stat st {};
    if (name == ".." || lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      // No link here (or nothing at all, which the calls that follow find
      // out for themselves): the walk goes on below it.
      done = at;
      continue;
    }
    if (++links > kMostLinks) return Result::failed("cannot create", ELOOP, Result::About::Output);
    if (!mayFollow(st, done)) {
      return Result::refused("is another user's link in a sticky folder that anyone may write; it is not followed",
                             Result::About::Output);
    }
    std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = readlink(at.c_str(), &to[0], to.size());
    if (n < 0) return Result::failed("cannot create", errno, Result::About::Output);
    if (static_cast<size_t>(n) >= to.size()) return Result::failed("cannot create", ENAMETOOLONG, Result::About::Output);
    to.resize(static_cast<size_t>(n));
    if (!to.empty() && to[0] == '/') done = "/";
    pushNames(to, &rest);
  }
  // A path that ends in a slash names a folder: that stays.
  *target = !path.empty() && path.back() == '/' && !done.empty() && done.back() != '/' ? done + "/" : done;
  if (target->empty()) *target = ".";
  return Result::done();
}

bool mayWrite(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0 && access(path.c_str(), W_OK) == 0;
}

namespace {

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

}  // namespace

Result createTemporary(const std::string *folder, bool binary, FILE **file, std::string *name) {
  std::string candidate = (folder ? *folder : temporaryFolder()) + ".qeltool-XXXXXX";
  const int fd = mkstemp(&candidate[0]);
  if (fd < 0) return Result::failed("cannot create", errno, Result::About::Output);
  const Result made = streamOf(fd, binary, candidate.c_str(), file);
  if (made.ok()) *name = candidate;
  return made;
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
  // A name of its own first, since a link takes no name that is there;
  // then the rename over `to`. With signals held back between the two,
  // only SIGKILL can leave that name.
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

namespace {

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

Result replaceFile(const char *from, const char *to) {
  return rename(from, to) == 0 ? Result::done() : Result::writeFailed(errno);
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

bool terminalSize(FILE *file, unsigned *columns, unsigned *rows) {
  struct winsize size {};
  if (ioctl(fileno(file), TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  *columns = size.ws_col;
  *rows = size.ws_row;
  return true;
}
void useUtf8(FILE *) {}

FILE *standardOutput(bool) { return stdout; }
FILE *standardInput() { return stdin; }

FILE *openToRead(const std::string &path) { return fopen(path.c_str(), "rb"); }

Result removeFile(const std::string &path) {
  return unlink(path.c_str()) == 0 ? Result::done() : Result::writeFailed(errno);
}

Result makeFolder(const std::string &path) {
  if (mkdir(path.c_str(), 0777) == 0) return Result::done();
  const int error = errno;
  struct stat st {};
  if (error == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Result::done();
  return Result::failed("cannot make the folder", error == EEXIST ? ENOTDIR : error, Result::About::Output);
}
