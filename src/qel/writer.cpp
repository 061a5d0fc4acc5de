// The icon source writer. Pixel values are most of the text: whole lines
// are formatted from tables of ready texts (or by the vector kernels) into
// a buffer that goes to the stream in large writes; the head and palette
// are a few lines and are written with fprintf.
#include "qel/writer.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "bmp/format.h"
#include "system/system.h"
#include "qel/lines.h"

namespace {

// A large text is written 1 MiB at a time, straight to the file and at
// offsets that are multiples of 1 MiB: a C stream writes a large block in
// two calls (one to fill its own buffer, one for the rest), and on a file
// the system's cost for each call, and for each page a call begins in the
// middle of, is a tenth of the conversion. The buffer has room for a few
// lines more than that.
constexpr size_t kWriteBytes = 1024 * 1024;
constexpr size_t kBufferBytes = kWriteBytes + 8192;

// Room for `values` values with their line breaks, within the buffer's limit.
size_t bufferFor(uint64_t values) {
  if (values >= kWriteBytes) return kBufferBytes;
  const uint64_t bytes = values * 4 + values / kValuesPerLine + 1 + kLineBytes + kOverrun;
  return bytes < kWriteBytes ? static_cast<size_t>(bytes) : kBufferBytes;
}

}  // namespace

PixelWriter::PixelWriter(FILE *out, uint64_t values, unsigned maxValue, const Kernels &kernels)
    : out_(out),
      lines_(maxValue <= 1 ? quadLines : maxValue <= 15 ? pairLines : kernels.formatLines),
      nibbleLines_(kernels.formatNibbleLines),
      capacity_(bufferFor(values)) {
  static_assert(sizeof small_ >= kLineBytes + kOverrun, "a line must fit the small buffer");
  if (capacity_ > sizeof small_) heap_.reset(new (std::nothrow) char[capacity_]);
  buf_ = heap_ ? heap_.get() : small_;
  if (!heap_) capacity_ = sizeof small_;
}

PixelWriter::~PixelWriter() { finish(); }

int PixelWriter::finish() {
  if (size_ > 0 && error_ == 0) {
    if (through_) {
      Error err;
      if (!writeThrough(out_, buf_, size_, &err)) error_ = err.code;
    } else if (fwrite(buf_, 1, size_, out_) != size_) {
      error_ = errno != 0 ? errno : EIO;
    }
  }
  size_ = 0;
  return error_;
}

void PixelWriter::flush() {
  if (capacity_ != kBufferBytes || !canWriteThrough(out_)) {
    finish();
    return;
  }
  if (!through_) {
    // The stream's own buffer goes first; from here on it stays empty.
    fflush(out_);
    through_ = true;
    const int64_t at = positionOf(out_);
    offset_ = at > 0 ? at : 0;
  }
  // Up to the next multiple of 1 MiB in the file, and the rest kept.
  const auto end = static_cast<uint64_t>(offset_) + size_;
  const uint64_t to = end / kWriteBytes * kWriteBytes;
  const size_t n = to > static_cast<uint64_t>(offset_) ? static_cast<size_t>(to - static_cast<uint64_t>(offset_)) : size_;
  Error err;
  if (error_ == 0 && !writeThrough(out_, buf_, n, &err)) error_ = err.code;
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

QelWriter::QelWriter(FILE *out, const char *name, const Kernels &kernels)
    : out_(out), name_(name), kernels_(kernels) {}

void QelWriter::begin(const ImageInfo &info) {
  if (out_ == nullptr) return;
  const bool indexed = info.form == Form::Indexed;
  fprintf(out_, indexed ? "//qel8\n" : "//qel24\n");
  fprintf(out_, "#define %s_height %d\n", name_, info.height);
  fprintf(out_, "#define %s_width %d\n", name_, info.width);
  if (indexed) {
    fprintf(out_, "unsigned char %s_bits[] = {\n%d,\n", name_, highestIndexOf(info.paletteCount));
    int onLine = 0;
    for (const PaletteEntry &e : info.palette) {
      fprintf(out_, "%d,%d,%d,", e.red, e.green, e.blue);
      onLine += 3;
      if (onLine >= kValuesPerLine) {
        fputc('\n', out_);
        onLine = 0;
      }
    }
    fprintf(out_, "// begin bitmap\n");
  } else {
    fprintf(out_, "unsigned char %s[] = {\n", name_);
  }
  noteError();
  pixels_.emplace(out_, info.values(), info.maxValue, kernels_);
}

void QelWriter::noteError() {
  if (error_ == 0 && ferror(out_) != 0) error_ = errno != 0 ? errno : EIO;
}

void QelWriter::values(const unsigned char *values, size_t count) {
  if (pixels_) pixels_->put(values, count);
}

void QelWriter::packed(int bits, const unsigned char *stored, size_t pixels) {
  if (!pixels_) return;
  if ((bits == 1 || bits == 4) && pixels_->takesPacked(bits)) {
    pixels_->putPacked(bits, stored, pixels);
  } else {
    ImageSink::packed(bits, stored, pixels);
  }
}

void QelWriter::end() {
  if (out_ == nullptr) return;
  finish();
  fprintf(out_, "0};\n");
  noteError();
}

int QelWriter::finish() {
  if (out_ == nullptr) return 0;
  const int pixels = pixels_ ? pixels_->finish() : 0;
  noteError();
  return error_ != 0 ? error_ : pixels;
}

void writeQel(FILE *out, const char *name, const Image &image) {
  QelWriter writer(out, name);
  giveImage(image, writer);
}
