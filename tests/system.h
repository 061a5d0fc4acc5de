// What differs between the systems the tests run on: streams over memory,
// pipes and failing streams, scratch folders, devices, threads, text line
// ends, and what each system can do, asked as capabilities so that tests
// skip by what is missing. Windows has no stream over memory, so there
// openBytes gives a temporary file that is removed when it is closed.
#ifndef MKQEL_TESTS_SYSTEM_H
#define MKQEL_TESTS_SYSTEM_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// A stream that reads the `size` bytes at `data`, which must outlive it.
// Throws std::runtime_error when it cannot be made.
FILE *openBytes(const void *data, size_t size);

// A new temporary file, open for reading and writing in binary, removed
// when it is closed; null when it cannot be made.
FILE *temporaryFile();

// Where an input comes from: a stream over memory (read forward, like a
// pipe), a regular file (whose rows are read where they lie), or a pipe
// fed by another process or thread.
enum class Source { Memory, File, Pipe };
const char *nameOf(Source source);
// The sources this system offers: Windows has no stream over memory.
std::vector<Source> sources();

// A stream that reads `size` bytes from `source`. The bytes must outlive
// it. Throws std::runtime_error when it cannot be made.
class SourceStream {
 public:
  SourceStream(Source source, const void *data, size_t size);
  ~SourceStream();
  SourceStream(const SourceStream &) = delete;
  SourceStream &operator=(const SourceStream &) = delete;
  FILE *get() const { return file_; }

 private:
  FILE *file_ = nullptr;
  struct Feeder;
  std::unique_ptr<Feeder> feeder_;
};

// A stream that gives `data` and then fails every read, counting them in
// `*failedReads`; after a bounded number of failures it reports the end
// of input instead. Null where the system cannot make one.
FILE *failingStream(const std::string &data, long *failedReads);

// A stream that keeps what is written to it.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture &) = delete;
  Capture &operator=(const Capture &) = delete;
  FILE *stream() const { return file_; }
  // Closes the stream and gives all that was written to it.
  std::string finish();

 private:
  FILE *file_ = nullptr;
  char *text_ = nullptr;
  size_t size_ = 0;
};

// A new, empty folder in the system's temporary folder, its name starting
// with `prefix`. Throws std::runtime_error when it cannot be made.
std::string makeScratchFolder(const std::string &prefix);

// A device made for a test in the folder `dir`, never the system's own:
// the null device, one that refuses every write for want of space, one of
// endless zeros. "" where none can be made here (making a device node
// needs root; Windows has its NUL device alone).
enum class Device { Null, Full, Zero };
std::string makeDevice(const std::string &dir, Device device);

// Runs `work(arg)` on a new thread with a stack of `bytes`, or of the
// system's smallest where that is larger (128 KiB on some ARM systems);
// false when no such thread could be started. Only where startsThreads().
bool runOnSmallStack(void (*work)(void *), void *arg, size_t bytes);

// `text` with its line ends as a text stream writes them here: CRLF on
// Windows, LF elsewhere.
std::string nativeText(const std::string &text);

// Sets an environment variable of this process, which its children get.
void setEnvironment(const char *name, const char *value);

// Waits this long.
void sleepMilliseconds(unsigned milliseconds);

// Makes a named pipe at `path`; false where the system has none.
bool makeFifo(const std::string &path);
// Gives the file at `path` (a link itself, not what it names) to the user
// nobody (run as root).
void giveToNobody(const std::string &path);
// The user who owns a file (0 where files have no owner).
unsigned ownerOf(const std::string &path);
// An absolute path as the test's own file calls reach it past Windows'
// limit of 260 characters (the \\?\ form there; the path itself elsewhere).
std::string beyondPathLimit(const std::string &absolute);
// The names in such a folder, sorted, and the removal of one with all it
// holds.
std::vector<std::string> namesBeyondPathLimit(const std::string &absolute);
void removeBeyondPathLimit(const std::string &absolute);

// An exclusive lock on the file at `path`, as flock(2) takes one, held
// until it is destroyed; not held where the system has no such lock.
class FileLock {
 public:
  explicit FileLock(const std::string &path);
  ~FileLock();
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// What this system can do.
// Symbolic links and named pipes, made as POSIX makes them.
bool hasLinksAndFifos();
// Whether this process runs as root (or, on Windows, as what passes for it).
bool isRoot();
// Signals sent to a child: the POSIX ones, not on Windows; those of them
// that end a process and can be caught.
bool hasSignals();
std::vector<int> signalsThatEndAProcess();
// A new thread in this process: none starts under qemu-user on some
// systems, where pthread_create never returns.
bool startsThreads();
// util-linux's prlimit, which sets a child's limits, or "" without it.
std::string prlimitProgram();
// A limit on a child's stack, or on the size of the files it writes.
bool canLimitStack();
bool canLimitFileSize();
// A limit on a child's memory that the child is held to: not under wine,
// and not for programs built with AddressSanitizer.
bool canLimitMemory();
// Permission bits on files, beyond read-only, and whether they bind this
// process (they do not bind root).
bool hasPermissionBits();
bool permissionsBind();
// The permission bits a new file gets here.
unsigned newFileMode();
// A folder opened as a stream (read as bytes, a read then fails).
bool opensFolders();
// The build machine's C compiler, started from the tests with the streams
// and exit status it is given (not so under wine).
bool runsBuildCompiler();
// Whether the system makes a file with no name in the folder `dir`
// (Linux's O_TMPFILE, where the folder's file system takes it).
bool makesUnnamedFiles(const std::string &dir);
// Whether a child can be run with a folder as its root (chroot(8), as
// root), where it finds no /proc: not for programs built with
// AddressSanitizer, which needs it, nor under an emulator.
bool makesRootsWithoutProc();
// Other names for the file `name` in the working folder that name the same
// file on this system, such as ".\NAME" and the name in capitals on Windows.
std::vector<std::string> otherSpellings(const std::string &name);

#endif
