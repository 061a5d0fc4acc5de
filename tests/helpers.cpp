/*
 * Runs a bitmap through the reader and the icon source writer and collects the outcome, so that
 * tests can compare results across kinds of input. A conversion goes from convert through
 * convertFrom to convertBitmap, which joins the two ends. The remaining functions prepare inputs
 * and expected values: hex text, sample files, a huge sparse bitmap, lists from CMake files and
 * explanations with one line removed. They share no mutable state beyond the files they touch.
 */
#include "helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "io/destination.h"
#include "io/source.h"
#include "qel/writer.h"
#include "system.h"

Result readIconText(const std::string &text, QelIcon *icon, const Kernels *blocks) {
  ByteSource in(reinterpret_cast<const unsigned char *>(text.data()), text.size());
  return readQel(in, icon, blocks);
}

Bytes fromHex(const std::string &hex) {
  Bytes b;
  std::istringstream in(hex);
  std::string word;
  while (in >> word) {
    // Labels must go before the parse: stoul would accept "10:" as 0x10 and add a stray byte. A
    // word that does not start as a number makes stoul throw.
    if (word.back() == ':') continue;
    b.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
  }
  return b;
}

// The stream is opened on the member copy, not on the argument, so the caller's bytes may go away
// first. This relies on data_ being declared before file_, since members are initialised in that
// order.
MemInput::MemInput(const Bytes &bytes) : data_(bytes), file_(openBytes(data_.data(), data_.size())) {}

MemInput::~MemInput() { fclose(file_); }

Result convertBitmap(FILE *in, FILE *out, const char *name, const BmpReadOptions &options, Result *written) {
  ByteSource source(in);
  StreamDestination destination(out);
  QelWriter writer(destination, name);
  const Result read = readBmp(source, &writer, options);
  // The writer is finished even after a failed reading, so the writing's result is set either way;
  // the return value speaks only for the reading.
  const Result wrote = writer.finish();
  if (written != nullptr) *written = wrote;
  return read;
}

Converted convertFrom(Source source, const Bytes &bytes, const char *name,
                      const BmpReadOptions &options) {
  SourceStream in(source, bytes.data(), bytes.size());
  Capture out;
  Result written;
  const Result outcome = convertBitmap(in.get(), out.stream(), name, options, &written);
  // The position is taken while the stream is still open, and is -1 for sources other than the
  // regular file.
  const long pos = source == Source::File ? ftell(in.get()) : -1;
  const BmpFacts *facts = bmpFactsOf(outcome);
  return Converted{outcome.ok() ? 1 : 0, outcome, facts ? *facts : BmpFacts(), written, out.finish(), pos};
}

Converted convert(const Bytes &bytes, const char *name, const BmpReadOptions &options) {
  // The regular file's outcome is the baseline for the other sources. EXPECT checks do not stop
  // the loop, so one run reports every source that differs.
  const Converted file = convertFrom(Source::File, bytes, name, options);
  for (const Source source : sources()) {
    if (source == Source::File) continue;
    const Converted other = convertFrom(source, bytes, name, options);
    EXPECT_EQ(file.result, other.result) << "from a " << nameOf(source);
    EXPECT_EQ(file.outcome.describe(), other.outcome.describe()) << "from a " << nameOf(source);
    // Under the strict rules what a refused reading wrote is thrown away.
    if (!options.strict || file.result == 1) {
      EXPECT_TRUE(file.text == other.text) << "from a " << nameOf(source) << ", the text differs";
    }
  }
  return file;
}

Bytes exampleBitmap(const std::string &file) {
  return asBytes(readFile(std::string(MKQEL_EXAMPLES) + "/" + file));
}

const char *const kArrowText =
    "//qel8\n"
    "#define arrow_height 2\n"
    "#define arrow_width 11\n"
    "unsigned char arrow_bits[] = {\n"
    "1,\n"
    "0,0,0,255,128,0,// begin bitmap\n"
    "1,0,1,0,1,0,1,0,1,0,1,0,0,0,0,0,0,0,0,1,\n"
    "1,1,0};\n";

const char *const kColoursText =
    "//qel24\n"
    "#define colours_height 2\n"
    "#define colours_width 2\n"
    "unsigned char colours[] = {\n"
    "255,0,0,0,255,0,0,0,255,255,255,255,0};\n";

// A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The list ends at the first ')' after the name, and the set drops order and duplicates:
// "set(NAMES b a b)" gives {a, b} for NAMES.
std::set<std::string> cmakeListIn(const std::string &path, const std::string &variable) {
  const std::string text = readFile(path);
  const std::string start = "set(" + variable;
  const size_t from = text.find(start);
  if (from == std::string::npos) return {};
  const size_t to = text.find(')', from);
  if (to == std::string::npos) return {};
  std::istringstream listed(text.substr(from + start.size(), to - from - start.size()));
  return {std::istream_iterator<std::string>(listed), std::istream_iterator<std::string>()};
}

void writeFile(const std::string &path, const std::string &data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

std::string asString(const Bytes &b) { return {b.begin(), b.end()}; }

Bytes asBytes(const std::string &s) { return {s.begin(), s.end()}; }

std::string slowBitmap(const std::string &path) {
  BmpLayout s = filled(8, 46340, 1, 0, 1);
  s.height = 46340;
  const Bytes head = makeBmp(s);  // and its first row
  writeFile(path, asString(head));
  // One row is 46340 bytes, already a multiple of 4 and so unpadded. The head holds the first, and
  // resize_file adds the other 46339 as zeros without writing them out.
  std::filesystem::resize_file(path, head.size() + uint64_t{46340} * (46340 - 1));
  return path;
}

size_t temporariesIn(const std::string &dir) {
  size_t n = 0;
  for (const auto &e : std::filesystem::directory_iterator(dir)) {
    n += e.path().filename().string().find(".qeltool-") != std::string::npos;
  }
  return n;
}

std::string withoutSizes(const std::string &explained) {
  const std::string head = "icon source: ";
  // The line counts only at the start of the text or right after a newline, so the same words in
  // mid-line are left alone.
  const size_t at = explained.compare(0, head.size(), head) == 0 ? 0 : explained.find("\n" + head);
  if (at == std::string::npos) return explained;
  const size_t from = at == 0 ? 0 : at + 1;
  const size_t end = explained.find('\n', from);
  // The line goes with its own newline: "a\nicon source: 9\nb" becomes "a\nb".
  return explained.substr(0, from) + (end == std::string::npos ? "" : explained.substr(end + 1));
}
