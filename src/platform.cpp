#include "platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

bool isOpenFile(FILE *in, const char *path) {
  struct stat opened {};
  struct stat named {};
  return fstat(fileno(in), &opened) == 0 && stat(path, &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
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

bool readAt(FILE *file, void *dst, size_t count, uint64_t offset) {
  const int fd = fileno(file);
  auto *p = static_cast<char *>(dst);
  while (count > 0) {
    const ssize_t got = pread(fd, p, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    count -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

bool canWriteThrough(FILE *out) { return fileno(out) >= 0; }

int writeThrough(FILE *out, const void *data, size_t count) {
  const int fd = fileno(out);
  const auto *p = static_cast<const char *>(data);
  while (count > 0) {
    const ssize_t put = write(fd, p, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return put < 0 ? errno : EIO;
    p += put;
    count -= static_cast<size_t>(put);
  }
  return 0;
}

int64_t positionOf(FILE *out) { return static_cast<int64_t>(ftello(out)); }

bool seekForward(FILE *file, uint64_t count) {
  return fseeko(file, static_cast<off_t>(count), SEEK_CUR) == 0;
}

FILE *createBeside(const char *path, bool binary, std::string *temporary, int *error) {
  const char *slash = std::strrchr(path, '/');
  const std::string folder = slash ? std::string(path, static_cast<size_t>(slash - path) + 1) : "";
  std::string name = folder + "." + (slash ? slash + 1 : path) + ".XXXXXX";
  const int fd = mkstemp(&name[0]);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  FILE *file = fdopen(fd, binary ? "wb" : "w");
  if (!file) {
    *error = errno;
    close(fd);
    unlink(name.c_str());
    return nullptr;
  }
  *temporary = name;
  return file;
}

void takePermissions(FILE *file, const char *path) {
  struct stat st {};
  mode_t mode;
  if (stat(path, &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fileno(file), mode);
}

int replaceFile(const char *from, const char *to) { return rename(from, to) == 0 ? 0 : errno; }

namespace {

char interruptedPath[4096];

extern "C" void removeAndStop(int signal) {
  if (interruptedPath[0] != '\0') unlink(interruptedPath);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void removeOnInterrupt(const char *path) {
  if (path == nullptr || std::strlen(path) >= sizeof interruptedPath) {
    interruptedPath[0] = '\0';
    return;
  }
  std::strcpy(interruptedPath, path);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal, removeAndStop);
}

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
bool haveSsse3() { return __builtin_cpu_supports("ssse3"); }
bool haveAvx2() { return __builtin_cpu_supports("avx2"); }
#else
bool haveSsse3() { return false; }
bool haveAvx2() { return false; }
#endif
