#include "platform.h"

#include <sys/stat.h>

bool isOpenFile(FILE *in, const char *path) {
  struct stat opened {};
  struct stat named {};
  return fstat(fileno(in), &opened) == 0 && stat(path, &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}
