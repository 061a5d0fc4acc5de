// The resize stage: an image held whole, expanded to red, green, blue (and
// alpha) of 8 bits, scaled to fit a box, and given on; or, with nothing to
// scale, passed through as it is read.
#include "image/resize.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/limits.h"
#include "common/text.h"

namespace {

unsigned char scale16(unsigned high, unsigned low) {
  return static_cast<unsigned char>(((high << 8 | low) * 255 + 32767) / 65535);
}

unsigned char component(int c) { return static_cast<unsigned char>(c < 0 ? 0 : c > 255 ? 255 : c); }

}  // namespace

const char *filterTitle(ResizeFilter filter) {
  switch (filter) {
    case ResizeFilter::CatmullRom: return "Catmull-Rom";
    case ResizeFilter::CubicBSpline: return "B-spline";
    case ResizeFilter::Triangle: return "triangle";
    case ResizeFilter::Box: return "box";
    default: return "Mitchell";
  }
}

Result resizeUnavailable() {
  Result r = Result::misused(
      MKQEL_BUILT_WITHOUT("resizing (--size)", "stb_image_resize", "libstb-dev"),
      Result::About::Request);
  r.code = Result::Code::Unavailable;
  return r;
}

Resizing::Resizing(const ResizeOptions &options, std::unique_ptr<ImageWriter> writer)
    : options_(options), writer_(std::move(writer)) {}

bool Resizing::passes(const ImageInfo &info) const {
  if (!options_.box.any() || info.width <= 0 || info.height <= 0) return true;
  const auto width = static_cast<uint32_t>(info.width), height = static_cast<uint32_t>(info.height);
  const FitSize fit = fitInside(width, height, options_.box);
  return fit.width == width && fit.height == height;
}

Needs Resizing::needs(const ImageInfo &info) {
  if (passes(info)) return writer_ ? writer_->needs(info) : Needs();
  // Every row, an index a byte; each index's own colour is taken.
  Needs n;
  n.firstBeyondPalette = info.form == Form::Indexed;
  return n;
}

void Resizing::begin(const ImageInfo &info) {
  scales_ = !passes(info);
  if (!scales_) {
    out_ = {static_cast<uint32_t>(info.width), static_cast<uint32_t>(info.height)};
    if (writer_) writer_->begin(info);
    return;
  }
  info_ = info;
  const auto width = static_cast<uint32_t>(info.width), height = static_cast<uint32_t>(info.height);
  out_ = fitInside(width, height, options_.box);
  channels_ = info.alpha ? 4 : 3;
  const uint64_t outPixels = uint64_t{out_.width} * out_.height;
  if (outPixels > options_.maxPixels) {
    refusal_ = tooManyPixels(out_.width, out_.height, options_.maxPixels);
    return;
  }
  // Both sizes are below 2^32 pixels a side: these products cannot wrap.
  const uint64_t inBytes = uint64_t{width} * height * channels_;
  const uint64_t outBytes = outPixels * channels_;
  if (inBytes >= kPixelBytesLimit) {
    refusal_ = Result::refused(pixelBytesRefusal(width, height, inBytes));
    return;
  }
  if (outBytes >= kPixelBytesLimit) {
    refusal_ = Result::refused(pixelBytesRefusal(out_.width, out_.height, outBytes));
    return;
  }
  // With no writer, only the size it would give is asked.
  if (writer_) held_.resize(static_cast<size_t>(inBytes));
  pixels_ = 0;
  partFilled_ = 0;
}

void Resizing::pixel(const unsigned *s) {
  unsigned char *at = held_.data() + pixels_ * channels_;
  for (unsigned c = 0; c < channels_; ++c) at[c] = static_cast<unsigned char>(s[c]);
  ++pixels_;
}

void Resizing::take(const unsigned char *data, size_t count) {
  const uint64_t most = held_.size() / channels_;
  if (info_.form == Form::Indexed) {
    const std::vector<PaletteEntry> &palette = info_.palette;
    for (size_t i = 0; i < count && pixels_ < most; ++i) {
      // An index beyond the palette is taken as black, as a drawing does.
      const PaletteEntry e = data[i] < palette.size() ? palette[data[i]] : PaletteEntry{0, 0, 0};
      const unsigned s[4] = {component(e.red), component(e.green), component(e.blue), component(e.alpha)};
      pixel(s);
    }
    return;
  }
  const size_t sample = info_.sampleBytes == 2 ? 2 : 1;
  const size_t pixelBytes = channels_ * sample;
  if (sample == 1) {
    // The values are the held bytes themselves.
    const uint64_t at = pixels_ * channels_ + partFilled_;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, held_.size() - at));
    std::memcpy(held_.data() + at, data, n);
    const uint64_t filled = at + n;
    pixels_ = filled / channels_;
    partFilled_ = static_cast<size_t>(filled % channels_);
    return;
  }
  for (size_t i = 0; i < count && pixels_ < most; ++i) {
    part_[partFilled_++] = data[i];
    if (partFilled_ < pixelBytes) continue;
    unsigned s[4];
    for (unsigned c = 0; c < channels_; ++c) s[c] = scale16(part_[2 * c], part_[2 * c + 1]);
    pixel(s);
    partFilled_ = 0;
  }
}

void Resizing::values(const Run &run) {
  if (!refusal_.ok()) return;
  if (!scales_) {
    if (writer_) writer_->values(run);
    return;
  }
  take(run.data, run.count);
}

void Resizing::end() {
  if (!refusal_.ok()) return;
  if (!scales_) {
    ended_ = true;
    if (writer_) writer_->end();
    return;
  }
  if (!writer_) {
    // Only what it would give is asked.
    ended_ = true;
    return;
  }
  // What a reader did not give is black (and clear): no byte is left unset.
  const uint64_t filled = pixels_ * channels_ + partFilled_;
  if (filled < held_.size()) std::memset(held_.data() + filled, 0, static_cast<size_t>(held_.size() - filled));
  const size_t outRow = size_t{out_.width} * channels_;
  Buffer scaled(outRow * out_.height);
  if (!resample(held_.data(), static_cast<uint32_t>(info_.width), static_cast<uint32_t>(info_.height), channels_,
                scaled.data(), out_.width, out_.height, options_.filter)) {
    refusal_ = Result::outOfMemory(0);
    return;
  }
  Buffer().swap(held_);
  ended_ = true;
  ImageInfo given;
  given.form = Form::Direct;
  given.width = static_cast<int32_t>(out_.width);
  given.height = static_cast<int32_t>(out_.height);
  given.paletteCount = 0;
  given.maxValue = 255;
  given.alpha = channels_ == 4;
  given.sampleBytes = 1;
  // Each channel is scaled by the same weights: greys stay greys.
  given.greys = given.alpha && info_.form == Form::Direct && info_.greys;
  giveRows(*writer_, given, scaled.data(), outRow, out_.height);
}

Result Resizing::finish() {
  const Result written = writer_ ? writer_->finish() : Result::done();
  if (!refusal_.ok()) return refusal_;
  return written;
}
