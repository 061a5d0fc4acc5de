// The QOI reader, through libqoi: the one file that holds libqoi's code,
// from the header Debian's libqoi-dev installs, of which it uses the
// decoder alone; everything it is given has been checked first.
#include "qoi/reader.h"

#include <cinttypes>
#include <cstdlib>
#include <memory>

#include "common/buffer.h"
#include "common/text.h"

#define QOI_IMPLEMENTATION
#define QOI_NO_STDIO
#include <qoi.h>

bool qoiSupported() { return true; }

namespace {

// Why an image of this good header is not read at all, before anything is
// held for it: more pixels than the options allow (code TooManyPixels),
// or more than libqoi decodes, which takes a height below
// QOI_PIXELS_MAX / width; Done when it may be.
Result headerRefusal(const QoiHeader &h, const QoiReadOptions &options) {
  if (h.pixels() > options.maxPixels) return tooManyPixels(h.width, h.height, options.maxPixels);
  const uint32_t rows = QOI_PIXELS_MAX / h.width;
  if (h.height >= rows) {
    return Result::refused(
        rows <= 1 ? formatted("%" PRIu32 " x %" PRIu32
                              " pixels are more than libqoi decodes: no image %" PRIu32 " pixels wide",
                              h.width, h.height, h.width)
                  : formatted("%" PRIu32 " x %" PRIu32
                              " pixels are more than libqoi decodes: at most %" PRIu32 " rows of ",
                              h.width, h.height, rows - 1) +
                        counted(h.width, "pixel", "pixels"));
  }
  return Result::done();
}

// The refusal `refused` (in words in `what`, or `reason`) as a QOI
// reading's, with its facts.
Result asQoiRefusal(Result refused, const std::string &reason, std::shared_ptr<QoiFacts> facts) {
  refused.kind = Result::Kind::Refused;
  facts->reason = reason.empty() ? refused.what : reason;
  refused.what.clear();
  refused.facts = std::move(facts);
  return refused;
}

// The header's refusal, of what it says or of its size; Done for one read.
Result headerResult(const QoiHeader &h, const QoiReadOptions &options,
                    const std::shared_ptr<QoiFacts> &facts) {
  facts->header = h;
  const std::string fault = qoiHeaderFault(h);
  if (!fault.empty()) return asQoiRefusal(Result(), fault, facts);
  facts->headerGood = true;
  const Result refusal = headerRefusal(h, options);
  if (!refusal.ok()) return asQoiRefusal(refusal, "", facts);
  return Result::done();
}

// Gives the decoded rows to `sink`, those it needs.
void give(const unsigned char *pixels, const QoiHeader &h, ImageSink &sink) {
  ImageInfo image;
  image.form = Form::Direct;
  image.width = static_cast<int32_t>(h.width);
  image.height = static_cast<int32_t>(h.height);
  image.alpha = h.channels == 4;
  giveRows(sink, image, pixels, size_t{h.width} * h.channels, h.height);
}

}  // namespace

Result screenQoi(const unsigned char *first, size_t count, const QoiReadOptions &options) {
  if (count < kQoiHeaderBytes) return Result::done();
  return headerResult(qoiHeaderOf(first, count), options, std::make_shared<QoiFacts>());
}

Result readQoi(ByteSource &in, ImageSink *sink, const QoiReadOptions &options) {
  Result r = in.restart();
  if (!r.ok()) return r;
  auto facts = std::make_shared<QoiFacts>();
  unsigned char first[kQoiHeaderBytes];
  const QoiHeader h = qoiHeaderOf(first, in.first(first, sizeof first));
  r = headerResult(h, options, facts);
  if (!r.ok()) return r;

  // The file, as far as its pixels can reach.
  uint64_t fileSize = 0;
  in.size(&fileSize);
  const uint64_t most = qoiMostBytes(h.pixels());
  const size_t held = static_cast<size_t>(fileSize < most ? fileSize : most);
  Buffer copy;
  const unsigned char *bytes = in.memory();
  if (!in.inMemory()) {
    copy.resize(held);
    r = in.readAt(0, copy.data(), held);
    if (!r.ok()) return r;
    bytes = copy.data();
  }
  const QoiData data = qoiDataOf(bytes, held, fileSize, h);
  if (!data.good) return asQoiRefusal(Result(), data.fault, facts);
  facts->afterEnd = data.after;
  if (sink != nullptr) {
    // Its header, its chunks and its end marker, and nothing after them:
    // fewer than 2^31 bytes, since the pixels are fewer than
    // QOI_PIXELS_MAX, which is what libqoi takes.
    qoi_desc desc;
    const int size = static_cast<int>(data.end + kQoiEndBytes);
    std::unique_ptr<unsigned char, void (*)(void *)> pixels(
        static_cast<unsigned char *>(qoi_decode(bytes, size, &desc, static_cast<int>(h.channels))),
        std::free);
    // What it is given is good: it fails only for want of memory.
    if (pixels == nullptr) throw MemoryShortage(static_cast<size_t>(h.pixels() * h.channels));
    Buffer().swap(copy);
    give(pixels.get(), h, *sink);
  }
  facts->allRead = true;
  r.facts = facts;
  return r;
}

const QoiFacts *qoiFactsOf(const Result &result) {
  return dynamic_cast<const QoiFacts *>(result.facts.get());
}
