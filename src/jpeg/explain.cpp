// What a JPEG file is, from its markers and from a reading of its image.
#include "jpeg/explain.h"

#include "common/text.h"
#include "front/explain_reading.h"
#include "jpeg/markers.h"

// Describes a JPEG from two sources: the JpegLayout that the marker walk fills without any JPEG
// library, and then a full reading through readJpeg. The helpers each turn part of the layout into
// a phrase or a line, and explainJpeg joins them in order. The reading comes last, so the header's
// lines are in the text even when the image itself cannot be read.
const char kNoJpegSupport[] = MKQEL_BUILT_WITHOUT("JPEG support", "libjpeg", "libjpeg62-turbo-dev");

namespace {

std::string number(uint64_t n) { return std::to_string(n); }

// Called only once a frame header was read, so the default is left with SOF5 to SOF7 and SOF13 to
// SOF15: isFrame keeps C4, C8 and CC out.
const char *codingName(const JpegLayout &l) {
  switch (l.sof) {
    case 0xC0: return "baseline";
    case 0xC1:
    case 0xC9: return "extended sequential";
    case 0xC2:
    case 0xCA: return "progressive";
    case 0xC3:
    case 0xCB: return "lossless";
    default: return "hierarchical";
  }
}

// "2x2, 1x1, 1x1 (4:2:0)": each component's sampling factors, and, for
// colour, the common name of the chroma's where it has one.
std::string samplingText(const JpegLayout &l) {
  std::string text;
  // The count is the file's own byte, up to 255, while readFrame fills four entries at most.
  for (unsigned i = 0; i < l.componentCount && i < 4; ++i) {
    text += (i > 0 ? ", " : "") + number(l.components[i].h) + "x" + number(l.components[i].v);
  }
  if (l.componentCount == 3) {
    const JpegComponent &y = l.components[0];
    // True while both chroma components are 1x1, not while all three match: 2x2, 2x2, 2x2 gets no
    // name.
    bool same = true;
    for (unsigned i = 1; i < l.componentCount; ++i) {
      if (l.components[i].h != 1 || l.components[i].v != 1) same = false;
    }
    const char *name = nullptr;
    if (same && y.h == 1 && y.v == 1) name = "4:4:4";
    if (same && y.h == 2 && y.v == 1) name = "4:2:2";
    if (same && y.h == 2 && y.v == 2) name = "4:2:0";
    if (same && y.h == 1 && y.v == 2) name = "4:4:0";
    if (same && y.h == 4 && y.v == 1) name = "4:1:1";
    if (name != nullptr) text += std::string(" (") + name + ")";
  }
  return text;
}

std::string headerLine(const JpegLayout &l) {
  std::string line = "header: JPEG";
  if (l.jfif) line += ", JFIF " + number(l.jfifMajor) + "." + formatted("%02u", l.jfifMinor);
  if (l.exif) line += ", Exif";
  if (l.adobe) line += ", Adobe (transform " + number(l.adobeTransform) + ")";
  return line + "\n";
}

std::string coloursText(const JpegLayout &l) {
  const JpegColours c = l.colours();
  std::string text = jpegColoursName(c);
  if (c == JpegColours::Cmyk || c == JpegColours::Ycck) {
    // colours() gives Ycck only with an Adobe segment, so the shorter text is plain CMYK's.
    text += l.adobe ? ", stored inverted (Adobe), made RGB" : ", made RGB";
  } else if (c == JpegColours::YCbCr) {
    text += ", made RGB";
  }
  return text;
}

std::string orientationLine(const JpegLayout &l) {
  // Zero stands for a tag that is missing, malformed or itself 0.
  if (!l.exif || l.orientation == 0) return "";
  if (l.turn() != l.orientation) {
    return "orientation: EXIF orientation " + number(l.orientation) + ", which is none of 1 to 8: read as stored\n";
  }
  std::string line = "orientation: EXIF orientation " + number(l.orientation) + ": " + jpegTurnName(l.orientation);
  if (l.swapped()) line += ", so it is " + number(l.shownWidth()) + " x " + number(l.shownHeight()) + " pixels";
  return line + "\n";
}

}  // namespace

Explanation explainJpeg(ByteSource &in, const std::string &file, const JpegReadOptions &options,
                        const CompositeOptions &composite) {
  const JpegLayout l = jpegLayoutOf(in);
  std::string text = fileLine(file, l.bytes);
  text += headerLine(l);
  if (l.frame) {
    text += "size: " + number(l.width) + " x " + number(l.height) + " pixels, " + codingName(l) + ", " +
            (l.arithmetic() ? "arithmetic" : "Huffman") + " coding (SOF" + number(l.sof - 0xC0) + ")\n";
    text += "pixels: " + counted(l.componentCount, "component", "components") + " of " +
            counted(l.precision, "bit", "bits") + ", " + coloursText(l) + ", sampled " + samplingText(l) + "\n";
  }
  text += orientationLine(l);

  // Holds the source and the options by reference, so it must not outlive this call.
  const Reading reading = [&](ImageSink *sink) { return readJpeg(in, sink, options); };
  const Composited plain(reading, CompositeOptions());
  const Result &r = plain.read;
  // This must return before the facts are used: jpegFactsOf is a dynamic_cast, null where a result
  // carries no JpegFacts, and the line after it dereferences what it gives.
  if (r.kind == Result::Kind::Unsupported) return unreadableHereExplanation(text, r, "jpg");
  const JpegFacts &o = *jpegFactsOf(r);
  if (o.allRead && l.progressive()) text += "scans: " + number(o.scans) + "\n";
  for (const std::string &what : o.passedOver) text += "passed over: " + what + "\n";
  return verdictsExplanation(text, convertCommand(), plain, reading, composite);
}
