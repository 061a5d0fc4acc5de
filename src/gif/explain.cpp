// What a GIF file is, from a walk through its blocks and a reading of the
// frame convert takes.
#include "gif/explain.h"

#include <cstring>

#include "common/text.h"
#include "front/fixes.h"

namespace {

std::string number(uint64_t n) { return std::to_string(n); }

// A reading through the compositing stage, as convert's, with nothing
// written.
struct Composited {
  Result result;
  Result read;
  Compositing stage;
  explicit Composited(const CompositeOptions &options) : stage(options, nullptr) {}
};

void readComposited(ByteSource &in, const GifReadOptions &options, Composited *c) {
  c->read = readGif(in, &c->stage, options);
  const Result composited = c->stage.finish();
  c->result = c->read.ok() ? composited : c->read;
}

std::string verdict(const Composited &c) {
  const Result &r = c.result;
  if (r.ok()) {
    const ImageInfo &given = c.stage.given();
    if (given.form == Form::Direct) return "converts it, to the direct-colour form";
    return "converts it, to the indexed form with " +
           counted(static_cast<uint32_t>(given.paletteCount), "palette entry", "palette entries");
  }
  if (r.kind == Result::Kind::ReadFailed) return "cannot read it: " + std::string(std::strerror(r.error));
  return "refuses it: " + escapedControls(describedForCommand(r));
}

// "1 interlaced, 2 with a transparent index": the counts that are not 0.
void addCount(std::string *text, uint64_t n, const std::string &what) {
  if (n == 0) return;
  *text += (text->empty() ? "" : ", ") + number(n) + " " + what;
}

std::string framesLine(const GifFacts &f) {
  std::string counts;
  addCount(&counts, f.localTables, f.localTables == 1 ? "with its own colour table" : "with their own colour tables");
  addCount(&counts, f.interlaced, "interlaced");
  addCount(&counts, f.transparent, "with a transparent index");
  addCount(&counts, f.outside, "reaching past the screen (clipped)");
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

const char kNoGifSupport[] =
    "this qeltool was built without GIF support: build it where giflib is installed (Debian: libgif-dev)";

Explanation explainGif(ByteSource &in, const std::string &file, const GifReadOptions &options,
                       const CompositeOptions &composite) {
  uint64_t bytes = 0;
  in.size(&bytes);
  std::string text = escapedControls(file) + ": " + counted(bytes, "byte", "bytes") + "\n";
  const Result walk = gifLayoutOf(in);
  const GifFacts *f = gifFactsOf(walk);
  if (walk.kind == Result::Kind::Unsupported || f == nullptr) {
    text += "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n";
    text += "qeltool convert: refuses it: " + walk.describe() + "\n";
    return Explanation{text, false};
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
  if (!walk.ok()) {
    text += "damaged: " + escapedControls(walk.describe()) + "\n";
  } else if (!f->trailer) {
    text += "damaged: it has no trailer\n";
  }
  const std::string command =
      "qeltool convert" + (options.frame != 0 ? " --frame " + number(options.frame) : std::string());
  Composited plain{CompositeOptions()};
  readComposited(in, options, &plain);
  const GifFacts *read = gifFactsOf(plain.read);
  if (read != nullptr && read->allRead) {
    const uint64_t pixels = uint64_t{read->width} * read->height;
    const uint64_t notOpaque = plain.stage.notOpaque();
    text += "frame " + number(options.frame) + ": " +
            (notOpaque == 0 ? "every pixel is opaque"
                            : number(notOpaque) + " of " + counted(pixels, "pixel", "pixels") +
                                  (notOpaque == 1 ? " is" : " are") + " not opaque") +
            "\n";
  }
  text += "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n";
  if (!composite.hasBackground) {
    text += command + ": " + verdict(plain) + "\n";
    return Explanation{text, plain.result.ok()};
  }
  Composited onBackground(composite);
  readComposited(in, options, &onBackground);
  text += command + " --background " + colourText(composite.background) + ": " + verdict(onBackground) + "\n";
  return Explanation{text, onBackground.result.ok()};
}
