// The WebP reader, through libwebp: the file held in memory, its header
// and limits checked, then a still image decoded into a buffer of its
// own, or an animation's frames composed by libwebp's animation decoder
// up to the one asked for; the rows given to the sink from there.
#include "webp/reader.h"

#include <cinttypes>
#include <cstring>
#include <memory>

#include "common/limits.h"
#include "common/text.h"
#include "webp/library.h"
#include "image/reading.h"

bool webpSupported() { return true; }

namespace {

uint32_t little32(const unsigned char *p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint32_t little24(const unsigned char *p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16; }

// How many of the first bytes are read for the header before the rest.
constexpr size_t kHeadBytes = 4096;

// The bytes a decoding of this header holds: the image at 3 or 4 bytes a
// pixel, or an animation's two canvases.
uint64_t decodingBytes(const WebpHeader &h) {
  const uint64_t pixels = uint64_t{h.width} * h.height;
  if (h.animated) return 2 * 4 * pixels;
  return pixels * (h.alpha ? 4 : 3);
}

// Why an image of this header is not read at all, before anything is
// allocated for its pixels: a refusal, with the code of one of too many
// pixels; Done when it may be (or its size is not known yet).
Result headerRefusal(const WebpHeader &h, const WebpReadOptions &options) {
  if (!h.sizeKnown) return Result::done();
  if (uint64_t{h.width} * h.height > options.maxPixels) return tooManyPixels(h.width, h.height, options.maxPixels);
  const uint64_t bytes = decodingBytes(h);
  if (bytes >= kPixelBytesLimit) return Result::refused(pixelBytesRefusal(h.width, h.height, bytes));
  return Result::done();
}

// libwebp's status for what it could not read, in words: a file cut
// short, a feature it lacks, or damage; of the header, or of the image
// data.
struct StatusWords {
  const char *cut, *unsupported, *damaged;
};
constexpr StatusWords kHeaderWords{"the file is cut short: it ends inside the header of its image",
                                   "its header asks for a feature that libwebp does not read",
                                   "its header is damaged: libwebp finds no WebP image in it"};
constexpr StatusWords kDecodingWords{"the file is cut short: its image data ends before the last pixel",
                                     "its image data asks for a feature that libwebp does not decode",
                                     "its image data is damaged: libwebp cannot decode it"};

std::string reasonOf(int status, const StatusWords &words) {
  if (status == VP8_STATUS_NOT_ENOUGH_DATA) return words.cut;
  return status == VP8_STATUS_UNSUPPORTED_FEATURE ? words.unsupported : words.damaged;
}

// Frees a demuxer, an animation decoder.
struct DemuxFree {
  void operator()(WebPDemuxer *d) const { libwebpdemux().WebPDemuxDelete(d); }
};
struct AnimFree {
  void operator()(WebPAnimDecoder *d) const { libwebpdemux().WebPAnimDecoderDelete(d); }
};

// Decodes the image `data` holds into `pixels` (`size` bytes, rows of
// `rowBytes`), red, green, blue and, for MODE_RGBA, alpha.
VP8StatusCode decodeInto(const uint8_t *data, size_t count, WEBP_CSP_MODE mode, uint8_t *pixels, size_t rowBytes,
                         size_t size) {
  WebPDecoderConfig config;
  if (!webpInitDecoderConfig(&config)) return VP8_STATUS_INVALID_PARAM;
  config.output.colorspace = mode;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels;
  config.output.u.RGBA.stride = static_cast<int>(rowBytes);
  config.output.u.RGBA.size = size;
  const VP8StatusCode status = libwebp().WebPDecode(data, count, &config);
  libwebp().WebPFreeDecBuffer(&config.output);
  return status;
}

class WebpReading : FileReading<WebpFacts, WebpReadOptions> {
 public:
  WebpReading(ByteSource &in, ImageSink *sink, const WebpReadOptions &options)
      : FileReading(in, sink, options) {}

  Result run();

 private:
  bool hold();
  bool check();
  bool decodeStill();
  bool decodeFrame();
  bool frameFailed(uint32_t i);
  void give(const unsigned char *pixels, size_t rowBytes);

  Buffer held_;  // the file, where the source does not hold it in memory
  const unsigned char *data_ = nullptr;
  size_t size_ = 0;
  ImageInfo image_;
};

// The file in memory, as far as its RIFF header gives it: its first bytes
// read first, for what the header alone refuses.
bool WebpReading::hold() {
  result_ = in_.restart();
  if (!result_.ok()) return false;
  uint64_t bytes = 0;
  if (!in_.size(&bytes)) {
    result_ = in_.buffer();
    if (!result_.ok()) return false;
    in_.size(&bytes);
  }
  unsigned char head[kHeadBytes];
  const size_t first = in_.first(head, sizeof head);
  if (first < 12) return refuse("the file is cut short: it ends inside its RIFF header");
  WebpHeader &h = o_->header;
  webpHeaderOf(head, first, &h);
  if (h.declared < 12) return refuse("not a WebP file: it does not begin with a RIFF header of WEBP");
  const Result refusal = headerRefusal(h, options_);
  if (!refusal.ok()) return refuse(refusal.what, refusal.code);
  if (h.declared > kWebpFileMost) {
    return refuse(formatted("its RIFF header gives %" PRIu64 " bytes; WebP files of more than %" PRIu64
                            " bytes are not read",
                            h.declared, kWebpFileMost));
  }
  if (h.declared > bytes) {
    return refuse(formatted("the file is cut short: its RIFF header gives %" PRIu64 " bytes, and it holds %" PRIu64,
                            h.declared, bytes));
  }
  o_->afterRiff = bytes - h.declared;
  size_ = static_cast<size_t>(h.declared);
  if (in_.inMemory()) {
    data_ = in_.memory();
    return true;
  }
  held_.resize(size_);
  result_ = in_.readAt(0, held_.data(), size_);
  if (!result_.ok()) return false;
  data_ = held_.data();
  return true;
}

// A chunk that runs past the end of the RIFF chunk: a file cut short, its
// RIFF size made to match what is left.
std::string cutChunk(const unsigned char *data, size_t size) {
  size_t at = 12;
  while (at <= size && size - at >= 8) {
    const uint64_t length = little32(data + at + 4);
    if (length > size - at - 8) {
      std::string tag(reinterpret_cast<const char *>(data + at), 4);
      while (!tag.empty() && tag.back() == ' ') tag.pop_back();
      return formatted("the file is cut short: its %s chunk gives %" PRIu64 " bytes, and the file holds %zu of them",
                       escapedControls(tag).c_str(), length,
                       size - at - 8);
    }
    at += 8 + static_cast<size_t>(length) + (length & 1);
    if (at > size) break;
  }
  return "";
}

// The header of the whole file, its limits, and the frame asked for.
bool WebpReading::check() {
  const std::string cut = cutChunk(data_, size_);
  if (!cut.empty()) return refuse(cut);
  WebpHeader &h = o_->header;
  webpHeaderOf(data_, size_, &h);
  if (!h.featuresRead) return refuse(reasonOf(h.status, kHeaderWords));
  const Result refusal = headerRefusal(h, options_);
  if (!refusal.ok()) return refuse(refusal.what, refusal.code);
  if (h.animated && !h.framesRead) return refuse("its animation is damaged: libwebp cannot read its frames");
  if (options_.frame >= h.frames) return refuse(frameCountRefusal(h.frames));
  image_.form = Form::Direct;
  image_.width = static_cast<int32_t>(h.width);
  image_.height = static_cast<int32_t>(h.height);
  // Where no frame of an animation has been, its canvas is transparent.
  image_.alpha = h.alpha || h.animated;
  return true;
}

void WebpReading::give(const unsigned char *pixels, size_t rowBytes) {
  o_->allRead = true;
  if (sink_ != nullptr) giveRows(*sink_, image_, pixels, rowBytes, o_->header.height);
}

bool WebpReading::decodeStill() {
  const WebpHeader &h = o_->header;
  const size_t bpp = h.alpha ? 4 : 3;
  const size_t rowBytes = size_t{h.width} * bpp;
  Buffer pixels(rowBytes * h.height);
  const VP8StatusCode status =
      decodeInto(data_, size_, h.alpha ? MODE_RGBA : MODE_RGB, pixels.data(), rowBytes, pixels.size());
  if (status == VP8_STATUS_OUT_OF_MEMORY) throw MemoryShortage(0);
  if (status != VP8_STATUS_OK) return refuse(reasonOf(status, kDecodingWords));
  give(pixels.data(), rowBytes);
  return true;
}

// Why the animation decoder stopped at frame `i`, which it does not say:
// the frame's own data, where the frame does not decode alone; else the
// memory the decoder could not have.
bool WebpReading::frameFailed(uint32_t i) {
  WebPData webp;
  webp.bytes = data_;
  webp.size = size_;
  std::unique_ptr<WebPDemuxer, DemuxFree> demux(webpDemux(&webp));
  WebPIterator frame;
  if (!demux || !libwebpdemux().WebPDemuxGetFrame(demux.get(), static_cast<int>(i) + 1, &frame)) throw MemoryShortage(0);
  const size_t rowBytes = static_cast<size_t>(frame.width) * 4;
  const uint8_t *const bytes = frame.fragment.bytes;
  const size_t count = frame.fragment.size;
  libwebpdemux().WebPDemuxReleaseIterator(&frame);
  Buffer pixels(rowBytes * static_cast<size_t>(frame.height));
  const VP8StatusCode status = decodeInto(bytes, count, MODE_RGBA, pixels.data(), rowBytes, pixels.size());
  if (status == VP8_STATUS_OK || status == VP8_STATUS_OUT_OF_MEMORY) throw MemoryShortage(0);
  return refuse(formatted("frame %" PRIu32 " of its %" PRIu32 " is damaged: libwebp cannot decode it", i,
                          o_->header.frames));
}

bool WebpReading::decodeFrame() {
  const WebpHeader &h = o_->header;
  WebPAnimDecoderOptions settings;
  if (!webpAnimDecoderOptionsInit(&settings)) {
    return refuse("libwebp's decoder is not the one this qeltool was built with");
  }
  settings.color_mode = MODE_RGBA;
  settings.use_threads = 0;
  WebPData webp;
  webp.bytes = data_;
  webp.size = size_;
  // The frames were read already: a decoder that cannot be made lacks
  // the memory for its canvases.
  std::unique_ptr<WebPAnimDecoder, AnimFree> decoder(webpAnimDecoderNew(&webp, &settings));
  if (!decoder) throw MemoryShortage(static_cast<size_t>(decodingBytes(h)));
  uint8_t *canvas = nullptr;
  for (uint32_t i = 0; i <= options_.frame; ++i) {
    int timestamp = 0;
    if (!libwebpdemux().WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) {
      decoder.reset();
      return frameFailed(i);
    }
  }
  give(canvas, size_t{h.width} * 4);
  return true;
}

Result WebpReading::run() {
  if (!webpLoadFailure().empty()) return Result::unsupported(webpLoadFailure());
  if (hold() && check()) {
    if (o_->header.animated) {
      decodeFrame();
    } else {
      decodeStill();
    }
  }
  result_.facts = o_;
  return result_;
}

}  // namespace

bool webpHeaderOf(const unsigned char *data, size_t count, WebpHeader *header) {
  WebpHeader h;
  if (count >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) {
    h.declared = uint64_t{little32(data + 4)} + 8;
  }
  h.extended = count >= 16 && std::memcmp(data + 12, "VP8X", 4) == 0;
  if (h.extended && count >= 30) {
    // The canvas, of 24 bits a side less one, before the chunks after it.
    h.sizeKnown = true;
    h.width = little24(data + 24) + 1;
    h.height = little24(data + 27) + 1;
  }
  // Without its libraries, what the first bytes alone give.
  if (!webpLoadFailure().empty()) {
    *header = h;
    return false;
  }
  WebPBitstreamFeatures features;
  const VP8StatusCode status = webpGetFeatures(data, count, &features);
  h.status = status;
  if (status == VP8_STATUS_OK) {
    h.featuresRead = true;
    h.sizeKnown = true;
    h.width = static_cast<uint32_t>(features.width);
    h.height = static_cast<uint32_t>(features.height);
    h.alpha = features.has_alpha != 0;
    h.animated = features.has_animation != 0;
    h.format = features.format;
  }
  if (h.featuresRead && !h.animated) h.framesRead = true;
  if (h.featuresRead && h.animated && h.declared <= count) {
    WebPData webp;
    webp.bytes = data;
    webp.size = static_cast<size_t>(h.declared);
    std::unique_ptr<WebPDemuxer, DemuxFree> demux(webpDemux(&webp));
    if (demux) {
      h.framesRead = true;
      h.frames = libwebpdemux().WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
      h.loops = libwebpdemux().WebPDemuxGetI(demux.get(), WEBP_FF_LOOP_COUNT);
      // What is decoded is the demuxer's canvas.
      h.width = libwebpdemux().WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
      h.height = libwebpdemux().WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
      if (h.frames == 0) h.framesRead = false;
      WebPIterator frame;
      if (libwebpdemux().WebPDemuxGetFrame(demux.get(), 1, &frame)) {
        do {
          WebPBitstreamFeatures kind;
          if (webpGetFeatures(frame.fragment.bytes, frame.fragment.size, &kind) == VP8_STATUS_OK) {
            ++(kind.format == 2 ? h.losslessFrames : h.lossyFrames);
          }
        } while (libwebpdemux().WebPDemuxNextFrame(&frame));
        libwebpdemux().WebPDemuxReleaseIterator(&frame);
      }
    }
  }
  *header = h;
  return h.featuresRead;
}

Result screenWebp(const unsigned char *first, size_t count, const WebpReadOptions &options) {
  WebpHeader header;
  webpHeaderOf(first, count, &header);
  Result refusal = headerRefusal(header, options);
  if (refusal.ok()) return refusal;
  auto facts = std::make_shared<WebpFacts>();
  facts->header = header;
  facts->reason = refusal.what;
  refusal.what.clear();
  refusal.facts = std::move(facts);
  return refusal;
}

Result readWebp(ByteSource &in, ImageSink *sink, const WebpReadOptions &options) {
  WebpReading reading(in, sink, options);
  return reading.run();
}

const WebpFacts *webpFactsOf(const Result &result) { return dynamic_cast<const WebpFacts *>(result.facts.get()); }
