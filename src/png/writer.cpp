// The PNG writer, through libpng, a row at a time. As in the reader, each
// call into libpng that may fail goes through guarded(), whose frame holds
// the setjmp that libpng's error callback jumps to.
#include "png/writer.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "common/limits.h"
#include "kernels/kernels.h"

namespace {

struct Sink {
  Destination *out = nullptr;
  Result written;  // the first write that failed
};

void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

void writeBytes(png_structp png, png_bytep data, size_t count) {
  Sink &s = *static_cast<Sink *>(png_get_io_ptr(png));
  s.written = s.out->write(data, count);
  if (!s.written.ok()) png_error(png, "write");
}

void flushBytes(png_structp) {}

template <typename Call>
bool guarded(png_structp png, Call &&call) {
  if (setjmp(png_jmpbuf(png))) return false;
  call();
  return true;
}

const char *const kHint = ": unpack to a .bmp instead";

std::string indexBeyond(unsigned largest, int32_t paletteCount) {
  return "pixel index " + std::to_string(largest) + " is beyond the palette of " +
         std::to_string(paletteCount) + " entries, which no PNG holds" + kHint;
}

int depthFor(int32_t paletteCount) {
  return paletteCount <= 2 ? 1 : paletteCount <= 4 ? 2 : paletteCount <= 16 ? 4 : 8;
}

// Why a PNG cannot hold an image of this kind, or empty when it can (the
// indices are checked as they come).
std::string cannotHold(const ImageInfo &info) {
  if (info.width <= 0 || info.height <= 0) {
    return "an image of " + std::to_string(info.width) + " x " + std::to_string(info.height) +
           " pixels, which no PNG holds" + kHint;
  }
  if (info.form == Form::Indexed && (info.paletteCount < 1 || info.paletteCount > kIconPaletteMost)) {
    return "a palette of " + std::to_string(info.paletteCount) + " entries, which no PNG holds (it holds 1 to " +
           std::to_string(kIconPaletteMost) + ")" + kHint;
  }
  return "";
}

}  // namespace

struct PngWriter::State {
  Sink sink;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ImageInfo image;
  int depth = 8;
  std::vector<unsigned char> row;     // the values of the row being gathered
  std::vector<unsigned char> packed;  // that row as the PNG stores it
  size_t filled = 0;
  bool stopped = false;
  Result refused;          // what a PNG cannot hold
  unsigned beyond = 0;     // once an index is beyond the palette, the largest
  bool anyBeyond = false;

  // libpng stopped: a write failed, or, where none did, it failed itself.
  void failed() {
    if (sink.written.ok()) sink.written = Result::writeFailed(EIO);
    stopped = true;
  }
};

PngWriter::PngWriter(Destination &out) : state_(new State) { state_->sink.out = &out; }

PngWriter::~PngWriter() {
  if (state_->png != nullptr) png_destroy_write_struct(&state_->png, state_->info ? &state_->info : nullptr);
}

void PngWriter::begin(const ImageInfo &info) {
  State &s = *state_;
  s.image = info;
  const std::string cannot = cannotHold(info);
  if (!cannot.empty()) {
    s.refused = Result::refused(cannot, Result::About::Output);
    s.stopped = true;
    return;
  }
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  if (s.png != nullptr) s.info = png_create_info_struct(s.png);
  if (s.png == nullptr || s.info == nullptr) throw std::bad_alloc();
  png_set_write_fn(s.png, &s.sink, writeBytes, flushBytes);
  const bool indexed = info.form == Form::Indexed;
  s.depth = indexed ? depthFor(info.paletteCount) : 8;
  std::vector<png_color> palette;
  for (const PaletteEntry &e : info.palette) {
    palette.push_back(
        {static_cast<png_byte>(e.red), static_cast<png_byte>(e.green), static_cast<png_byte>(e.blue)});
  }
  const auto width = static_cast<png_uint_32>(info.width);
  const auto height = static_cast<png_uint_32>(info.height);
  const int depth = s.depth;
  png_colorp entries = palette.data();
  const int count = static_cast<int>(palette.size());
  const bool written = guarded(s.png, [&] {
    png_set_IHDR(s.png, s.info, width, height, depth, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed) png_set_PLTE(s.png, s.info, entries, count);
    png_write_info(s.png, s.info);
  });
  if (!written) {
    s.failed();
    return;
  }
  s.row.resize(static_cast<size_t>(info.rowValues()));
  s.packed.resize((static_cast<size_t>(info.rowValues()) * static_cast<size_t>(s.depth) + 7) / 8);
}

void PngWriter::values(const Run &run) {
  State &s = *state_;
  const unsigned char *values = run.data;
  size_t count = run.count;
  if (s.anyBeyond) {
    // The rest is only looked at, for the largest index of all.
    const unsigned largest = kernels().largestByte(values, count);
    if (largest > s.beyond) s.beyond = largest;
    return;
  }
  while (count > 0 && !s.stopped) {
    const size_t n = count < s.row.size() - s.filled ? count : s.row.size() - s.filled;
    std::memcpy(s.row.data() + s.filled, values, n);
    s.filled += n;
    values += n;
    count -= n;
    if (s.filled == s.row.size()) putRow();
  }
}

void PngWriter::putRow() {
  State &s = *state_;
  s.filled = 0;
  const unsigned char *row = s.row.data();
  if (s.image.form == Form::Indexed) {
    const unsigned largest = kernels().largestByte(s.row.data(), s.row.size());
    if (largest >= static_cast<unsigned>(s.image.paletteCount)) {
      s.anyBeyond = true;
      s.beyond = largest;
      s.stopped = true;
      return;
    }
    if (s.depth < 8) {
      // Packed from the high bits, as PNG stores them.
      std::fill(s.packed.begin(), s.packed.end(), 0);
      const int perByte = 8 / s.depth;
      for (size_t x = 0; x < s.row.size(); ++x) {
        const int shift = 8 - s.depth * (static_cast<int>(x % perByte) + 1);
        s.packed[x / perByte] = static_cast<unsigned char>(s.packed[x / perByte] | s.row[x] << shift);
      }
      row = s.packed.data();
    }
  }
  png_bytep bytes = const_cast<png_bytep>(row);
  if (!guarded(s.png, [&] { png_write_row(s.png, bytes); })) s.failed();
}

void PngWriter::end() {
  State &s = *state_;
  if (s.stopped) return;
  if (!guarded(s.png, [&] { png_write_end(s.png, nullptr); })) s.failed();
}

Result PngWriter::finish() {
  State &s = *state_;
  if (s.anyBeyond) return Result::refused(indexBeyond(s.beyond, s.image.paletteCount), Result::About::Output);
  if (!s.refused.ok()) return s.refused;
  return s.sink.written;
}
