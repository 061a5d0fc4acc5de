// mkqel in.bmp out.qel iconname: the command line driver. Every message of
// the command is written here, on standard error, and every exit status is
// chosen here. A failed conversion ends with status 0, as callers expect.
#include <cstdio>

#include "front/front.h"
#include "system/system.h"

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
  // Opening the bitmap itself for writing would empty it before it is read.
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
  // Input read forward (a pipe, or a file cut short) comes in large reads;
  // the buffer must be given, or the size is not used.
  static char inBuffer[256 * 1024];
  setvbuf(in, inBuffer, _IOFBF, sizeof inBuffer);
  ByteSource source(in);
  StreamDestination destination(out);
  const LegacyResult outcome = convertAsMkqel(source, destination, argv[3]);
  if (outcome.read.kind == Result::Kind::OutOfMemory) {
    // What was written before stays in the file.
    fflush(out);
    fputs("Virtual memory exceeded in `new'\n", stderr);
    return 255;
  }
  if (!outcome.read.ok()) fputs("Conversion failed\n", stderr);
  fclose(in);
  // A full disk shows up as a stream error or as a failed final flush.
  const bool writeFailed = ferror(out) != 0 || !outcome.written.ok();
  if (fclose(out) != 0 || writeFailed) {
    fprintf(stderr, "Can't write output .qel file %s.\n", argv[2]);
    return 1;
  }
  return 0;
}
