// The icon source writer. Pixel values are most of the text: whole lines
// are formatted from tables of ready texts (or by the vector kernels) into
// a buffer that goes to the stream in large writes; the head and palette
// are a few lines, put together as text.
#include "qel/writer.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "bmp/format.h"
#include "common/limits.h"
#include "qel/lines.h"

namespace {

// A large text is written a block (1 MiB) at a time, straight to the file
// and at offsets that are multiples of the block: a C stream writes a
// large block in two calls (one to fill its own buffer, one for the rest),
// and on a file the system's cost for each call, and for each page a call
// begins in the middle of, is a tenth of the conversion. The buffer has
// room for a few lines more than that.
constexpr size_t kWriteBytes = kBlockBytes;
constexpr size_t kBufferBytes = kWriteBytes + 8192;

// Room for `values` values with their line breaks, within the buffer's limit.
size_t bufferFor(uint64_t values) {
  if (values >= kWriteBytes) return kBufferBytes;
  const uint64_t bytes = values * 4 + values / kValuesPerLine + 1 + kLineBytes + kOverrun;
  return bytes < kWriteBytes ? static_cast<size_t>(bytes) : kBufferBytes;
}

}  // namespace

PixelWriter::PixelWriter(Destination &out, uint64_t values, unsigned maxValue, const Kernels &kernels)
    : out_(out),
      lines_(maxValue <= 1    ? quadLines
             : maxValue <= 15 ? pairLines
                              : kernels.formatLines),
      nibbleLines_(kernels.formatNibbleLines),
      capacity_(bufferFor(values)) {
  static_assert(sizeof small_ >= kLineBytes + kOverrun, "a line must fit the small buffer");
  if (capacity_ > sizeof small_) heap_.reset(new (std::nothrow) char[capacity_]);
  buf_ = heap_ ? heap_.get() : small_;
  if (!heap_) capacity_ = sizeof small_;
}

PixelWriter::~PixelWriter() { finish(); }

Result PixelWriter::finish() {
  if (size_ > 0 && written_.ok())
    written_ = through_ ? out_.writeBlock(buf_, size_) : out_.write(buf_, size_);
  size_ = 0;
  return written_;
}

void PixelWriter::flush() {
  if (capacity_ != kBufferBytes || !out_.takesBlocks()) {
    finish();
    return;
  }
  if (!through_) {
    // From here on every write is a block.
    through_ = true;
    const int64_t at = out_.position();
    offset_ = at > 0 ? at : 0;
  }
  // Up to the next multiple of 1 MiB in the file, and the rest kept.
  const auto end = static_cast<uint64_t>(offset_) + size_;
  const uint64_t to = end / kWriteBytes * kWriteBytes;
  const size_t n =
      to > static_cast<uint64_t>(offset_) ? static_cast<size_t>(to - static_cast<uint64_t>(offset_)) : size_;
  if (written_.ok()) written_ = out_.writeBlock(buf_, n);
  offset_ += static_cast<int64_t>(n);
  size_ -= n;
  std::memmove(buf_, buf_ + n, size_);
}

char *PixelWriter::room() {
  if (capacity_ - size_ < kLineBytes + kOverrun) flush();
  return buf_ + size_;
}

void PixelWriter::putPart(char *end, size_t run) {
  onLine_ += static_cast<int>(run);
  if (onLine_ == kValuesPerLine) {
    *end++ = '\n';
    onLine_ = 0;
  }
  size_ = static_cast<size_t>(end - buf_);
}

void PixelWriter::put(const unsigned char *values, size_t count) {
  while (count > 0) {
    char *p = room();
    if (onLine_ == 0 && count >= kValuesPerLine) {
      // Whole lines, as many as there are and as fit.
      const size_t fit = (capacity_ - size_ - kOverrun) / kLineBytes;
      const size_t lines = count / kValuesPerLine < fit ? count / kValuesPerLine : fit;
      size_ = static_cast<size_t>(lines_(values, lines, p) - buf_);
      values += lines * kValuesPerLine;
      count -= lines * kValuesPerLine;
      continue;
    }
    // The rest of a line begun, or the start of one that does not end here.
    const size_t toEnd = static_cast<size_t>(kValuesPerLine - onLine_);
    const size_t run = count < toEnd ? count : toEnd;
    for (size_t i = 0; i < run; ++i) p = putValue(p, values[i]);
    putPart(p, run);
    values += run;
    count -= run;
  }
}

void PixelWriter::putPacked(int bits, const unsigned char *stored, size_t pixels) {
  // Lines begin on a nibble at 1 bit and on a byte at 4 bits: each line
  // begun here is finished here, or is the last.
  size_t at = 0;
  while (at < pixels) {
    char *p = room();
    if (onLine_ == 0 && pixels - at >= kValuesPerLine) {
      const size_t fit = (capacity_ - size_ - kOverrun) / kLineBytes;
      const size_t whole = (pixels - at) / kValuesPerLine;
      const size_t lines = whole < fit ? whole : fit;
      char *end = bits == 1 ? bitLines(stored, at, lines, p) : nibbleLines_(stored + at / 2, lines, p);
      size_ = static_cast<size_t>(end - buf_);
      at += lines * kValuesPerLine;
      continue;
    }
    const size_t toEnd = static_cast<size_t>(kValuesPerLine - onLine_);
    const size_t run = pixels - at < toEnd ? pixels - at : toEnd;
    for (size_t i = 0; i < run; ++i) p = putValue(p, packedPixel(bits, stored, at + i));
    putPart(p, run);
    at += run;
  }
}

QelWriter::QelWriter(Destination &out, std::string name, const Kernels &kernels, bool constant)
    : out_(out), name_(std::move(name)), kernels_(kernels), constant_(constant) {}

void QelWriter::put(const std::string &text) {
  if (written_.ok()) written_ = out_.write(text.data(), text.size());
}

Needs QelWriter::needs(const ImageInfo &) {
  Needs n;
  n.packed = true;
  return n;
}

void QelWriter::begin(const ImageInfo &info) {
  const bool indexed = info.form == Form::Indexed;
  const char *const type = constant_ ? "const unsigned char " : "unsigned char ";
  std::string head = indexed ? "//qel8\n" : "//qel24\n";
  head += "#define " + name_ + "_height " + std::to_string(info.height) + "\n";
  head += "#define " + name_ + "_width " + std::to_string(info.width) + "\n";
  if (indexed) {
    head += type + name_ + "_bits[] = {\n" + std::to_string(highestIndexOf(info.paletteCount)) + ",\n";
    put(head);
    // The palette: 7 entries to a line, the line ending once 20 values are
    // passed; a large one goes out in pieces.
    std::string palette;
    palette.reserve(4096 + 64);
    int onLine = 0;
    for (const PaletteEntry &e : info.palette) {
      palette += std::to_string(e.red) + "," + std::to_string(e.green) + "," + std::to_string(e.blue) + ",";
      onLine += 3;
      if (onLine >= kValuesPerLine) {
        palette += '\n';
        onLine = 0;
      }
      if (palette.size() >= 4096) {
        put(palette);
        palette.clear();
      }
    }
    palette += "// begin bitmap\n";
    put(palette);
  } else {
    put(head + type + name_ + "[] = {\n");
  }
  pixels_.emplace(out_, info.values(), info.maxValue, kernels_);
}

void QelWriter::values(const Run &run) {
  if (!pixels_ || run.count == 0) return;
  if (run.bits == 8) {
    pixels_->put(run.data, run.count);
  } else if ((run.bits == 1 || run.bits == 4) && pixels_->takesPacked(run.bits)) {
    pixels_->putPacked(run.bits, run.data, run.count);
  } else {
    // Packed pixels that fall where no line format takes them: a byte each.
    givePacked(*this, false, run.bits, run.data, run.count);
  }
}

void QelWriter::end() {
  finish();
  put("0};\n");
}

Result QelWriter::finish() {
  const Result pixels = pixels_ ? pixels_->finish() : Result::done();
  if (written_.ok()) written_ = pixels;
  return written_;
}

uint64_t arrayBytes(const ImageInfo &info) {
  const uint64_t pixels = uint64_t{static_cast<uint32_t>(info.width)} * static_cast<uint32_t>(info.height);
  if (info.form == Form::Direct) return 3 * pixels + 1;
  return 1 + 3 * uint64_t{info.palette.size()} + pixels + 1;
}
