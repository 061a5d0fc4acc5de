// What a GIF file is, from a walk through its blocks and a reading of the
// frame convert takes.
#include "gif/explain.h"

#include "common/text.h"
#include "front/explain_reading.h"

namespace {

std::string number(uint64_t n) { return std::to_string(n); }

// "1 interlaced, 2 with a transparent index": the counts that are not 0.
void addCount(std::string *text, uint64_t n, const std::string &what) {
  if (n == 0) return;
  *text += (text->empty() ? "" : ", ") + number(n) + " " + what;
}

// Two lists are built apart, then joined: 3 frames, one interlaced, with disposals {0, 2, 1, 0}
// give "frames: 3, 1 interlaced; disposal: 2 keep, 1 background".
std::string framesLine(const GifFacts &f) {
  std::string counts;
  addCount(&counts, f.localTables, f.localTables == 1 ? "with its own colour table" : "with their own colour tables");
  addCount(&counts, f.interlaced, "interlaced");
  addCount(&counts, f.transparent, "with a transparent index");
  addCount(&counts, f.outside, "reaching past the screen (clipped)");
  // In the order of the disposal numbers that index f.disposals; the reader counts the undefined 4
  // to 7 under 0.
  static const char *const kDisposals[4] = {"none", "keep", "background", "previous"};
  std::string disposals;
  for (int i = 0; i < 4; ++i) {
    if (f.disposals[i] > 0) disposals += (disposals.empty() ? "" : ", ") + number(f.disposals[i]) + " " + kDisposals[i];
  }
  std::string line = "frames: " + number(f.frames);
  if (!counts.empty()) line += ", " + counts;
  if (f.frames > 1) line += "; disposal: " + disposals;
  return line + "\n";
}

}  // namespace

// The format's entry names this text in a build with giflib too, not only absent.cpp's refusals.
const char kNoGifSupport[] = MKQEL_BUILT_WITHOUT("GIF support", "giflib", "libgif-dev");

Explanation explainGif(ByteSource &in, const std::string &file, const GifReadOptions &options,
                       const CompositeOptions &composite) {
  std::string text = fileLineOf(in, file);
  // This walk decodes no pixels and goes past the frame asked, so its counts take in later frames
  // as well.
  const Result walk = gifLayoutOf(in);
  const GifFacts *f = gifFactsOf(walk);
  // A damaged file still brings facts and goes on below; a giflib that could not be loaded brings
  // none.
  if (walk.kind == Result::Kind::Unsupported || f == nullptr) {
    return refusedExplanation(text, walk, nullptr);
  }
  if (f->headerRead) {
    text += "header: GIF" + f->version + "\n";
    text += "screen: " + number(f->width) + " x " + number(f->height) + " pixels, " +
            (f->globalEntries > 0 ? "a global colour table of " + counted(f->globalEntries, "entry", "entries") +
                                        ", background index " + number(f->background)
                                  : std::string("no global colour table")) +
            "\n";
    text += framesLine(*f);
    if (f->frames > 1 || f->loops) {
      text += !f->loops          ? "loop: none (it plays once)\n"
              : f->loopCount == 0 ? "loop: for ever (NETSCAPE2.0)\n"
                                  : "loop: " + counted(f->loopCount, "time", "times") + " more (NETSCAPE2.0)\n";
    }
    if (f->comments > 0) text += "comments: " + number(f->comments) + " (they change nothing)\n";
  }
  // Damage does not end the explanation: the frame asked may lie before it, and readGif stops
  // after that frame.
  if (!walk.ok()) {
    text += "damaged: " + escapedControls(walk.describe()) + "\n";
  } else if (!f->trailer) {
    text += "damaged: it has no trailer\n";
  }
  // Each call restarts the input, so one lambda can serve several passes; it holds references, and
  // must not outlive this call.
  const Reading reading = [&](ImageSink *sink) { return readGif(in, sink, options); };
  const Composited plain(reading, CompositeOptions());
  const GifFacts *read = gifFactsOf(plain.read);
  // allRead is set only once the frame asked is drawn; short of that there is no whole image to
  // count.
  if (read != nullptr && read->allRead) {
    // The whole screen counts, not the frame's own area: a 10 x 10 frame on a 100 x 100 screen is
    // measured against 10000.
    const uint64_t pixels = uint64_t{read->width} * read->height;
    const uint64_t notOpaque = plain.stage.notOpaque();
    text += "frame " + number(options.frame) + ": " + opacityText(notOpaque, pixels) + "\n";
  }
  return verdictsExplanation(text, convertCommand(options.frame), plain, reading, composite);
}
