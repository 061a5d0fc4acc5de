/*
 * Gives tests one set of functions over two systems: a Windows half and a POSIX half define the
 * same names, and the preprocessor keeps one. SourceStream hands the same bytes to a reader as
 * memory, a file or a pipe; for a pipe, feed writes the bytes and closes the write end, which is
 * how the reader sees the end of input. Other parts capture output, make scratch folders and
 * devices, and run work on a small stack. Where a system lacks something, its half returns false,
 * an empty value or a null stream, so a caller can ask first and skip.
 */
#include "system.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

// POSIX leaves this declaration to the program. It is passed to posix_spawnp so that cat starts
// with the same environment as this process.
extern char **environ;
#endif

namespace fs = std::filesystem;

namespace {

// Under AddressSanitizer or ThreadSanitizer a limit on the address space
// stops the runtime itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature test sits in an #if of its own because a compiler without __has_feature could not
// parse the call, even behind a defined() check on the same line.
constexpr bool kUnderAsan = true;
#else
constexpr bool kUnderAsan = false;
#endif
#else
constexpr bool kUnderAsan = false;
#endif

// Writes all of `data` into `fd`, then closes it; stops where a reader has
// closed its end.
void feed(int fd, const char *data, size_t size);

}  // namespace

const char *nameOf(Source source) {
  switch (source) {
    case Source::Memory: return "memory";
    case Source::File: return "file";
    case Source::Pipe: return "pipe";
  }
  return "?";
}

// What feeds a pipe: a thread on Windows, a child process elsewhere.
struct SourceStream::Feeder {
#if defined(_WIN32)
  std::thread thread;
#else
  // -1 means no child was started, as when the data fitted the pipe. The destructor waits only for
  // a value above 0, since waitpid takes -1 as any child of the process.
  pid_t child = -1;
  std::string temporary;
#endif
};

// The read end is closed before the wait. A feeder still blocked on a full pipe then fails its
// write and ends; waiting first could hang forever when the reader stopped early.
SourceStream::~SourceStream() {
  if (file_) fclose(file_);
#if defined(_WIN32)
  if (feeder_ && feeder_->thread.joinable()) feeder_->thread.join();
#else
  if (feeder_ && feeder_->child > 0) waitpid(feeder_->child, nullptr, 0);
  if (feeder_ && !feeder_->temporary.empty()) unlink(feeder_->temporary.c_str());
#endif
}

#if defined(_WIN32)

// tmpfile would make its file in the root folder of the drive, which only
// an administrator may write.
FILE *temporaryFile() {
  char folder[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  // With 0 as its number, GetTempFileNameA also creates the file, so a failed _open below has to
  // delete it by name.
  if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "mkq", 0, name) == 0) {
    return nullptr;
  }
  // _O_TEMPORARY removes the file when its last descriptor closes, so a plain fclose is the whole
  // cleanup. _O_BINARY keeps line ends and byte counts as written.
  const int fd = _open(name, _O_RDWR | _O_BINARY | _O_TRUNC | _O_TEMPORARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    DeleteFileA(name);
    return nullptr;
  }
  FILE *file = _fdopen(fd, "w+b");
  if (!file) _close(fd);
  return file;
}

namespace {

// Under wine, drive Z: is the host's root folder.
bool underWine() {
  // Wine's ntdll exports wine_get_version and the one in Windows does not, so finding the symbol
  // tells them apart. Every process has ntdll loaded already, so nothing is loaded or released
  // here.
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Packs a function and its argument into the single pointer a thread start routine receives. It
// lives on the stack of runOnSmallStack, which must therefore wait for the thread before it
// returns.
struct Work {
  void (*work)(void *);
  void *arg;
};

DWORD WINAPI startWork(void *p) {
  const Work *w = static_cast<Work *>(p);
  w->work(w->arg);
  return 0;
}

}  // namespace

// Returns a stream at byte 0 that the caller closes. The bytes are copied into the file, so `data`
// may go away afterwards, unlike with the POSIX version.
FILE *openBytes(const void *data, size_t size) {
  FILE *file = temporaryFile();
  if (!file) throw std::runtime_error("cannot make a temporary file");
  if ((size > 0 && fwrite(data, 1, size, file) != size) || fflush(file) != 0) {
    fclose(file);
    throw std::runtime_error("cannot write a temporary file");
  }
  rewind(file);
  return file;
}

std::vector<Source> sources() { return {Source::File, Source::Pipe}; }

namespace {

void feed(int fd, const char *data, size_t size) {
  while (size > 0) {
    // _write takes an unsigned count and returns an int, so large data goes in pieces: 150000
    // bytes are offered as 65536, 65536 and 18928. A short write only moves `data` forward by what
    // was taken.
    const int put = _write(fd, data, size > 65536 ? 65536u : static_cast<unsigned>(size));
    if (put <= 0) break;
    data += put;
    size -= static_cast<size_t>(put);
  }
  _close(fd);
}

}  // namespace

SourceStream::SourceStream(Source source, const void *data, size_t size) {
  if (source == Source::Memory) throw std::runtime_error("Windows has no stream over memory");
  if (source == Source::File) {
    file_ = openBytes(data, size);
    return;
  }
  int fds[2];
  if (_pipe(fds, 65536, _O_BINARY) != 0) throw std::runtime_error("cannot make a pipe");
  file_ = _fdopen(fds[0], "rb");
  if (!file_) {
    _close(fds[0]);
    _close(fds[1]);
    throw std::runtime_error("cannot open a pipe");
  }
  feeder_.reset(new Feeder);
  // The thread owns the write end from here, and feed closes it. The thread reads `data` in place,
  // so the caller's bytes must outlive this stream, whose destructor joins the thread.
  feeder_->thread = std::thread(feed, fds[1], static_cast<const char *>(data), size);
}

FILE *failingStream(const std::string &, long *) { return nullptr; }

Capture::Capture() : file_(temporaryFile()) {
  if (!file_) throw std::runtime_error("cannot make a temporary file");
}

Capture::~Capture() {
  if (file_) fclose(file_);
}

// Reads back what was written, then closes the file. A second call finds file_ null and returns an
// empty string; the POSIX version returns the text again.
std::string Capture::finish() {
  std::string text;
  if (!file_) return text;
  fflush(file_);
  rewind(file_);
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, file_)) > 0;) text.append(buf, n);
  fclose(file_);
  file_ = nullptr;
  return text;
}

std::string makeScratchFolder(const std::string &prefix) {
  static unsigned made = 0;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The counter is kept between calls, so each attempt uses a new number: with prefix "t" in
    // process 1234, t-1234-0 is followed by t-1234-1.
    const fs::path dir = base / (prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(made++));
    std::error_code error;
    // False comes back both for a folder that already exists and for a real error, so both lead to
    // another attempt and, after 100 of them, to the exception.
    if (fs::create_directory(dir, error)) return dir.generic_string();
  }
  throw std::runtime_error("cannot make a scratch folder");
}

std::string makeDevice(const std::string &, Device device) { return device == Device::Null ? "NUL" : ""; }

void sleepMilliseconds(unsigned milliseconds) { Sleep(milliseconds); }

void setEnvironment(const char *name, const char *value) { _putenv_s(name, value); }

bool isRoot() { return false; }
bool hasSignals() { return false; }
std::vector<int> signalsThatEndAProcess() { return {}; }
bool hasLinksAndFifos() { return false; }
bool makeFifo(const std::string &) { return false; }
void giveToNobody(const std::string &) {}
unsigned ownerOf(const std::string &) { return 0; }
// The prefix turns off the system's own path clean-up, so the path must already be absolute and
// its slashes are turned here: C:/a/b becomes \\?\C:\a\b with no further change.
std::string beyondPathLimit(const std::string &absolute) {
  std::string path = "\\\\?\\" + absolute;
  for (char &c : path) c = c == '/' ? '\\' : c;
  return path;
}

// The C++ library's folder calls and the system's narrow ones take no
// \\?\ path here: the wide ones do.
namespace {

std::wstring wideBeyondPathLimit(const std::string &absolute) {
  const std::string path = beyondPathLimit(absolute);
  std::wstring wide(path.size(), L'\0');
  // One wide character per byte is room enough, and the length is passed explicitly, so no
  // terminator is written. The resize cuts the spare room, or leaves an empty string if the
  // conversion failed.
  const int n = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), &wide[0],
                                    static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return wide;
}

}  // namespace

std::vector<std::string> namesBeyondPathLimit(const std::string &absolute) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW((wideBeyondPathLimit(absolute) + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot list " + absolute);
  do {
    std::string name;
    for (const wchar_t *c = found.cFileName; *c != L'\0'; ++c) name += static_cast<char>(*c);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  // The order of a listing depends on the file system; sorting makes results comparable between
  // runs.
  std::sort(names.begin(), names.end());
  return names;
}

// Deletes depth first, because RemoveDirectoryW takes only an empty folder. The names are
// collected and the search handle closed before anything is deleted. A folder that cannot be
// listed throws, while a failed delete is passed over.
void removeBeyondPathLimit(const std::string &absolute) {
  for (const std::string &name : namesBeyondPathLimit(absolute)) {
    const std::wstring inside = wideBeyondPathLimit(absolute + "/" + name);
    const DWORD attributes = GetFileAttributesW(inside.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      removeBeyondPathLimit(absolute + "/" + name);
    } else {
      DeleteFileW(inside.c_str());
    }
  }
  RemoveDirectoryW(wideBeyondPathLimit(absolute).c_str());
}

bool runOnSmallStack(void (*work)(void *), void *arg, size_t bytes) {
  Work w{work, arg};
  // Without the reservation flag `bytes` would set only the memory committed at the start, and the
  // stack could still grow to the program's default size.
  const HANDLE thread = CreateThread(nullptr, bytes, startWork, &w, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) return false;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
}

// Puts a carriage return before each newline, so "a\nb" becomes "a\r\nb". Pass text with bare
// newlines: one that already has "\r\n" would get a second '\r'.
std::string nativeText(const std::string &text) {
  std::string crlf;
  for (const char ch : text) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  return crlf;
}

bool startsThreads() { return true; }
std::string prlimitProgram() { return ""; }
bool canLimitStack() { return false; }
bool canLimitFileSize() { return false; }
bool canLimitMemory() { return !kUnderAsan && !underWine(); }
bool hasPermissionBits() { return false; }
bool permissionsBind() { return false; }
unsigned newFileMode() { return 0; }
bool opensFolders() { return false; }
bool runsBuildCompiler() { return !underWine(); }
bool makesUnnamedFiles(const std::string &) { return false; }
bool makesRootsWithoutProc() { return false; }
FileLock::FileLock(const std::string &) {}
FileLock::~FileLock() {}

std::vector<std::string> otherSpellings(const std::string &name) {
  std::string upper = name;
  for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return {".\\" + name, upper};
}

#else

namespace {

struct Work {
  void (*work)(void *);
  void *arg;
};

// C linkage matches the function type that pthread_create is declared to take.
extern "C" void *startWork(void *p) {
  const Work *w = static_cast<Work *>(p);
  w->work(w->arg);
  return nullptr;
}

}  // namespace

FILE *temporaryFile() { return tmpfile(); }

// The stream reads the caller's memory in place, so `data` must outlive it. Dropping the const is
// sound because mode "rb" never writes to the buffer.
FILE *openBytes(const void *data, size_t size) {
  // An empty stream still needs a buffer to stand on.
  static char none[1];
  FILE *file = fmemopen(size == 0 ? none : const_cast<void *>(data), size, "rb");
  if (!file) throw std::runtime_error("fmemopen failed");
  return file;
}

std::vector<Source> sources() { return {Source::Memory, Source::File, Source::Pipe}; }

namespace {

void feed(int fd, const char *data, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put <= 0) break;
    data += put;
    size -= static_cast<size_t>(put);
  }
  close(fd);
}

}  // namespace

SourceStream::SourceStream(Source source, const void *data, size_t size) {
  if (source == Source::Memory) {
    file_ = openBytes(data, size);
    return;
  }
  if (source == Source::File) {
    file_ = temporaryFile();
    if (!file_ || (size > 0 && fwrite(data, 1, size, file_) != size) || fflush(file_) != 0) {
      throw std::runtime_error("cannot write a temporary file");
    }
    rewind(file_);
    return;
  }
  // Data that fits the pipe is written into it at once; more is fed by
  // cat from a temporary file. Not by a thread or a forked child: under
  // qemu-user neither gets started on some systems.
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("cannot make a pipe");
#if defined(F_SETPIPE_SZ)
  // A larger size is only a request, and the system may refuse it. The result is ignored here
  // because the capacity really granted is read back below.
  fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
#endif
  feeder_.reset(new Feeder);
#if defined(F_GETPIPE_SZ)
  const long capacity = fcntl(fds[1], F_GETPIPE_SZ);
#else
  const long capacity = 4096;
#endif
  // Nobody reads yet, so a write beyond the capacity would block forever. If the full 1048576
  // bytes were granted, 1000000 bytes go straight in and 2000000 go through cat.
  if (capacity > 0 && size <= static_cast<size_t>(capacity)) {
    feed(fds[1], static_cast<const char *>(data), size);
  } else {
    char name[] = "/tmp/mkqel-pipe-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("cannot make a temporary file");
    // feed closes the descriptor too, so the file is complete before cat opens it by name.
    feed(fd, static_cast<const char *>(data), size);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, name, O_RDONLY, 0);
    // The actions run in the order they were added: the write end must become cat's standard
    // output before the original descriptors are closed. Closing the read end in cat lets its
    // writes fail once this process stops reading.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    char cat[] = "cat";
    char *argv[] = {cat, nullptr};
    const int spawned = posix_spawnp(&feeder_->child, "cat", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // Removed once cat is done: under qemu-user the spawn may return before
    // cat has opened it.
    feeder_->temporary = name;
    // This process must drop its own copy of the write end, or the reader would never see the end
    // of input after cat exits.
    close(fds[1]);
    if (spawned != 0) {
      close(fds[0]);
      // A constructor that throws gets no destructor call, so the file is removed by hand.
      unlink(name);
      throw std::runtime_error("cannot start cat to feed a pipe");
    }
  }
  file_ = fdopen(fds[0], "rb");
  if (!file_) {
    close(fds[0]);
    throw std::runtime_error("cannot open a pipe");
  }
}

#if defined(__GLIBC__)
namespace {

// Serves the data, then fails every read; after 1000 failures it reports
// the end of input, so that a loop that ignores failures ends too.
struct Failing {
  std::string data;
  size_t pos = 0;
  long *failedReads;
};

// Hands out at most what is left: 10 bytes read through a 4-byte buffer come as 4, 4 and 2, and
// the next call is the first to fail.
ssize_t failingRead(void *cookie, char *buf, size_t size) {
  auto *f = static_cast<Failing *>(cookie);
  if (f->pos < f->data.size()) {
    const size_t n = std::min(size, f->data.size() - f->pos);
    std::memcpy(buf, f->data.data() + f->pos, n);
    f->pos += n;
    return static_cast<ssize_t>(n);
  }
  // The counter belongs to the caller and must outlive the stream. Starting from 0, failing calls
  // 1 to 1000 return -1 and call 1001 returns 0, the end of input.
  return ++*f->failedReads > 1000 ? 0 : -1;
}

int failingClose(void *cookie) {
  delete static_cast<Failing *>(cookie);
  return 0;
}

}  // namespace

FILE *failingStream(const std::string &data, long *failedReads) {
  auto *f = new Failing{data, 0, failedReads};
  cookie_io_functions_t io{failingRead, nullptr, nullptr, failingClose};
  // Once opened, the stream owns `f`, and fclose frees it through failingClose. If opening fails,
  // no close will follow, so it is deleted here.
  FILE *file = fopencookie(f, "rb", io);
  if (!file) delete f;
  return file;
}
#else
FILE *failingStream(const std::string &, long *) { return nullptr; }
#endif

Capture::Capture() : file_(open_memstream(&text_, &size_)) {
  if (!file_) throw std::runtime_error("open_memstream failed");
}

Capture::~Capture() {
  if (file_) fclose(file_);
  free(text_);
}

// open_memstream brings text_ and size_ up to date only on a flush or close, so the stream is
// closed before they are read. The buffer stays until the destructor frees it, which lets finish
// be called again.
std::string Capture::finish() {
  if (file_) fclose(file_);
  file_ = nullptr;
  return text_ ? std::string(text_, size_) : std::string();
}

std::string makeScratchFolder(const std::string &prefix) {
  std::string name = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp overwrites the six X's in place, so `name` holds the real path afterwards.
  if (!mkdtemp(&name[0])) throw std::runtime_error("mkdtemp failed");
  return name;
}

std::string makeDevice(const std::string &dir, Device device) {
  // Linux's numbers: memory devices are major 1; null 3, zero 5, full 7.
  const unsigned minor = device == Device::Null ? 3 : device == Device::Zero ? 5 : 7;
  const std::string path = dir + (device == Device::Null ? "/null" : device == Device::Zero ? "/zero" : "/full");
#if defined(__linux__)
  // Making a device node takes privileges that ordinary users lack. Any failure, including a path
  // that already exists, gives the empty string.
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) return path;
#else
  (void)minor;
#endif
  return "";
}

void sleepMilliseconds(unsigned milliseconds) { usleep(milliseconds * 1000u); }

void setEnvironment(const char *name, const char *value) { setenv(name, value, 1); }

bool isRoot() { return geteuid() == 0; }
bool hasSignals() { return true; }

// The default action of each of these ends the process, and unlike SIGKILL each can be caught or
// blocked.
std::vector<int> signalsThatEndAProcess() {
  return {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};
}
bool hasLinksAndFifos() { return true; }
bool makeFifo(const std::string &path) { return mkfifo(path.c_str(), 0644) == 0; }

void giveToNobody(const std::string &path) {
  // lchown changes a symbolic link itself rather than its target, whereas ownerOf uses stat, which
  // follows the link.
  if (lchown(path.c_str(), 65534, 65534) != 0) throw std::runtime_error("cannot give " + path + " to nobody");
}

std::string beyondPathLimit(const std::string &absolute) { return absolute; }

std::vector<std::string> namesBeyondPathLimit(const std::string &absolute) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(absolute)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void removeBeyondPathLimit(const std::string &absolute) { std::filesystem::remove_all(absolute); }

unsigned ownerOf(const std::string &path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  return st.st_uid;
}

bool runOnSmallStack(void (*work)(void *), void *arg, size_t bytes) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  const long smallest = sysconf(_SC_THREAD_STACK_MIN);
  // pthread_attr_setstacksize refuses a size below the system's minimum, so a smaller request is
  // raised to it and the work may get more stack than asked for.
  if (smallest > 0 && bytes < static_cast<size_t>(smallest)) bytes = static_cast<size_t>(smallest);
  Work w{work, arg};
  pthread_t thread;
  const bool started =
      pthread_attr_setstacksize(&attr, bytes) == 0 && pthread_create(&thread, &attr, startWork, &w) == 0;
  pthread_attr_destroy(&attr);
  // `w` is on this function's stack, so the thread has to finish before the function returns.
  if (started) pthread_join(thread, nullptr);
  return started;
}

std::string nativeText(const std::string &text) { return text; }

bool startsThreads() {
  // A cross build's tests start its commands through the emulator they
  // themselves run under.
  const char *wrapper = getenv("MKQEL_TEST_WRAPPER");
  // An unset wrapper, or one without "qemu" in it, gives true; "qemu-aarch64" gives false.
  return wrapper == nullptr || std::strstr(wrapper, "qemu") == nullptr;
}

std::string prlimitProgram() {
  for (const char *path : {"/usr/bin/prlimit", "/bin/prlimit"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

bool canLimitStack() { return !prlimitProgram().empty(); }
bool canLimitFileSize() { return !prlimitProgram().empty(); }
bool canLimitMemory() { return !kUnderAsan && !prlimitProgram().empty(); }
bool hasPermissionBits() { return true; }
// Root passes over permission bits, so a test that expects a refusal is meaningful only for
// another user.
bool permissionsBind() { return geteuid() != 0; }

unsigned newFileMode() {
  // The mask can be read only by setting it, so it is put back at once. It belongs to the whole
  // process: a file another thread creates in between gets 022. With a mask of 027 the result is
  // 0640.
  const mode_t mask = umask(022);
  umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

bool opensFolders() { return true; }
bool runsBuildCompiler() { return true; }

// The file must already exist. The call waits while another holder has the lock. If opening or
// locking fails, fd_ is -1 and the object holds no lock, without an error. O_CLOEXEC matters
// because a started program that inherited the descriptor would keep the lock alive after this
// object closes it.
FileLock::FileLock(const std::string &path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}

bool makesRootsWithoutProc() {
#if defined(__linux__)
  const char *wrapper = getenv("MKQEL_TEST_WRAPPER");
  // chroot needs root. Here any non-empty wrapper rules it out, not just qemu as in startsThreads.
  return geteuid() == 0 && !kUnderAsan && (wrapper == nullptr || *wrapper == '\0') &&
         access("/usr/sbin/chroot", X_OK) == 0 && access("/usr/bin/ldd", X_OK) == 0;
#else
  return false;
#endif
}

bool makesUnnamedFiles(const std::string &dir) {
#if defined(O_TMPFILE)
  // Support depends on the file system holding `dir`, so the only sure test is to open such a file
  // there. It has no name and vanishes on close.
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
#else
  (void)dir;
  return false;
#endif
}
std::vector<std::string> otherSpellings(const std::string &) { return {}; }

#endif
