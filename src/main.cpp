// mkqel in.bmp out.qel iconname: the command line driver. Every message of
// the command is written here, on standard error.
#include <sys/stat.h>

#include <cstdio>

#include "bmp2qel.h"

namespace {

// True when `path` names the file already open as `in`, so that opening it
// for writing would empty the bitmap before it is read.
bool isOpenFile(FILE *in, const char *path) {
  struct stat opened {};
  struct stat named {};
  return fstat(fileno(in), &opened) == 0 && stat(path, &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    fputs("Usage: mkqel in.bmp out.qel iconname\n", stderr);
    return 0;
  }
  FILE *in = fopen(argv[1], "rb");
  if (!in) {
    fprintf(stderr, "Input .bmp file %s not found.\n", argv[1]);
    return 0;
  }
  if (isOpenFile(in, argv[2])) {
    fprintf(stderr, "Can't create output .qel file %s: it is the input file.\n",
            argv[2]);
    fclose(in);
    return 0;
  }
  FILE *out = fopen(argv[2], "w");
  if (!out) {
    fprintf(stderr, "Can't create output .qel file %s.\n", argv[2]);
    fclose(in);
    return 0;
  }
  // Large bitmaps are read in a few large reads rather than many 4 KiB ones.
  setvbuf(in, nullptr, _IOFBF, 256 * 1024);
  if (!bmp2qel(in, out, argv[3])) fputs("Conversion failed\n", stderr);
  fclose(in);
  // A full disk shows up as a stream error or as a failed final flush.
  const bool writeFailed = ferror(out) != 0;
  if (fclose(out) != 0 || writeFailed) {
    fprintf(stderr, "Can't write output .qel file %s.\n", argv[2]);
    return 1;
  }
  return 0;
}
