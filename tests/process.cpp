#include "process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace {

std::string drain(int fd) {
  std::string data;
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
  unlink(name);
  return fd;
}

}  // namespace

RunResult run(const std::string &program, const std::vector<std::string> &args,
              const RunOptions &options) {
  const int outFd = captureFile();
  const int errFd = captureFile();
  std::vector<char *> argv{const_cast<char *>(program.c_str())};
  for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.addressSpaceMiB != 0) {
      const rlim_t bytes = static_cast<rlim_t>(options.addressSpaceMiB) << 20;
      const rlimit limit{bytes, bytes};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    if (options.fileKiB != 0) {
      // A write past the limit then fails with EFBIG instead of a signal.
      signal(SIGXFSZ, SIG_IGN);
      const rlim_t bytes = static_cast<rlim_t>(options.fileKiB) << 10;
      const rlimit limit{bytes, bytes};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (options.stackKiB != 0) {
      const rlim_t bytes = static_cast<rlim_t>(options.stackKiB) << 10;
      const rlimit limit{bytes, bytes};
      if (setrlimit(RLIMIT_STACK, &limit) != 0) _exit(126);
    }
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  bool hung = false;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(options.hangSeconds);
  while (waitpid(pid, &wstatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      hung = true;
      break;
    }
    usleep(2000);
  }
  RunResult r{hung ? -2 : WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, "", ""};
  lseek(outFd, 0, SEEK_SET);
  lseek(errFd, 0, SEEK_SET);
  r.out = drain(outFd);
  r.err = drain(errFd);
  return r;
}

bool underWrapper() {
  const char *wrapper = getenv("MKQEL_TEST_WRAPPER");
  return wrapper != nullptr && *wrapper != '\0';
}

RunResult runMkqel(const std::vector<std::string> &args, RunOptions options) {
  return runUnderTest(MKQEL_PATH, args, options);
}

RunResult runQeltool(const std::vector<std::string> &args, RunOptions options) {
  return runUnderTest(QELTOOL_PATH, args, options);
}

RunResult runUnderTest(const std::string &program, const std::vector<std::string> &args,
                       RunOptions options) {
  if (!underWrapper()) return run(program, args, options);
  // A wrapper such as valgrind starts slowly: the limit then only catches
  // a hang.
  if (options.hangSeconds < kWrappedHangSeconds) options.hangSeconds = kWrappedHangSeconds;
  std::istringstream words(getenv("MKQEL_TEST_WRAPPER"));
  std::vector<std::string> command;
  for (std::string w; words >> w;) command.push_back(w);
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());
  const std::string wrapper = command.front();
  command.erase(command.begin());
  return run(wrapper, command, options);
}
