// The SVG reader, through librsvg and cairo: the text read whole (within
// its bound) and scanned, parsed, sized, checked against the limits, then
// drawn and given a row at a time.
#include "svg/reader.h"

#include <librsvg/rsvg.h>

#include <cairo.h>

#include <cinttypes>
#include <cmath>
#include <memory>
#include <vector>

#include "common/text.h"
#include "svg/text.h"
#include "system/library.h"

#if defined(__SANITIZE_ADDRESS__)
#define MKQEL_LEAKS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MKQEL_LEAKS_CHECKED 1
#endif
#endif

#ifdef MKQEL_LEAKS_CHECKED
// Text is laid out through pango and fontconfig, which keep their font
// patterns and caches for the life of the process, past what
// LeakSanitizer calls reachable; and libxml2, under librsvg, loses the
// value of an entity declaration it finds malformed. Those are theirs,
// not leaks of a reading: a program built with the sanitizers that draws
// SVG (qeltool, the fuzz target) is told so.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libpangocairo-1.0.so\n"
         "leak:xmlParseEntityValue\n";
}
#endif

bool svgSupported() { return true; }

namespace {

// librsvg, with the GLib and cairo it brings, is loaded at the first SVG
// read: its fifty libraries would take most of the start-up of a qeltool
// that converts one small bitmap, and more memory than the memory limits
// the commands are held to before they read anything.
#define MKQEL_RSVG_CALLS(X)                                                                                \
  X(g_memory_input_stream_new_from_data) X(g_object_unref) X(g_error_free)                                \
  X(rsvg_handle_new_from_stream_sync) X(rsvg_handle_set_dpi) X(rsvg_handle_get_intrinsic_dimensions)      \
  X(rsvg_handle_get_intrinsic_size_in_pixels) X(rsvg_handle_render_document) X(cairo_image_surface_create) \
  X(cairo_surface_status) X(cairo_status_to_string) X(cairo_create) X(cairo_scale) X(cairo_surface_flush)  \
  X(cairo_image_surface_get_data) X(cairo_image_surface_get_stride) X(cairo_destroy) X(cairo_surface_destroy)

// librsvg's library as Debian's librsvg2-2 installs it.
constexpr char kRsvgLibrary[] = "librsvg-2.so.2";

// libxml2's, under librsvg: where its own errors go (an encoding it cannot
// read), which is standard error unless it is told otherwise.
using XmlErrorFunction = void (*)(void *, const char *, ...);
using XmlSetErrorFunction = void (*)(void *, XmlErrorFunction);

struct Rsvg {
#define MKQEL_RSVG_POINTER(name) decltype(&::name) name = nullptr;
  MKQEL_RSVG_CALLS(MKQEL_RSVG_POINTER)
#undef MKQEL_RSVG_POINTER
  XmlSetErrorFunction xmlSetGenericErrorFunc = nullptr;
  std::string failure;  // why it could not be loaded
};

// What libxml2 would print: librsvg's own error says why a text is
// refused.
void dropXmlError(void *, const char *, ...) {}

const Rsvg &rsvg() {
  static const Rsvg loaded = [] {
    Rsvg table;
    LibraryLoading loading("librsvg", kRsvgLibrary, "librsvg2-2", &table.failure);
    if (loading.opened()) {
      MKQEL_RSVG_CALLS(MKQEL_LIBRARY_TAKE)
      loading.takeAny(&table.xmlSetGenericErrorFunc, "xmlSetGenericErrorFunc");
    }
    return table;
  }();
  return loaded;
}

// The most pixels across or down cairo draws.
constexpr uint64_t kCairoSideMost = 32767;
// The most pixels across or down an SVG's own size may take, so that
// fitInside() can work on it.
constexpr double kOwnSideMost = 4294967295.0;
// Pixels an inch, for lengths in absolute units.
constexpr double kDpi = 96;

struct Handle {
  RsvgHandle *handle = nullptr;
  ~Handle() {
    if (handle != nullptr) rsvg().g_object_unref(handle);
  }
};

struct Error {
  GError *error = nullptr;
  ~Error() {
    if (error != nullptr) rsvg().g_error_free(error);
  }
  // librsvg's message, without its line end.
  std::string message() const {
    std::string m = error != nullptr && error->message != nullptr ? error->message : "no reason given";
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
    return m;
  }
};

// A length as the file gives it: "16", "2in", "50%".
std::string lengthText(const RsvgLength &l) {
  static const char *const kUnits[] = {"%", "", "em", "ex", "in", "cm", "mm", "pt", "pc"};
  const auto unit = static_cast<unsigned>(l.unit);
  const double value = l.unit == RSVG_UNIT_PERCENT ? l.length * 100 : l.length;
  return formatted("%g%s", value, unit < sizeof kUnits / sizeof kUnits[0] ? kUnits[unit] : "?");
}

// A length in an absolute unit, in pixels; false for any other.
bool absolutePixels(const RsvgLength &l, double *pixels) {
  switch (l.unit) {
    case RSVG_UNIT_PX: *pixels = l.length; return true;
    case RSVG_UNIT_IN: *pixels = l.length * kDpi; return true;
    case RSVG_UNIT_CM: *pixels = l.length * kDpi / 2.54; return true;
    case RSVG_UNIT_MM: *pixels = l.length * kDpi / 25.4; return true;
    case RSVG_UNIT_PT: *pixels = l.length * kDpi / 72; return true;
    case RSVG_UNIT_PC: *pixels = l.length * kDpi / 6; return true;
    default: return false;
  }
}

// Whole pixels for a length, rounded up (what lies a millionth past a
// pixel's edge is taken as on it), at least 1.
uint64_t wholePixels(double v) {
  const double up = std::ceil(v - 1e-6);
  return up < 1 ? 1 : static_cast<uint64_t>(up);
}

// A parsed SVG: librsvg's handle, its own size exactly and in pixels.
struct Parsed {
  Handle handle;
  double width = 0, height = 0;  // its own size, exactly
};

// Parses `size` bytes at `data` with librsvg and finds its own size, in
// `facts`; the refusal where either fails.
Result parse(const unsigned char *data, size_t size, Parsed *parsed, SvgFacts *facts) {
  if (!rsvg().failure.empty()) return Result::unsupported(rsvg().failure);
  // Nothing of libxml2's reaches standard error; its handler is the
  // thread's own.
  if (rsvg().xmlSetGenericErrorFunc != nullptr) rsvg().xmlSetGenericErrorFunc(nullptr, dropXmlError);
  GInputStream *stream = rsvg().g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr);
  Error error;
  // No base file and no flags: librsvg resolves no reference to another
  // file, and keeps its parser's limits.
  parsed->handle.handle =
      rsvg().rsvg_handle_new_from_stream_sync(stream, nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &error.error);
  rsvg().g_object_unref(stream);
  if (parsed->handle.handle == nullptr) return Result::refused("librsvg cannot read it: " + error.message());
  facts->parsed = true;
  RsvgHandle *h = parsed->handle.handle;
  rsvg().rsvg_handle_set_dpi(h, kDpi);
  gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
  RsvgLength width{}, height{};
  RsvgRectangle box{};
  rsvg().rsvg_handle_get_intrinsic_dimensions(h, &hasWidth, &width, &hasHeight, &height, &hasViewBox, &box);
  if (hasWidth) facts->width = lengthText(width);
  if (hasHeight) facts->height = lengthText(height);
  facts->hasViewBox = hasViewBox != FALSE;
  if (hasViewBox) {
    facts->viewBox[0] = box.x, facts->viewBox[1] = box.y;
    facts->viewBox[2] = box.width, facts->viewBox[3] = box.height;
  }
  double w = 0, h2 = 0;
  double side = 0;
  if (rsvg().rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &h2)) {
    facts->ownFrom = "its width and height";
  } else if (hasViewBox && box.width > 0 && box.height > 0) {
    if (hasWidth && absolutePixels(width, &side)) {
      w = side, h2 = side * box.height / box.width;
      facts->ownFrom = "its width and its viewBox's aspect";
    } else if (hasHeight && absolutePixels(height, &side)) {
      w = side * box.width / box.height, h2 = side;
      facts->ownFrom = "its height and its viewBox's aspect";
    } else {
      w = box.width, h2 = box.height;
      facts->ownFrom = "its viewBox";
    }
  } else {
    return Result::refused(
        "it has no size of its own: its width and height are not lengths (they are percentages, or not given) "
        "and it has no viewBox");
  }
  if (!(w > 0) || !(h2 > 0)) return Result::refused(formatted("its size, %g x %g, has no area", w, h2));
  if (!(w <= kOwnSideMost) || !(h2 <= kOwnSideMost)) {
    return Result::refused(
        formatted("its size, %g x %g pixels, is more than qeltool draws (%.0f pixels a side)", w, h2, kOwnSideMost));
  }
  parsed->width = w, parsed->height = h2;
  facts->ownWidth = wholePixels(w);
  facts->ownHeight = wholePixels(h2);
  return Result::done();
}

// The whole text, read through `in` up to its bound: memory as it is, a
// regular file refused from its size before it is read.
Result readText(ByteSource &in, std::vector<unsigned char> *held, const unsigned char **data, size_t *size,
                SvgFacts *facts) {
  Result r = in.restart();
  if (!r.ok()) return r;
  const std::string tooLong = formatted("it is more than %" PRIu64 " bytes (64 MiB), the most of an SVG read",
                                        kSvgBytesMost);
  uint64_t bytes = 0;
  if (in.size(&bytes) && bytes > kSvgBytesMost) {
    facts->bytes = bytes;
    return Result::refused(tooLong);
  }
  if (in.inMemory()) {
    *data = in.memory();
    *size = static_cast<size_t>(bytes);
    facts->bytes = bytes;
    return Result::done();
  }
  // Read up to one byte past the bound: what has more is refused.
  size_t used = 0;
  while (used <= kSvgBytesMost) {
    const size_t piece = kBlockBytes;
    held->resize(used + piece);
    const size_t got = in.read(held->data() + used, piece);
    used += got;
    if (got < piece) break;
  }
  if (in.error() != 0) return Result::readFailed(in.error());
  facts->bytes = used;
  if (used > kSvgBytesMost) return Result::refused(tooLong);
  *data = held->data();
  *size = used;
  return Result::done();
}

// The refusal of a drawing of `w` x `h` pixels before any is drawn, or
// Done.
Result sizeRefusal(uint64_t w, uint64_t h, const SvgReadOptions &options) {
  if (w * h > options.maxPixels) return tooManyPixels(w, h, options.maxPixels);
  const uint64_t bytes = w * h * 4;
  if (bytes >= kPixelBytesLimit) return Result::refused(pixelBytesRefusal(w, h, bytes));
  if (w > kCairoSideMost || h > kCairoSideMost) {
    return Result::refused(formatted("%" PRIu64 " x %" PRIu64 " pixels: cairo draws at most %" PRIu64
                                     " pixels a side",
                                     w, h, kCairoSideMost));
  }
  return Result::done();
}

struct Surface {
  cairo_surface_t *surface = nullptr;
  cairo_t *cr = nullptr;
  ~Surface() {
    if (cr != nullptr) rsvg().cairo_destroy(cr);
    if (surface != nullptr) rsvg().cairo_surface_destroy(surface);
  }
};

// Cairo's premultiplied pixel (alpha in the high byte) as straight red,
// green, blue and alpha, as cairo's PNG writer makes it.
void straighten(uint32_t pixel, unsigned char *out) {
  const uint32_t a = pixel >> 24;
  if (a == 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  const uint32_t c[3] = {(pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF};
  for (int i = 0; i < 3; ++i) out[i] = static_cast<unsigned char>((c[i] * 255 + a / 2) / a);
  out[3] = static_cast<unsigned char>(a);
}

// Draws `parsed` at `w` x `h` pixels into `sink`.
Result draw(const Parsed &parsed, uint64_t w, uint64_t h, ImageSink *sink, const SvgFacts &facts) {
  Surface s;
  s.surface = rsvg().cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
  if (rsvg().cairo_surface_status(s.surface) == CAIRO_STATUS_NO_MEMORY) throw MemoryShortage(static_cast<size_t>(w * h * 4));
  if (rsvg().cairo_surface_status(s.surface) != CAIRO_STATUS_SUCCESS) {
    return Result::refused(std::string("cairo cannot make its pixels: ") +
                           rsvg().cairo_status_to_string(rsvg().cairo_surface_status(s.surface)));
  }
  s.cr = rsvg().cairo_create(s.surface);
  // Its own box, which fills its own size in whole pixels, scaled on each
  // axis to fill the pixels it is drawn at.
  rsvg().cairo_scale(s.cr, static_cast<double>(w) / static_cast<double>(facts.ownWidth),
              static_cast<double>(h) / static_cast<double>(facts.ownHeight));
  const RsvgRectangle viewport{0, 0, parsed.width, parsed.height};
  Error error;
  if (!rsvg().rsvg_handle_render_document(parsed.handle.handle, s.cr, &viewport, &error.error)) {
    return Result::refused("librsvg cannot draw it: " + error.message());
  }
  rsvg().cairo_surface_flush(s.surface);
  ImageInfo info;
  info.form = Form::Direct;
  info.width = static_cast<int32_t>(w);
  info.height = static_cast<int32_t>(h);
  info.alpha = true;
  sink->needs(info);
  sink->begin(info);
  const unsigned char *data = rsvg().cairo_image_surface_get_data(s.surface);
  const auto stride = static_cast<size_t>(rsvg().cairo_image_surface_get_stride(s.surface));
  std::vector<unsigned char> row(static_cast<size_t>(w) * 4);
  for (uint64_t y = 0; y < h; ++y) {
    const auto *pixels = reinterpret_cast<const uint32_t *>(data + y * stride);
    for (uint64_t x = 0; x < w; ++x) straighten(pixels[x], &row[x * 4]);
    giveValues(*sink, row.data(), row.size());
  }
  sink->end();
  return Result::done();
}

Result asRefusal(Result r, const std::shared_ptr<SvgFacts> &facts) {
  if (r.kind == Result::Kind::Refused || r.kind == Result::Kind::Unsupported) {
    facts->reason = r.what;
    r.what.clear();
  }
  r.facts = facts;
  return r;
}

}  // namespace

Result readSvg(ByteSource &in, ImageSink *sink, const SvgReadOptions &options) {
  auto facts = std::make_shared<SvgFacts>();
  std::vector<unsigned char> held;
  const unsigned char *data = nullptr;
  size_t size = 0;
  Result r = readText(in, &held, &data, &size, facts.get());
  if (!r.ok()) return asRefusal(r, facts);
  const SvgScan scan = scanSvg(reinterpret_cast<const char *>(data), size);
  facts->hasText = scan.hasText;
  if (!scan.refusal.empty()) return asRefusal(Result::refused(scan.refusal), facts);
  Parsed parsed;
  r = parse(data, size, &parsed, facts.get());
  if (!r.ok()) return asRefusal(r, facts);
  const FitSize drawn = fitInside(facts->ownWidth, facts->ownHeight, options.size);
  facts->drawnWidth = drawn.width;
  facts->drawnHeight = drawn.height;
  r = sizeRefusal(drawn.width, drawn.height, options);
  if (!r.ok()) return asRefusal(r, facts);
  if (sink != nullptr) {
    r = draw(parsed, drawn.width, drawn.height, sink, *facts);
    if (!r.ok()) return asRefusal(r, facts);
  }
  facts->drawn = sink != nullptr;
  return asRefusal(Result::done(), facts);
}

void svgOwnSize(const ByteSource &in, uint64_t *width, uint64_t *height) {
  *width = *height = 0;
  uint64_t bytes = 0;
  if (!in.size(&bytes) || bytes > kSvgBytesMost) return;
  std::vector<unsigned char> text(static_cast<size_t>(bytes));
  if (bytes > 0 && !in.readAt(0, text.data(), text.size()).ok()) return;
  Parsed parsed;
  SvgFacts facts;
  if (!parse(text.data(), text.size(), &parsed, &facts).ok()) return;
  *width = facts.ownWidth;
  *height = facts.ownHeight;
}

const SvgFacts *svgFactsOf(const Result &result) { return dynamic_cast<const SvgFacts *>(result.facts.get()); }
