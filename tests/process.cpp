// Starting a command with its output captured, on POSIX and on Windows.
#include "process.h"

#include "system.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>

namespace {

// One argument as the C runtime of the child splits its command line:
// backslashes are literal unless they come before a double quote.
std::string quoted(const std::string &arg) {
  // An empty argument needs the quotes, or it would vanish from the command line. Backslashes
  // alone need none: a\b passes as it is.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string q = "\"";
  size_t slashes = 0;
  for (const char ch : arg) {
    if (ch == '\\') {
      ++slashes;
      continue;
    }
    // Backslashes held back are written once it is known what follows them. One backslash before a
    // quote becomes three, then the quote: two read as one backslash, the third makes the quote
    // literal. Before any other character their number stays the same.
    q.append(ch == '"' ? 2 * slashes + 1 : slashes, '\\');
    slashes = 0;
    q += ch;
  }
  // Backslashes at the end stand before the closing quote, so they double as well; otherwise an
  // odd number would turn that quote into part of the argument.
  q.append(2 * slashes, '\\');
  return q + "\"";
}

// A temporary file that collects one of the child's output streams; the
// child inherits it, and it is removed when the last handle closes.
HANDLE captureFile() {
  char folder[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  // With 0 as its third argument GetTempFileNameA picks an unused name and creates an empty file
  // under it, which CREATE_ALWAYS below then opens anew.
  if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "mkq", 0, name) == 0) {
    throw std::runtime_error("cannot name a capture file");
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make a capture file");
  return file;
}

// What the child wrote, with its text streams' CRLF line ends as LF.
std::string drain(HANDLE file) {
  std::string data;
  // The child's inherited handle shares its file position with this one, so after the child's
  // writes the position is no longer at the start.
  LARGE_INTEGER start{};
  SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
  char buf[4096];
  for (DWORD n; ReadFile(file, buf, sizeof buf, &n, nullptr) && n > 0;) data.append(buf, n);
  CloseHandle(file);
  std::string text;
  for (size_t i = 0; i < data.size(); ++i) {
    // Works on the whole output, so a CRLF split between two reads is still found. Only the CR
    // right before an LF goes: CR CR LF becomes CR LF, and a lone CR stays.
    if (!(data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')) text += data[i];
  }
  return text;
}

// A started child between start and finish. Copies share the same handles, and finish closes them,
// so it may run on one copy only, once.
struct Started {
  HANDLE process = nullptr;
  HANDLE job = nullptr;
  HANDLE out = nullptr;
  HANDLE err = nullptr;
  double hangSeconds = 0;
  RunResult failed{127, "", ""};  // when process is null
};

// Gives the child its three standard handles and leaves the process, job and captures to finish. A
// program that cannot be started is no exception here: process stays null and failed carries code
// 127 with a message. Exceptions are for a setup that cannot be made.
Started start(const std::string &program, const std::vector<std::string> &args,
              const RunOptions &options) {
  if (options.stackKiB != 0 || options.fileKiB != 0) {
    throw std::runtime_error("Windows sets no limit on a process's stack or file size");
  }
  std::string line = quoted(program);
  for (const auto &a : args) line += " " + quoted(a);
  const HANDLE out = captureFile();
  const HANDLE err = captureFile();
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE in = INVALID_HANDLE_VALUE;
  if (options.pipedInput) {
    // The input written whole into the pipe before the child starts.
    HANDLE writeEnd = INVALID_HANDLE_VALUE;
    // Nothing reads the pipe yet, so its buffer is asked for larger than the input, to let the
    // write below complete without a reader.
    if (!CreatePipe(&in, &writeEnd, &inherit, static_cast<DWORD>(options.input.size() + 4096))) {
      throw std::runtime_error("cannot make a pipe");
    }
    // A child that inherited the write end would hold its own input open and never see the end of
    // it.
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    DWORD put = 0;
    if (!options.input.empty() &&
        (!WriteFile(writeEnd, options.input.data(), static_cast<DWORD>(options.input.size()), &put, nullptr) ||
         put != options.input.size())) {
      throw std::runtime_error("the input does not fit a pipe");
    }
    CloseHandle(writeEnd);
  } else {
    in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                     nullptr);
  }
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in;
  start.hStdOutput = out;
  start.hStdError = err;
  PROCESS_INFORMATION child{};
  // A job limits the child's memory; the child starts once it is in it.
  HANDLE job = nullptr;
  if (options.addressSpaceMiB != 0) {
    job = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit{};
    limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    // MiB to bytes: 64 gives 67108864. The cast comes first so that the shift is done in the width
    // of SIZE_T.
    limit.ProcessMemoryLimit = static_cast<SIZE_T>(options.addressSpaceMiB) << 20;
    if (!job || !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limit, sizeof limit)) {
      throw std::runtime_error("cannot limit a process's memory");
    }
  }
  // With no separate program name, Windows takes it from the first word of the line, hence
  // quoted(program) above. Handles must be inherited for the standard handles to reach the child.
  const BOOL started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                      nullptr, options.cwd.empty() ? nullptr : options.cwd.c_str(), &start,
                                      &child);
  CloseHandle(in);
  Started s;
  s.hangSeconds = options.hangSeconds;
  if (!started) {
    CloseHandle(out);
    CloseHandle(err);
    if (job) CloseHandle(job);
    s.failed.err = "cannot start " + program + "\n";
    return s;
  }
  // The child is still suspended, so if it cannot join the job it ends with code 126 before
  // running any of its code without the limit.
  if (job && !AssignProcessToJobObject(job, child.hProcess)) {
    TerminateProcess(child.hProcess, 126);
  }
  ResumeThread(child.hThread);
  CloseHandle(child.hThread);
  s.process = child.hProcess;
  s.job = job;
  s.out = out;
  s.err = err;
  return s;
}

// Waits first and reads the captures afterwards, so that they hold all the child wrote. A hang
// gives -2 whatever the exit code says.
RunResult finish(Started &s) {
  if (!s.process) return s.failed;
  const auto wait = static_cast<DWORD>(s.hangSeconds * 1000);
  bool hung = false;
  if (WaitForSingleObject(s.process, wait) == WAIT_TIMEOUT) {
    TerminateProcess(s.process, 1);
    // TerminateProcess only asks for the end and returns at once; this wait lasts until the
    // process is really gone.
    WaitForSingleObject(s.process, INFINITE);
    hung = true;
  }
  DWORD code = 0;
  GetExitCodeProcess(s.process, &code);
  CloseHandle(s.process);
  if (s.job) CloseHandle(s.job);
  // An exception that ends a process (an access violation, abort's fast
  // fail) leaves its NTSTATUS, 0xC0000000 and above, as the exit code.
  RunResult r{hung ? -2 : code >= 0xC0000000u ? -1 : static_cast<int>(code), "", ""};
  r.out = drain(s.out);
  r.err = drain(s.err);
  return r;
}

}  // namespace

#else
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

// Handed to posix_spawnp, so the child gets this process's environment.
extern char **environ;

namespace {

std::string drain(int fd) {
  std::string data;
  // The child wrote through a duplicate of this descriptor, which shares its offset, so reading
  // must go back to the start.
  lseek(fd, 0, SEEK_SET);
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) data.append(buf, static_cast<size_t>(n));
  close(fd);
  return data;
}

// A temporary file that collects one of the child's output streams.
int captureFile() {
  char name[] = "/tmp/mkqel-capture-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  // The name goes at once, while the file lives on through its open descriptors; nothing is left
  // behind even if the test program dies.
  unlink(name);
  return fd;
}

// The descriptors belong to this record until finish drains and closes them; finish also reaps the
// pid.
struct Started {
  pid_t pid;  // -1: it could not be started
  int out;
  int err;
  double hangSeconds;
};

std::vector<std::string> limitsCommand(unsigned long addressSpaceMiB, unsigned long stackKiB,
                                       unsigned long fileKiB);

// The child is started with posix_spawn, not fork: under qemu-user a
// forked child of some programs never gets past the fork. Limits are set
// by util-linux's prlimit, which then runs the program (limitsCommand).
Started start(const std::string &program, const std::vector<std::string> &args,
              const RunOptions &options) {
  // Built from the outside in. With asNobody and fileKiB 4 it reads setpriv ... -- prlimit
  // --fsize=4096 -- program args. Each tool replaces itself with the next, so the pid stays that
  // of the program. If the program is missing, the spawn still succeeds and the tool's own exit
  // status tells of it.
  std::vector<std::string> command;
  if (options.asNobody) command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  for (const std::string &word : limitsCommand(options.addressSpaceMiB, options.stackKiB, options.fileKiB)) {
    command.push_back(word);
  }
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char *> argv;
  // These pointers lead into the strings of command, which must not change or move until the spawn
  // is done.
  for (std::string &a : command) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  const int outFd = captureFile();
  const int errFd = captureFile();
  // The input through a pipe, written whole before the child starts: it
  // must fit the pipe.
  int inPipe[2] = {-1, -1};
  if (options.pipedInput) {
    if (pipe(inPipe) != 0) throw std::runtime_error("cannot make a pipe");
#if defined(F_SETPIPE_SZ)
    // Asks for 1 MiB. Should the system refuse, the pipe keeps its size and the loop below finds
    // out whether the input fits.
    fcntl(inPipe[1], F_SETPIPE_SZ, 1 << 20);
#endif
    // With no reader yet, a blocking write to a full pipe would wait forever; this way it fails
    // and the loop throws. A partial write just moves done forward.
    fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    for (size_t done = 0; done < options.input.size();) {
      const ssize_t put = write(inPipe[1], options.input.data() + done, options.input.size() - done);
      if (put <= 0) throw std::runtime_error("the input does not fit a pipe");
      done += static_cast<size_t>(put);
    }
    // Closed before the spawn so that the child does not inherit it; with no writer left, the
    // child meets end of file after the input.
    close(inPipe[1]);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.pipedInput) {
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_addclose(&actions, inPipe[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  // Changes the folder in the child alone. It happens before the program is looked up, so a
  // relative path with a slash counts from cwd.
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  // An ignored signal stays ignored in the child.
  const auto xfsz = options.fileSizeSignalIgnored ? signal(SIGXFSZ, SIG_IGN) : SIG_DFL;
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The disposition belongs to the whole process, so it is put back as soon as the child has taken
  // its copy. With the signal ignored, a write past the file size limit fails with an error
  // instead of killing the child.
  if (options.fileSizeSignalIgnored) signal(SIGXFSZ, xfsz);
  posix_spawn_file_actions_destroy(&actions);
  if (options.pipedInput) close(inPipe[0]);
  // posix_spawnp returns the error instead of setting errno, and pid has no defined value then;
  // finish looks for -1.
  if (spawned != 0) pid = -1;
  return Started{pid, outFd, errFd, options.hangSeconds};
}

// The words that run a program under the limits asked for (0: none).
std::vector<std::string> limitsCommand(unsigned long addressSpaceMiB, unsigned long stackKiB,
                                       unsigned long fileKiB) {
  // No words means no prlimit at all, so a run without limits works where the tool is missing.
  if (addressSpaceMiB == 0 && stackKiB == 0 && fileKiB == 0) return {};
  const std::string prlimit = prlimitProgram();
  if (prlimit.empty()) throw std::runtime_error("no prlimit to set a child's limits");
  std::vector<std::string> words{prlimit};
  // prlimit takes bytes: 64 MiB becomes 67108864, and in the lines below 8192 KiB becomes 8388608.
  if (addressSpaceMiB != 0) words.push_back("--as=" + std::to_string(addressSpaceMiB << 20));
  if (stackKiB != 0) words.push_back("--stack=" + std::to_string(stackKiB << 10));
  if (fileKiB != 0) words.push_back("--fsize=" + std::to_string(fileKiB << 10));
  // Ends prlimit's own options, so that nothing after it is taken for one.
  words.push_back("--");
  return words;
}

// Polls every 2 ms instead of blocking, so that the deadline can be kept. The code is the exit
// status, -1 for a child ended by a signal, or -2 for one killed here as hung.
RunResult finish(Started &s) {
  if (s.pid < 0) {
    close(s.out);
    close(s.err);
    return RunResult{127, "", "cannot start the program\n"};
  }
  int wstatus = 0;
  bool hung = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(s.hangSeconds);
  struct rusage usage = {};
  while (wait4(s.pid, &wstatus, WNOHANG, &usage) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(s.pid, SIGKILL);
      // Blocks until the killed child is reaped, so no zombie stays and its writing is over before
      // the captures are read.
      wait4(s.pid, &wstatus, 0, &usage);
      hung = true;
      break;
    }
    usleep(2000);
  }
  RunResult r{hung ? -2 : WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, "", ""};
  // wait4 gives the usage of this one child, where getrusage would mix in children waited for
  // earlier. Linux counts ru_maxrss in KiB.
  r.peakKiB = usage.ru_maxrss;
  r.out = drain(s.out);
  r.err = drain(s.err);
  return r;
}

}  // namespace

#endif

RunResult run(const std::string &program, const std::vector<std::string> &args,
              const RunOptions &options) {
  Started s = start(program, args, options);
  return finish(s);
}

// Gives the platform's record a name inside Child, for started_ to point to. The leading :: is
// needed, since a plain Started here would mean this struct itself.
struct Child::Started : ::Started {
  explicit Started(const ::Started &s) : ::Started(s) {}
};

// Returns while the child runs. The hang limit is used as given, also under a wrapper, and counts
// from wait().
Child::Child(const std::string &program, const std::vector<std::string> &args, const RunOptions &options,
             bool wrapped) {
  const auto command = wrapped ? underTest(program, args) : std::pair{program, args};
  started_ = new Started(start(command.first, command.second, options));
}

// Frees the record only; reaping the child and closing its captures is the work of wait().
Child::~Child() { delete started_; }

// To be called once, because finish closes the captures.
RunResult Child::wait() { return finish(*started_); }

#if defined(_WIN32)
void Child::signal(int) { throw std::runtime_error("Windows sends no signals"); }
std::vector<std::string> Child::openFiles() const { return {}; }
#else
void Child::signal(int number) { kill(started_->pid, number); }
std::vector<std::string> Child::openFiles() const {
  std::vector<std::string> paths;
  const std::string folder = "/proc/" + std::to_string(started_->pid) + "/fd";
  DIR *fds = opendir(folder.c_str());
  if (fds == nullptr) return paths;
  while (const dirent *e = readdir(fds)) {
    char target[4096];
    // The entries . and .. are no links, so readlink fails on them and they drop out. It writes no
    // terminating null, hence the length n. Pipes and sockets are listed too, under names like
    // pipe:[123].
    const ssize_t n = readlink((folder + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n > 0) paths.emplace_back(target, static_cast<size_t>(n));
  }
  closedir(fds);
  return paths;
}
#endif

size_t unnamedTemporariesOf(const Child &child, const std::string &dir) {
  size_t n = 0;
  // Linux shows an unnamed file made with O_TMPFILE as dir/#inode (deleted), so the prefix tells
  // it from named ones. A file open on two descriptors counts twice, and dir must come without a
  // trailing slash.
  for (const std::string &open : child.openFiles()) n += open.rfind(dir + "/#", 0) == 0;
  return n;
}

// With the wrapper "valgrind -q", program p and argument a, the result is valgrind with -q, p, a.
// Words split at white space only; quotes have no meaning. The program is always added, so front()
// exists even when the variable holds nothing but blanks.
std::pair<std::string, std::vector<std::string>> underTest(const std::string &program,
                                                           const std::vector<std::string> &args) {
  if (!underWrapper()) return {program, args};
  std::istringstream words(getenv("MKQEL_TEST_WRAPPER"));
  std::vector<std::string> command;
  for (std::string w; words >> w;) command.push_back(w);
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());
  const std::string wrapper = command.front();
  command.erase(command.begin());
  return {wrapper, command};
}

// Starts every command before waiting for the first, so that they run side by side. Results keep
// the order of the commands, and each hang limit counts from its own finish.
std::vector<RunResult> runTogether(const std::vector<std::pair<std::string, std::vector<std::string>>> &commands,
                                   const RunOptions &options) {
  std::vector<Started> started;
  for (const auto &[program, args] : commands) started.push_back(start(program, args, options));
  std::vector<RunResult> results;
  for (Started &s : started) results.push_back(finish(s));
  return results;
}

// A variable set to nothing counts as no wrapper.
bool underWrapper() {
  const char *wrapper = getenv("MKQEL_TEST_WRAPPER");
  return wrapper != nullptr && *wrapper != '\0';
}

RunResult runMkqel(const std::vector<std::string> &args, RunOptions options) {
  return runUnderTest(MKQEL_PATH, args, options);
}

// Without threads, convert -j 8 -o out x runs as convert -j 1 -o out x, and convert -o out x
// becomes the same.
RunResult runQeltool(const std::vector<std::string> &args, RunOptions options) {
  if (startsThreads() || args.empty() || args[0] != "convert") return runUnderTest(QELTOOL_PATH, args, options);
  // Where no thread starts (qemu-user here), a convert into a folder runs
  // on this one: -j 1 in place of a count of threads asked for, or put in.
  // A count the command refuses stays, for its message.
  const auto threads = [](const std::string &count) {
    // True for 2 to 128 only, so 0, 200 or abc pass unchanged. The length test comes first and
    // keeps atoi within range.
    return count.size() <= 3 && count.find_first_not_of("0123456789") == std::string::npos &&
           std::atoi(count.c_str()) >= 2 && std::atoi(count.c_str()) <= 128;
  };
  std::vector<std::string> one{args[0]};
  bool counted = false;
  for (size_t i = 1; i < args.size(); ++i) {
    // A -j as the last word has no count to replace and is passed on as it stands.
    const bool jobs = (args[i] == "-j" || args[i] == "--jobs") && i + 1 < args.size();
    counted = counted || jobs;
    one.push_back(args[i]);
    // Steps over the count as well, so that it is not looked at as an option in the next round.
    if (jobs) one.push_back(threads(args[++i]) ? "1" : args[i]);
  }
  if (!counted) one.insert(one.begin() + 1, {"-j", "1"});
  // Decides at the end which list is used: a convert that names no folder runs with its arguments
  // untouched. The prefix test also accepts --output-dir=out.
  const bool toFolder = std::any_of(one.begin(), one.end(), [](const std::string &a) {
    return a == "-o" || a.rfind("--output-dir", 0) == 0;
  });
  return runUnderTest(QELTOOL_PATH, toFolder ? one : args, options);
}

// The common path of runMkqel and runQeltool. The hang limit is only ever raised, so a longer one
// asked for stays, and options is a copy, so the caller's own is not changed.
RunResult runUnderTest(const std::string &program, const std::vector<std::string> &args,
                       RunOptions options) {
  // A wrapper such as valgrind starts slowly: the limit then only catches
  // a hang.
  if (underWrapper() && options.hangSeconds < kWrappedHangSeconds) options.hangSeconds = kWrappedHangSeconds;
  const auto command = underTest(program, args);
  return run(command.first, command.second, options);
}
