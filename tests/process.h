// Runs a program as a child process and collects what it wrote.
#ifndef MKQEL_TESTS_PROCESS_H
#define MKQEL_TESTS_PROCESS_H

#include <string>
#include <utility>
#include <vector>

struct RunResult {
  int status;  // exit status; -1: killed by a signal; -2: killed when it hung
  std::string out;
  std::string err;
  long peakKiB = 0;  // the most memory it held (resident), 0: not known here
};

struct RunOptions {
  std::string cwd;                    // working folder; empty: the test's own
  unsigned long addressSpaceMiB = 0;  // limit on the child's memory, 0: none
  unsigned long stackKiB = 0;         // limit on the child's stack, 0: none
  unsigned long fileKiB = 0;          // limit on the files it writes, 0: none
  bool fileSizeSignalIgnored = false;  // start it with SIGXFSZ ignored, so that
                                      // a write past that limit fails instead
  double hangSeconds = 60;            // the child is killed after this long
  std::string input;                  // what the child reads from its standard
                                      // input, through a pipe (else none)
  bool pipedInput = false;            // give it `input` through a pipe
  bool asNobody = false;              // run as the user nobody (as root only),
                                      // who must reach the program: setpriv's
                                      // exec does, with root's capabilities; a
                                      // wrapper such as valgrind does not
};

// A command under test, run through MKQEL_TEST_WRAPPER when that is set
// (for example "valgrind --error-exitcode=1 -q"); the hang limit is then at
// least kWrappedHangSeconds.
constexpr double kWrappedHangSeconds = 60;
RunResult runUnderTest(const std::string &program, const std::vector<std::string> &args,
                       RunOptions options = {});
RunResult runMkqel(const std::vector<std::string> &args, RunOptions options = {});
RunResult runQeltool(const std::vector<std::string> &args, RunOptions options = {});
bool underWrapper();

// A command started and left running, to be sent signals while it runs.
// Only where hasSignals().
class Child {
 public:
  // A command under test (through MKQEL_TEST_WRAPPER), or, when not
  // `underTest`, a program of the system's.
  Child(const std::string &program, const std::vector<std::string> &args, const RunOptions &options = {},
        bool underTest = true);
  ~Child();
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;
  void signal(int number);
  // The files it holds open, by the paths the system gives them (a file
  // with no name, in a folder, as "FOLDER/#123 (deleted)"); none where the
  // system does not tell (only Linux's /proc does).
  std::vector<std::string> openFiles() const;
  // Waits for it to end, and collects what it wrote.
  RunResult wait();

 private:
  struct Started;
  Started *started_;
};
// The temporary files `child` holds open in the folder `dir` with no name
// (where the system makes such files, and tells which files a process
// holds).
size_t unnamedTemporariesOf(const Child &child, const std::string &dir);

// A command under test, started through MKQEL_TEST_WRAPPER as runUnderTest does.
std::pair<std::string, std::vector<std::string>> underTest(const std::string &program,
                                                           const std::vector<std::string> &args);

RunResult run(const std::string &program, const std::vector<std::string> &args,
              const RunOptions &options = {});
// Starts every command, each a program and its arguments, before waiting
// for any: they run at the same time.
std::vector<RunResult> runTogether(const std::vector<std::pair<std::string, std::vector<std::string>>> &commands,
                                   const RunOptions &options = {});

#endif
