// The parts of a path, by one rule for every system.
#include "common/paths.h"

// Splits a path by scanning its bytes back from the end to the last separator. The stem and the
// extension are cut from that file name at the same dot, so that joined they give it back.
bool isPathSeparator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::Windows && (c == '\\' || c == ':'));
}

std::string pathFileName(const std::string &path, PathStyle style) {
  size_t start = path.size();
  while (start > 0 && !isPathSeparator(path[start - 1], style)) --start;
  return path.substr(start);
}

std::string pathStem(const std::string &path, PathStyle style) {
  const std::string file = pathFileName(path, style);
  const size_t dot = file.rfind('.');
  // Only the last dot counts: "a.tar.gz" gives "a.tar".
  return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

std::string pathExtension(const std::string &path, PathStyle style) {
  const std::string file = pathFileName(path, style);
  const size_t dot = file.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : file.substr(dot);
}

std::string pathWithin(const std::string &folder, PathStyle style) {
  // A Windows "C:" already ends in a separator: "C:/" would be the drive's root, not its current
  // folder.
  if (folder.empty() || isPathSeparator(folder.back(), style)) return folder;
  return folder + "/";
}

std::string pathFolded(const std::string &path) {
  std::string f = path;
  for (char &c : f) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return f;
}
