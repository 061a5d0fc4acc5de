// Paths and links on POSIX systems: links read as the kernel stores them
// and followed name by name as it walks a path, and files told apart by
// their device and inode.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "system/paths.h"

namespace {

bool sameStat(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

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
