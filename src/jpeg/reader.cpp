// The JPEG reader, through libjpeg: the header checked by the marker walk
// first, then the rows into the image sink, turned as the orientation
// says.
//
// libjpeg reports an error by calling back, and the callback must not
// return: it longjmps to a setjmp of the caller's. Each call into libjpeg
// goes through guarded(), whose own frame holds the setjmp, so that the
// jump crosses only libjpeg's C frames and callbacks that own nothing; the
// reading's objects stay out of its way. The source and the progress
// callbacks stop a reading the same way.
#include "jpeg/reader.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE first.
#include <jerror.h>
#include <jpeglib.h>

#include <climits>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "common/buffer.h"
#include "common/limits.h"
#include "common/text.h"
#include "jpeg/library.h"
#include "jpeg/messages.h"
#include "image/reading.h"

bool jpegSupported() { return true; }

namespace {

constexpr size_t kChunk = size_t{64} << 10;

// What the callbacks share with the reading.
struct Context {
  explicit Context(ByteSource *from) : in(from) {}
  jpeg_error_mgr errors;
  jpeg_source_mgr source;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  ByteSource *in = nullptr;
  unsigned char *chunk = nullptr;
  int readError = 0;     // the errno of a read that failed
  bool cut = false;      // the input ended
  bool scansOver = false;  // past the most scans
  int code = 0;          // libjpeg's message code
  char message[JMSG_LENGTH_MAX] = "";
  // What its warnings passed over, the first few.
  static constexpr int kNotes = 4;
  char notes[kNotes][JMSG_LENGTH_MAX] = {};
  int noteCount = 0;
  unsigned scans = 0;
};

Context &contextOf(j_common_ptr c) { return *static_cast<Context *>(c->client_data); }

[[noreturn]] void stop(Context &c) { std::longjmp(c.jump, 1); }

[[noreturn]] void onError(j_common_ptr c) {
  Context &context = contextOf(c);
  context.code = c->err->msg_code;
  (*c->err->format_message)(c, context.message);
  stop(context);
}

// A warning is of damaged data, which stops the reading as an error does,
// unless it is of what changes nothing. Traces are dropped.
void onMessage(j_common_ptr c, int level) {
  if (level >= 0) return;
  Context &context = contextOf(c);
  if (jpegWarningPassedOver(c->err->msg_code)) {
    if (context.noteCount < Context::kNotes) (*c->err->format_message)(c, context.notes[context.noteCount++]);
    return;
  }
  onError(c);
}

void printNothing(j_common_ptr) {}

void startSource(j_decompress_ptr) {}

boolean fillSource(j_decompress_ptr d) {
  Context &c = contextOf(reinterpret_cast<j_common_ptr>(d));
  const size_t got = c.in->read(c.chunk, kChunk);
  if (got == 0) {
    c.readError = c.in->error();
    c.cut = c.readError == 0;
    stop(c);
  }
  c.source.next_input_byte = c.chunk;
  c.source.bytes_in_buffer = got;
  return TRUE;
}

void skipSource(j_decompress_ptr d, long count) {
  Context &c = contextOf(reinterpret_cast<j_common_ptr>(d));
  if (count <= 0) return;
  auto left = static_cast<size_t>(count);
  while (left > c.source.bytes_in_buffer) {
    left -= c.source.bytes_in_buffer;
    fillSource(d);
  }
  c.source.next_input_byte += left;
  c.source.bytes_in_buffer -= left;
}

void endSource(j_decompress_ptr) {}

// Called as each piece of a scan comes in: a scan past the most stops it.
void onProgress(j_common_ptr c) {
  Context &context = contextOf(c);
  const auto *d = reinterpret_cast<j_decompress_ptr>(c);
  context.scans = static_cast<unsigned>(d->input_scan_number);
  if (context.scans > kJpegScansMost) {
    context.scansOver = true;
    stop(context);
  }
}

// Runs `call`, which calls libjpeg; false when it stopped.
template <typename Call>
bool guarded(Context &c, Call &&call) {
  if (setjmp(c.jump)) return false;
  call();
  return true;
}

// Where pixel x of row y of the image turned by `orientation` comes from in
// the stored image of `width` x `height` pixels: the first pixel's index,
// and the step from one to the next, in pixels.
void turnedRow(unsigned orientation, uint64_t width, uint64_t height, uint64_t y, uint64_t *first,
               int64_t *step) {
  const auto w = static_cast<int64_t>(width);
  switch (orientation) {
    case 2: *first = y * width + width - 1, *step = -1; break;
    case 3: *first = (height - 1 - y) * width + width - 1, *step = -1; break;
    case 4: *first = (height - 1 - y) * width, *step = 1; break;
    case 5: *first = y, *step = w; break;
    case 6: *first = (height - 1) * width + y, *step = -w; break;
    case 7: *first = (height - 1) * width + width - 1 - y, *step = -w; break;
    case 8: *first = width - 1 - y, *step = w; break;
    default: *first = y * width, *step = 1; break;
  }
}

class JpegReading : FileReading<JpegFacts, JpegReadOptions> {
 public:
  using FileReading::FileReading;
  ~JpegReading() {
    if (created_) libjpeg().jpeg_destroy_decompress(&d_);
  }

  Result run();

 private:
  bool failed();
  bool start();
  bool readRows();
  void fromStored(unsigned char *row);
  void offer(const unsigned char *values, size_t count, uint64_t y);

  Context context_{&in_};
  jpeg_decompress_struct d_;
  bool created_ = false;
  ImageInfo image_;
  std::unique_ptr<unsigned char[]> chunk_;
  bool rowsRead_ = false;
  bool inverted_ = false;  // CMYK stored inverted
  RowsGiven rows_;  // those the sink needs
};

bool JpegReading::failed() {
  if (context_.readError != 0) {
    result_ = Result::readFailed(context_.readError);
    return false;
  }
  if (context_.cut) {
    return refuse(rowsRead_ ? "the file is cut short: it ends before its EOI marker"
                            : "the file is cut short: it ends inside its image data");
  }
  if (context_.scansOver) {
    return refuse(formatted("it has more than %u scans, each over the whole image: no real image has so many",
                            kJpegScansMost));
  }
  return refuse(jpegStopReason(context_.code, context_.message));
}

bool JpegReading::start() {
  result_ = in_.restart();
  if (!result_.ok()) return false;
  o_->layout = jpegLayoutOf(in_);
  const Result header = jpegHeaderRefusal(o_->layout, options_);
  if (!header.ok()) {
    result_.code = header.code;
    return refuse(header.describe());
  }
  const JpegLayout &l = o_->layout;
  chunk_.reset(new unsigned char[kChunk]);
  context_.chunk = chunk_.get();
  d_.err = libjpeg().jpeg_std_error(&context_.errors);
  context_.errors.error_exit = onError;
  context_.errors.emit_message = onMessage;
  context_.errors.output_message = printNothing;
  d_.client_data = &context_;
  if (!guarded(context_, [&] { libjpeg().jpeg_CreateDecompress(&d_, JPEG_LIB_VERSION, sizeof d_); })) return failed();
  created_ = true;
  d_.client_data = &context_;
  // What its coefficients may take, and its rows and tables besides.
  const uint64_t most = jpegCoefficientsMost(l) + kJpegCoefficientsBeyond;
  d_.mem->max_memory_to_use = most < uint64_t{LONG_MAX} ? static_cast<long>(most) : LONG_MAX;
  context_.source.init_source = startSource;
  context_.source.fill_input_buffer = fillSource;
  context_.source.skip_input_data = skipSource;
  context_.source.resync_to_restart = libjpeg().jpeg_resync_to_restart;
  context_.source.term_source = endSource;
  context_.source.bytes_in_buffer = 0;
  context_.source.next_input_byte = nullptr;
  d_.src = &context_.source;
  context_.progress.progress_monitor = onProgress;
  d_.progress = &context_.progress;
  if (!guarded(context_, [&] { libjpeg().jpeg_read_header(&d_, TRUE); })) return failed();
  o_->headerRead = true;
  switch (l.colours()) {
    case JpegColours::Grey: d_.out_color_space = JCS_GRAYSCALE; break;
    case JpegColours::Cmyk:
    case JpegColours::Ycck: d_.out_color_space = JCS_CMYK; break;
    default: d_.out_color_space = JCS_RGB; break;
  }
  inverted_ = l.adobe;
  if (!guarded(context_, [&] { libjpeg().jpeg_start_decompress(&d_); })) return failed();
  if (d_.output_width != l.width || d_.output_height != l.height) {
    return refuse(formatted("libjpeg reads it as %u x %u pixels, and its frame header says %u x %u",
                            d_.output_width, d_.output_height, l.width, l.height));
  }
  image_.width = static_cast<int32_t>(l.shownWidth());
  image_.height = static_cast<int32_t>(l.shownHeight());
  if (l.colours() == JpegColours::Grey) {
    image_.form = Form::Indexed;
    for (int i = 0; i < 256; ++i) image_.palette.push_back({i, i, i});
    image_.paletteCount = 256;
  } else {
    image_.form = Form::Direct;
  }
  o_->form = image_.form;
  return true;
}

// A row as libjpeg gives it, made red, green and blue in place where it
// is CMYK.
void JpegReading::fromStored(unsigned char *row) {
  if (d_.out_color_space != JCS_CMYK) return;
  const size_t width = d_.output_width;
  for (size_t x = 0; x < width; ++x) {
    const unsigned char *p = row + 4 * x;
    unsigned k = p[3];
    unsigned v[3] = {p[0], p[1], p[2]};
    if (!inverted_) {
      k = 255 - k;
      for (unsigned &s : v) s = 255 - s;
    }
    for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<unsigned char>((v[c] * k + 127) / 255);
  }
}

void JpegReading::offer(const unsigned char *values, size_t count, uint64_t y) {
  if (sink_ != nullptr) rows_.row(*sink_, values, count, y);
}

bool JpegReading::readRows() {
  const JpegLayout &l = o_->layout;
  const uint64_t width = l.width, height = l.height;
  const size_t stored = static_cast<size_t>(width) * d_.output_components;
  const size_t pixel = image_.valuesPerPixel();
  const size_t given = static_cast<size_t>(width) * pixel;
  if (sink_ != nullptr) {
    rows_.need(sink_->needs(image_));
    sink_->begin(image_);
  }
  std::unique_ptr<unsigned char[]> row(new unsigned char[stored]);
  const unsigned turn = l.turn();
  if (turn == 1) {
    for (uint64_t y = 0; y < height; ++y) {
      JSAMPROW r = row.get();
      if (!guarded(context_, [&] { libjpeg().jpeg_read_scanlines(&d_, &r, 1); })) return failed();
      fromStored(r);
      offer(r, given, y);
    }
  } else {
    // Turned, the image is held whole.
    Buffer whole(given * height);
    for (uint64_t y = 0; y < height; ++y) {
      JSAMPROW r = row.get();
      if (!guarded(context_, [&] { libjpeg().jpeg_read_scanlines(&d_, &r, 1); })) return failed();
      fromStored(r);
      std::memcpy(whole.data() + given * y, r, given);
    }
    const uint64_t shownWidth = l.shownWidth(), shownHeight = l.shownHeight();
    std::unique_ptr<unsigned char[]> out(new unsigned char[static_cast<size_t>(shownWidth) * pixel]);
    for (uint64_t y = 0; y < shownHeight; ++y) {
      uint64_t at = 0;
      int64_t step = 0;
      turnedRow(turn, width, height, y, &at, &step);
      for (uint64_t x = 0; x < shownWidth; ++x) {
        std::memcpy(out.get() + x * pixel, whole.data() + at * pixel, pixel);
        at = static_cast<uint64_t>(static_cast<int64_t>(at) + step);
      }
      offer(out.get(), static_cast<size_t>(shownWidth) * pixel, y);
    }
  }
  rowsRead_ = true;
  if (!guarded(context_, [&] { libjpeg().jpeg_finish_decompress(&d_); })) return failed();
  o_->allRead = true;
  for (int i = 0; i < context_.noteCount; ++i) o_->passedOver.push_back(jpegPassedOver(0, context_.notes[i]));
  if (sink_ != nullptr) rows_.end(*sink_);
  return true;
}

Result JpegReading::run() {
  if (!libjpeg().failure.empty()) return Result::unsupported(libjpeg().failure);
  if (start()) readRows();
  o_->scans = created_ && o_->headerRead ? static_cast<unsigned>(d_.input_scan_number) : 0;
  result_.facts = o_;
  return result_;
}

}  // namespace

Result readJpeg(ByteSource &in, ImageSink *sink, const JpegReadOptions &options) {
  JpegReading reading(in, sink, options);
  return reading.run();
}

const JpegFacts *jpegFactsOf(const Result &result) { return dynamic_cast<const JpegFacts *>(result.facts.get()); }
