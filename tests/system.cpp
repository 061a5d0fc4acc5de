#include "system.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

#if defined(_WIN32)

// tmpfile would make its file in the root folder of the drive, which only
// an administrator may write.
FILE *temporaryFile() {
  char folder[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "mkq", 0, name) == 0) {
    return nullptr;
  }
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
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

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

FILE *openBytes(const void *data, size_t size) {
  FILE *file = temporaryFile();
  if (!file) throw std::runtime_error("cannot make a temporary file");
  if (fwrite(data, 1, size, file) != size || fflush(file) != 0) {
    fclose(file);
    throw std::runtime_error("cannot write a temporary file");
  }
  rewind(file);
  return file;
}

Capture::Capture() : file_(temporaryFile()) {
  if (!file_) throw std::runtime_error("cannot make a temporary file");
}

Capture::~Capture() {
  if (file_) fclose(file_);
}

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
    const fs::path dir = base / (prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(made++));
    std::error_code error;
    if (fs::create_directory(dir, error)) return dir.generic_string();
  }
  throw std::runtime_error("cannot make a scratch folder");
}

const char *const kNullDevice = "NUL";

std::string fullDevice() {
  if (!underWine()) return "";
  const HANDLE full = CreateFileA("Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (full == INVALID_HANDLE_VALUE) return "";
  CloseHandle(full);
  return "Z:/dev/full";
}

bool runOnSmallStack(void (*work)(void *), void *arg, size_t bytes) {
  Work w{work, arg};
  const HANDLE thread = CreateThread(nullptr, bytes, startWork, &w, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) return false;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
}

std::string nativeText(const std::string &text) {
  std::string crlf;
  for (const char ch : text) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  return crlf;
}

#else

namespace {

struct Work {
  void (*work)(void *);
  void *arg;
};

extern "C" void *startWork(void *p) {
  const Work *w = static_cast<Work *>(p);
  w->work(w->arg);
  return nullptr;
}

}  // namespace

FILE *temporaryFile() { return tmpfile(); }

FILE *openBytes(const void *data, size_t size) {
  // An empty stream still needs a buffer to stand on.
  static char none[1];
  FILE *file = fmemopen(size == 0 ? none : const_cast<void *>(data), size, "rb");
  if (!file) throw std::runtime_error("fmemopen failed");
  return file;
}

Capture::Capture() : file_(open_memstream(&text_, &size_)) {
  if (!file_) throw std::runtime_error("open_memstream failed");
}

Capture::~Capture() {
  if (file_) fclose(file_);
  free(text_);
}

std::string Capture::finish() {
  if (file_) fclose(file_);
  file_ = nullptr;
  return text_ ? std::string(text_, size_) : std::string();
}

std::string makeScratchFolder(const std::string &prefix) {
  std::string name = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(&name[0])) throw std::runtime_error("mkdtemp failed");
  return name;
}

const char *const kNullDevice = "/dev/null";

std::string fullDevice() { return access("/dev/full", W_OK) == 0 ? "/dev/full" : ""; }

bool runOnSmallStack(void (*work)(void *), void *arg, size_t bytes) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  const long smallest = sysconf(_SC_THREAD_STACK_MIN);
  if (smallest > 0 && bytes < static_cast<size_t>(smallest)) bytes = static_cast<size_t>(smallest);
  Work w{work, arg};
  pthread_t thread;
  const bool started =
      pthread_attr_setstacksize(&attr, bytes) == 0 && pthread_create(&thread, &attr, startWork, &w) == 0;
  pthread_attr_destroy(&attr);
  if (started) pthread_join(thread, nullptr);
  return started;
}

std::string nativeText(const std::string &text) { return text; }

#endif
