// qeltool: the same conversion as mkqel under a strict contract, an
// explanation of any bitmap, and the way back from an icon source file to
// a bitmap. Every message is written here, on standard error, as
// "qeltool: FILE: reason"; the status is 0 on success, 1 when an input or
// an output fails, and 2 for a usage error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "convert.h"
#include "explain.h"
#include "names.h"
#include "platform.h"
#include "qel_reader.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char *const kUsageText =
    "Usage: qeltool convert IN.bmp OUT.qel NAME\n"
    "       qeltool explain IN.bmp\n"
    "       qeltool unpack IN.qel OUT.bmp\n"
    "       qeltool help [convert | explain | unpack]\n"
    "       qeltool --help | --version\n";

const char *const kConvertHelp =
    "qeltool convert IN.bmp OUT.qel NAME\n"
    "  Converts the bitmap IN.bmp into the icon source file OUT.qel, the same text\n"
    "  mkqel writes, with identifiers that begin with NAME. It refuses, before\n"
    "  writing anything, what mkqel refuses and also a palette count outside 1 to\n"
    "  256, a pixel index beyond the palette, and a file too short for its pixel\n"
    "  rows. OUT.qel is replaced in one step on success and left as it was on\n"
    "  failure. NAME must be a C identifier and no C or C++ keyword.\n";

const char *const kExplainHelp =
    "qeltool explain IN.bmp\n"
    "  Tells what IN.bmp is: its size, header, pixels and where they lie, its\n"
    "  largest pixel index, what mkqel writes for it or why it refuses or cuts it\n"
    "  short, and what qeltool convert says of it. The status is 0 when qeltool\n"
    "  convert would convert it, else 1.\n";

const char *const kUnpackHelp =
    "qeltool unpack IN.qel OUT.bmp\n"
    "  Writes the bitmap that an icon source file came from: an uncompressed BMP\n"
    "  with a 40-byte info header, rows bottom first; the indexed form at the\n"
    "  fewest of 1, 4 or 8 bits that hold its largest pixel index, with its\n"
    "  palette, and the direct-colour form at 24 bits. Converting it again with\n"
    "  the same NAME gives the same text. It reads the text mkqel writes, also\n"
    "  with CRLF line ends, other white space and comments.\n";

int fail(const std::string &file, const std::string &reason, int status = kFailed) {
  fprintf(stderr, "qeltool: %s: %s\n", file.c_str(), reason.c_str());
  return status;
}

int usage(const char *problem) {
  fprintf(stderr, "qeltool: %s\n%sTry 'qeltool --help'.\n", problem, kUsageText);
  return kUsage;
}

std::string cannot(const char *what, int error) {
  return std::string("cannot ") + what + ": " + std::strerror(error);
}

std::string cannot(const char *what, const Error &err) { return cannot(what, err.code); }

// Writes `OUT` through a temporary file beside it, which `write` fills and
// which replaces OUT only when everything was written.
template <typename Write>
int replaceAtomically(const char *out, bool binary, Write write) {
  std::string temporary;
  FILE *file = nullptr;
  Error err;
  if (!createBeside(out, binary, &file, &temporary, &err)) return fail(out, cannot("create", err));
  removeOnInterrupt(temporary.c_str());
  std::string failure;
  const int status = write(file, &failure);
  takePermissions(file, out);
  errno = 0;
  const bool unwritten = ferror(file) != 0;
  const int closed = fclose(file);
  if (status == kOk && (unwritten || closed != 0)) {
    failure = cannot("write", errno != 0 ? errno : EIO);
  }
  if (status == kOk && failure.empty() && !replaceFile(temporary.c_str(), out, &err)) {
    failure = cannot("replace it", err);
  }
  if (status != kOk || !failure.empty()) remove(temporary.c_str());
  removeOnInterrupt(nullptr);
  if (status != kOk) return status;
  return failure.empty() ? kOk : fail(out, failure);
}

// Opens the input, which must not be the output, by path or through a
// link; else says why and sets `status`.
FILE *openInput(const char *inPath, const char *outPath, int *status) {
  FILE *in = fopen(inPath, "rb");
  if (!in) {
    *status = fail(inPath, cannot("open", errno));
    return nullptr;
  }
  if (isOpenFile(in, outPath)) {
    fclose(in);
    *status = fail(outPath, "is the input file; name another output", kUsage);
    return nullptr;
  }
  return in;
}

int convert(const char *inPath, const char *outPath, const char *name) {
  if (const char *bad = badIconName(name)) {
    return usage(("icon name \"" + std::string(name) + "\" " + bad).c_str());
  }
  int failed = kOk;
  FILE *in = openInput(inPath, outPath, &failed);
  if (!in) return failed;
  static char inBuffer[256 * 1024];
  setvbuf(in, inBuffer, _IOFBF, sizeof inBuffer);
  const int status = replaceAtomically(outPath, false, [&](FILE *out, std::string *failure) {
    BmpReadOptions strict;
    strict.strict = true;
    const Outcome outcome = convertBitmap(in, out, name, strict);
    if (!outcome.converted()) return fail(inPath, describe(outcome));
    if (outcome.writeError != 0) *failure = cannot("write", outcome.writeError);
    return kOk;
  });
  fclose(in);
  return status;
}

int explainFile(const char *inPath) {
  FILE *in = fopen(inPath, "rb");
  if (!in) return fail(inPath, cannot("open", errno));
  const Explanation e = explain(in, inPath);
  fclose(in);
  fputs(e.text.c_str(), stdout);
  if (fflush(stdout) != 0 || ferror(stdout)) return fail("standard output", cannot("write", errno));
  return e.converts ? kOk : kFailed;
}

// The whole of a stream that is not a regular file, read into `text`:
// its size must be known before the icon's sizes are checked against it.
bool readAll(FILE *in, std::vector<char> &text) {
  size_t used = 0;
  for (;;) {
    if (text.size() - used < 64 * 1024) text.resize(used + 64 * 1024 + used);
    const size_t got = fread(text.data() + used, 1, text.size() - used, in);
    if (got == 0) break;
    used += got;
  }
  text.resize(used);
  return ferror(in) == 0;
}

int unpack(const char *inPath, const char *outPath) {
  int failed = kOk;
  FILE *in = openInput(inPath, outPath, &failed);
  if (!in) return failed;
  static char inBuffer[64 * 1024];
  setvbuf(in, inBuffer, _IOFBF, sizeof inBuffer);
  QelIcon icon;
  Error err;
  uint64_t size = 0, position = 0;
  bool read;
  if (regularFile(in, &size, &position)) {
    // Read a window at a time: the file's size is known.
    read = readQel(in, size - position, &icon, &err);
  } else {
    std::vector<char> text;
    read = (readAll(in, text) || systemError(errno, &err)) &&
           readQel(text.data(), text.size(), &icon, &err);
  }
  fclose(in);
  if (err.code != 0) return fail(inPath, cannot("read", err));
  if (!read) return fail(std::string(inPath) + ":" + std::to_string(err.line), err.what);
  return replaceAtomically(outPath, true, [&](FILE *out, std::string *) {
    Error ignored;  // a write error is found on the stream
    writeBmp(out, icon.image, &ignored);
    return kOk;
  });
}

int help(const char *topic) {
  const char *text = topic == nullptr                        ? kUsageText
                     : std::strcmp(topic, "convert") == 0 ? kConvertHelp
                     : std::strcmp(topic, "explain") == 0 ? kExplainHelp
                     : std::strcmp(topic, "unpack") == 0  ? kUnpackHelp
                                                          : nullptr;
  if (!text) return usage(("no help on \"" + std::string(topic) + "\"").c_str());
  fputs(text, stdout);
  if (topic == nullptr) fputs("See qeltool help SUBCOMMAND, and man qeltool.\n", stdout);
  return fflush(stdout) == 0 ? kOk : kFailed;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return usage("no subcommand given");
  const std::string command = argv[1];
  const int args = argc - 2;
  if (command == "--help" || command == "-h") return args == 0 ? help(nullptr) : usage("--help takes nothing more");
  if (command == "--version") {
    if (args != 0) return usage("--version takes nothing more");
    printf("qeltool %s\n", MKQEL_VERSION);
    return kOk;
  }
  if (command == "help") return args <= 1 ? help(args == 1 ? argv[2] : nullptr) : usage("help takes one subcommand");
  if (command == "convert") {
    return args == 3 ? convert(argv[2], argv[3], argv[4]) : usage("convert takes IN.bmp OUT.qel NAME");
  }
  if (command == "explain") return args == 1 ? explainFile(argv[2]) : usage("explain takes IN.bmp");
  if (command == "unpack") {
    return args == 2 ? unpack(argv[2], argv[3]) : usage("unpack takes IN.qel OUT.bmp");
  }
  return usage(("no subcommand \"" + command + "\"").c_str());
}
