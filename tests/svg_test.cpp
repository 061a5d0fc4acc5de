// SVG files: told by their text, drawn through librsvg at their own size
// or at --size, as straight red, green, blue and alpha; held to the
// limits before any pixel is drawn; refused where they refer to another
// file; and drawn pixel for pixel as rsvg-convert draws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/text.h"
#include "front/formats.h"
#include "helpers.h"
#include "png_builder.h"
#include "process.h"
#include "scratch.h"
#include "svg/reader.h"
#include "svg/text.h"

namespace {

// What a reading gives: its result, its size, and its values.
struct Drawn {
  // Set by drawSvg() once the reader has returned; the sink fills the three fields below while the
  // reader runs.
  Result result;
  ImageInfo info;
  // Turned true by the sink's end() alone, so a test can tell a reading that ran to its end from
  // one refused on the way.
  bool ended = false;
  // The runs joined in the order they came. For an SVG that is four values to a pixel, red, green,
  // blue and alpha, so 3 x 1 pixels leave 12 values.
  std::vector<unsigned char> values;
};

// Copies what a reader passes on into a Drawn that it points to but does not own, so the Drawn has
// to outlive the sink. It leaves `result` alone, since the reader returns that rather than passing
// it through the sink.
class Catch : public ImageSink {
 public:
  explicit Catch(Drawn *drawn) : drawn_(drawn) {}
  void begin(const ImageInfo &info) override { drawn_->info = info; }
  // Appended, not assigned: an image may come in several runs, and each has to follow those before
  // it.
  void values(const Run &run) override { drawn_->values.insert(drawn_->values.end(), run.data, run.data + run.count); }
  void end() override { drawn_->ended = true; }

 private:
  Drawn *drawn_;
};

// Reads an SVG from memory, without a file or a command, as the Svg tests need. With the defaults
// it is drawn at its own size and held to the usual pixel limit, the 178956970 that the refusals
// further down quote. Whatever the reader passed on before a refusal is still in the Drawn
// returned, which lets a test check that nothing was.
Drawn drawSvg(const std::string &text, FitBox size = FitBox(), uint64_t maxPixels = kPngPixelsDefault) {
  Drawn d;
  ByteSource in(reinterpret_cast<const unsigned char *>(text.data()), text.size());
  SvgReadOptions options;
  options.size = size;
  options.maxPixels = maxPixels;
  Catch sink(&d);
  d.result = readSvg(in, &sink, options);
  return d;
}

FitBox box(uint32_t w, uint32_t h) {
  FitBox b;
  b.width = w;
  b.height = h;
  return b;
}

const char kRsvgConvert[] = "/usr/bin/rsvg-convert";

// Runs qeltool in the scratch folder and, for comparison, rsvg-convert on the same file. The tests
// of the reader alone use plain TEST and need neither.
class SvgCommand : public ScratchFolder {
 protected:
  // The command runs inside the scratch folder, so tests give bare file names and the messages
  // they expect quote those bare names. `options` is a copy: setting its cwd leaves the caller's
  // as it was.
  RunResult qeltool(const std::vector<std::string> &args, RunOptions options = {}) const {
    options.cwd = dir_;
    return runQeltool(args, options);
  }
  // What rsvg-convert draws of the file `svg`, with `args` before it, as
  // red, green, blue and alpha.
  Drawn reference(const std::string &svg, std::vector<std::string> args = {}) const {
    Drawn d;
    const std::string out = path("reference.png");
    // The caller's words go first, then the format, output and input. Each call writes the same
    // reference.png over the last one, which is decoded before the function returns.
    args.insert(args.end(), {"-f", "png", "-o", out, svg});
    const RunResult r = run(kRsvgConvert, args);
    EXPECT_EQ(0, r.status) << r.err;
    PngImage png;
    std::string why;
    EXPECT_TRUE(decodePng(asBytes(readFile(out)), &png, &why)) << why;
    // Colour type 6 is PNG's red, green, blue and alpha. Any other type would have a different
    // number of samples to a pixel, and comparing them with the reader's values would mean
    // nothing.
    EXPECT_EQ(6, png.colourType);
    d.info.width = static_cast<int32_t>(png.width);
    d.info.height = static_cast<int32_t>(png.height);
    // The decoder hands samples over as 16-bit numbers; the cast keeps the low byte, which is the
    // whole sample at 8 bits a component.
    for (uint16_t s : png.samples) d.values.push_back(static_cast<unsigned char>(s));
    return d;
  }
  void SetUp() override {
    ScratchFolder::SetUp();
    // A skip in SetUp keeps the test's body from running, so every SvgCommand test needs
    // rsvg-convert installed, also those that do not call reference().
    if (!std::filesystem::exists(kRsvgConvert)) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  }
};

// Wraps `body` in an svg element with `attributes` put in as they stand. The default namespace is
// declared because an XML reader takes the elements for SVG by it. The text ends with a newline,
// which counts where a test reports the file's size.
std::string svgOf(const std::string &attributes, const std::string &body = "") {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + attributes + ">" + body + "</svg>\n";
}

// Told by its text, within the first 4 KiB, whatever comes before the svg
// element that XML allows there.
TEST(Svg, IsToldByItsText) {
  const std::string doctype =
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">";
  // The two long comments stand on either side of the 4096 bytes looked at: with 3900 dashes the
  // svg tag ends at byte 3912, with 4100 spaces it would begin after 4107. The doctype with an
  // entity holds "]>" in a quoted value and again in a comment, and neither may end it. "<svg"
  // alone is refused because the name might go on, as in "<svgx>".
  const struct {
    std::string text;
    bool svg;
  } cases[] = {
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true},
      {"<svg>", true},
      {"<svg/>", true},
      {"<svg\n width=\"1\"/>", true},
      {"\xEF\xBB\xBF<svg>", true},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg>", true},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- a <svg> in a comment --><svg>", true},
      {"<!-- Created by hand -->\n<svg>", true},
      {"<?xml-stylesheet type=\"text/css\"?><svg>", true},
      {" \t\r\n<svg>", true},
      {"<?xml version=\"1.0\"?>\n" + doctype + "\n<svg>", true},
      {"<!DOCTYPE svg [ <!ENTITY a \"]>\"> <!-- ]> --> ]>\n<svg>", true},
      {"<!--" + std::string(3900, '-') + "--><svg>", true},
      // Not SVG.
      {"<!--" + std::string(4100, ' ') + "--><svg>", false},  // beyond the first 4 KiB
      {"<svgx>", false},
      {"<svg", false},
      {"<SVG>", false},
      {"<html><svg>", false},
      {"<?xml version=\"1.0\"?><html/><svg>", false},
      {"<?xml version=\"1.0\"<svg>", false},  // a declaration that does not end
      {"<!-- <svg>", false},
      {"<!DOCTYPE svg [ <svg>", false},
      {doctype + doctype + "<svg>", false},  // a second doctype
      {"text <svg>", false},
      {"\xEF\xBB<svg>", false},
      {"", false},
  };
  for (const auto &c : cases) {
    // Cut to 80 characters, as some of the texts run to about 4 KiB.
    SCOPED_TRACE(c.text.substr(0, 80));
    const auto *first = reinterpret_cast<const unsigned char *>(c.text.data());
    EXPECT_EQ(c.svg, sniffSvg(first, c.text.size()));
    ByteSource in(first, c.text.size());
    // The choice among the input formats has to agree with the sniffing function. It gives a
    // reference to a format object, so the addresses tell which one was chosen; a text that is not
    // SVG may get any of the others.
    EXPECT_EQ(c.svg, &inputFormatFor(Job::Convert, in) == &kSvgInput);
  }
}

// What is refused for looking outside the file, and what is not.
TEST(Svg, RefusesWhatRefersOutsideIt) {
  // The end shared by the refusals for looking outside the file. Those for entities that hold
  // markup or references go without it, since they refuse a kind of text and not a place.
  const std::string tail =
      "; qeltool reads nothing from another file or address, only references within the file (\"#id\") and data: "
      "URIs";
  // An empty refusal means the body is accepted. Several bodies hide the same reference behind an
  // encoding that has to be undone first: "\75 " is the CSS escape for "u" (hexadecimal 75),
  // &#117; the same letter in XML (decimal 117), and &#102; is "f". URL( in capitals and spaces
  // around the address count too, and the message quotes the address without those spaces. The
  // same words in plain text or in a comment refer to nothing.
  const struct {
    std::string body;
    std::string refusal;
  } cases[] = {
      {"<image href=\"file:///tmp/red.png\" width=\"4\" height=\"4\"/>",
       "it refers to \"file:///tmp/red.png\", outside it (the href of its image element)" + tail},
      {"<image xlink:href=\"red.png\"/>", "it refers to \"red.png\", outside it (the xlink:href of its image element)" + tail},
      {"<use href=\"other.svg#x\"/>", "it refers to \"other.svg#x\", outside it (the href of its use element)" + tail},
      {"<use href=\" http://example.com/a.svg#x \"/>",
       "it refers to \"http://example.com/a.svg#x\", outside it (the href of its use element)" + tail},
      {"<rect fill=\"url(paint.svg#p)\"/>", "it refers to \"paint.svg#p\", outside it (a url() in the fill of its rect element)" + tail},
      {"<rect style=\"fill: URL( 'x.svg#p' )\"/>",
       "it refers to \"x.svg#p\", outside it (a url() in the style of its rect element)" + tail},
      {"<rect style=\"fill: \\75 rl(x.svg#p)\"/>",
       "it refers to \"x.svg#p\", outside it (a url() in the style of its rect element)" + tail},
      {"<rect style=\"fill: &#117;rl(x.svg#p)\"/>",
       "it refers to \"x.svg#p\", outside it (a url() in the style of its rect element)" + tail},
      {"<style>rect { fill: url(\"x.svg#p\") }</style>",
       "it refers to \"x.svg#p\", outside it (a url() in a style element)" + tail},
      {"<style><![CDATA[ @import url(a.css); ]]></style>", "it imports a style sheet (@import in a style element)" + tail},
      {"<use href=\"&#102;ile:///x.svg#a\"/>", "it refers to \"file:///x.svg#a\", outside it (the href of its use element)" + tail},
      {"<image href=\"data:image/svg+xml;base64,PHN2Zz48dXNlIGhyZWY9J2Euc3ZnI3gnLz48L3N2Zz4=\"/>",
       "the SVG that the href of its image element holds (a data: URI) is refused: it refers to \"a.svg#x\", "
       "outside it (the href of its use element)" + tail},
      {"<image href=\"data:image/svg+xml,%3Csvg%3E%3Cuse href='b.svg%23x'/%3E%3C/svg%3E\"/>",
       "the SVG that the href of its image element holds (a data: URI) is refused: it refers to \"b.svg#x\", "
       "outside it (the href of its use element)" + tail},
      // Within the file.
      {"<image href=\"data:image/svg+xml,%3Csvg%3E%3Cuse href='%23x'/%3E%3C/svg%3E\"/>", ""},
      {"<use href=\"#a\"/><use xlink:href=\"#b\"/><rect fill=\"url(#g)\"/>", ""},
      {"<image href=\"data:image/png;base64,iVBORw0KGgo=\"/>", ""},
      {"<image href=\"DATA:image/png;base64,iVBORw0KGgo=\"/>", ""},
      {"<a href=\"https://example.com/\"><rect/></a>", ""},
      {"<use href=\"\"/>", ""},
      {"<text>see href=\"x.svg\" and url(x.svg)</text>", ""},
      {"<!-- <use href=\"x.svg#a\"/> -->", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.body);
    const std::string text = svgOf("xmlns:xlink=\"http://www.w3.org/1999/xlink\"", c.body);
    // The text is scanned and not drawn, so a body need not be an image that librsvg could draw.
    EXPECT_EQ(c.refusal, scanSvg(text.data(), text.size()).refusal);
  }
  // Whole texts, because what matters here comes before the svg element, where svgOf() puts
  // nothing. An entity is judged where it is declared, used or not: "b" and "f" are refused above
  // an empty svg element. An address as the plain value of an entity is accepted, as in the last
  // case, where it names the namespace, and so is the address of the doctype's own DTD.
  const struct {
    std::string text;
    std::string refusal;
  } prologs[] = {
      {"<?xml-stylesheet href=\"style.css\"?><svg/>",
       "it refers to \"style.css\", outside it (the href of a processing instruction, xml-stylesheet)" + tail},
      {"<!DOCTYPE svg [ <!ENTITY e SYSTEM \"file:///tmp/x\"> ]><svg>&e;</svg>",
       "its doctype declares an external entity, \"e\"" + tail},
      {"<!DOCTYPE svg [ <!ENTITY e PUBLIC \"-//x\" \"x.dtd\"> ]><svg/>",
       "its doctype declares an external entity, \"e\"" + tail},
      {"<!DOCTYPE svg [ <!ENTITY e \"<image href='x.png'/>\"> ]><svg>&e;</svg>",
       "its doctype declares an entity, \"e\", whose text holds markup or references, which qeltool does not read"},
      {"<!DOCTYPE svg [ <!ENTITY e \"&#60;image/>\"> ]><svg>&e;</svg>",
       "its doctype declares an entity, \"e\", whose text holds markup or references, which qeltool does not read"},
      {"<!DOCTYPE svg [ <!ENTITY a \"x\"> <!ENTITY b \"&a;&a;\"> ]><svg/>",
       "its doctype declares an entity, \"b\", whose text holds markup or references, which qeltool does not read"},
      {"<!DOCTYPE svg [ <!ENTITY f \"fill:url(x.svg#p)\"> ]><svg/>",
       "it refers to \"x.svg#p\", outside it (a url() in the entity \"f\")" + tail},
      {"<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" [ "
       "<!ENTITY ns \"http://www.w3.org/2000/svg\"> ]><svg xmlns=\"&ns;\"/>",
       ""},
  };
  for (const auto &c : prologs) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.refusal, scanSvg(c.text.data(), c.text.size()).refusal);
  }
  // SVGs in data: URIs are looked into 4 deep; one deeper is refused.
  auto nested = [](int depth) {
    std::string svg = "<svg/>";
    for (int i = 0; i < depth; ++i) {
      std::string escaped;
      // Every byte is escaped, so the quotes and percent signs of the inner SVG cannot end the
      // attribute or be decoded a level too early. Each level takes three times the bytes of the
      // one inside and 46 more: 6 bytes at depth 0, 64 at depth 1, 238 at depth 2.
      for (unsigned char c : svg) escaped += formatted("%%%02X", c);
      svg = "<svg><image href=\"data:image/svg+xml," + escaped + "\"/></svg>";
    }
    return svg;
  };
  // One on each side of the bound: four levels of data: URIs pass, five do not.
  const std::string deepest = nested(4), deeper = nested(5);
  EXPECT_EQ("", scanSvg(deepest.data(), deepest.size()).refusal);
  const std::string refusal = scanSvg(deeper.data(), deeper.size()).refusal;
  const std::string end = "the href of its image element holds an SVG nested more than 4 deep in data: URIs";
  // Each level puts its own words before the refusal of the level inside it, so the message is
  // long and repeats itself. Its beginning and its end are checked: the outermost image first, the
  // real reason last.
  EXPECT_EQ(0u, refusal.find("the SVG that the href of its image element holds (a data: URI) is refused: ")) << refusal;
  EXPECT_EQ(refusal.size() - end.size(), refusal.rfind(end)) << refusal;
}

// Its own size, from its width and height or its viewBox, and the size
// it is drawn at for a box.
TEST(Svg, IsDrawnAtItsOwnSizeOrFittedInsideTheBox) {
  // Its own size is rounded up (2.5 x 3.01 gives 3 x 4), while a size fitted to a box is rounded
  // to the nearest: 4 x 2 in 9 x 9 grows by 2.25 to 9 x 4.5, so 9 x 5, and 3 x 7 in 5 x 5 shrinks
  // to 2.14 x 5, so 2 x 5. Lengths count 96 pixels to an inch: 0.75in is 72 and 12pt is 16. A side
  // not given follows from the viewBox: height 20 at 10 to 5 makes the width 40.
  const struct {
    std::string attributes;
    FitBox size;
    int32_t width, height;
  } cases[] = {
      {"width=\"4\" height=\"2\"", FitBox(), 4, 2},
      {"viewBox=\"0 0 30 10\"", FitBox(), 30, 10},
      {"width=\"8\" height=\"8\" viewBox=\"0 0 100 100\"", FitBox(), 8, 8},
      {"width=\"0.75in\" height=\"12pt\"", FitBox(), 72, 16},
      {"width=\"2.5\" height=\"3.01\"", FitBox(), 3, 4},
      {"width=\"20\" viewBox=\"0 0 10 5\"", FitBox(), 20, 10},
      {"height=\"20\" viewBox=\"0 0 10 5\"", FitBox(), 40, 20},
      {"width=\"100%\" height=\"100%\" viewBox=\"0 0 7 3\"", FitBox(), 7, 3},
      {"width=\"4\" height=\"2\"", box(9, 9), 9, 5},   // 4.5 rounded up
      {"width=\"4\" height=\"2\"", box(3, 100), 3, 2},  // 1.5
      {"width=\"3\" height=\"7\"", box(5, 5), 2, 5},    // 2.14
      {"viewBox=\"0 0 30 10\"", box(300, 300), 300, 100},
      {"width=\"16\" height=\"16\"", box(16, 16), 16, 16},
      {"width=\"1000\" height=\"1\"", box(10, 10), 10, 1},  // at least 1
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.attributes + " in " + std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
    const Drawn d = drawSvg(svgOf(c.attributes), c.size);
    // A refusal ends the test here, since the size and values of a reading that failed say
    // nothing.
    ASSERT_TRUE(d.result.ok()) << d.result.describe();
    EXPECT_TRUE(d.ended);
    EXPECT_EQ(c.width, d.info.width);
    EXPECT_EQ(c.height, d.info.height);
    EXPECT_EQ(Form::Direct, d.info.form);
    EXPECT_TRUE(d.info.alpha);
    // The cast comes first so that the product is worked out as size_t and not in 32 bits.
    EXPECT_EQ(static_cast<size_t>(c.width) * c.height * 4, d.values.size());
  }
}

// Straight red, green, blue and alpha: cairo's premultiplied pixels made
// straight, and nothing put on any background.
TEST(Svg, GivesStraightColoursAndTheirAlpha) {
  const Drawn d = drawSvg(svgOf("width=\"3\" height=\"1\"",
                                "<rect width=\"1\" height=\"1\" fill=\"#ff0000\" fill-opacity=\"0.5\"/>"
                                "<rect x=\"1\" width=\"1\" height=\"1\" fill=\"#00ff00\"/>"));
  ASSERT_TRUE(d.result.ok()) << d.result.describe();
  // Half of 255 rounds to an alpha of 128. Cairo keeps the red multiplied by it, also 128, and
  // dividing it out again gives 128 x 255 / 128 = 255. The third pixel has nothing drawn on it and
  // stays four zeros.
  const std::vector<unsigned char> expected = {255, 0, 0, 128, 0, 255, 0, 255, 0, 0, 0, 0};
  EXPECT_EQ(expected, d.values);
}

// What it refuses, each in its words: no size, no area, more pixels than
// the limit (at it and one past), a text librsvg cannot read.
TEST(Svg, RefusesWhatItCannotDraw) {
  EXPECT_TRUE(drawSvg(svgOf("width=\"10\" height=\"10\""), FitBox(), 100).result.ok());
  const Drawn over = drawSvg(svgOf("width=\"10\" height=\"10\""), FitBox(), 99);
  EXPECT_EQ(Result::Code::TooManyPixels, over.result.code);
  // The reader's words stop at the limit itself; the advice to pass --max-pixels is added by the
  // commands, as ConvertsExplainsAndShows expects.
  EXPECT_EQ("10 x 10 pixels are 100, more than the limit of 99", over.result.describe());
  // The limit is applied before any values are passed on, so a refused image leaves none behind.
  EXPECT_TRUE(over.values.empty());
  // Cairo draws at most 32767 pixels a side.
  EXPECT_TRUE(drawSvg(svgOf("width=\"32767\" height=\"1\"")).result.ok());
  EXPECT_EQ("32768 x 1 pixels: cairo draws at most 32767 pixels a side",
            drawSvg(svgOf("width=\"32768\" height=\"1\"")).result.describe());
  // The limit holds the size it is drawn at.
  EXPECT_TRUE(drawSvg(svgOf("width=\"1e9\" height=\"1e9\""), box(10, 10), 100).result.ok());
  // Which limit speaks depends on the case. 1e9 x 1e9 breaks both the pixel limit and cairo's, and
  // is refused for its pixels. 20000 x 10 in a box of 40000 doubles to 40000 x 20, only 800000
  // pixels, so the side is what refuses it. A side of 1e12 is refused even for a box of 10 x 10,
  // because its own size has to fit in 32 bits before it is scaled.
  const struct {
    std::string text;
    FitBox size;
    std::string reason;
  } cases[] = {
      {svgOf("width=\"1e9\" height=\"1e9\""), FitBox(),
       "1000000000 x 1000000000 pixels are 1000000000000000000, more than the limit of 178956970"},
      {svgOf("viewBox=\"0 0 1e9 10\""), FitBox(), "1000000000 x 10 pixels are 10000000000, more than the limit of 178956970"},
      {svgOf("width=\"20000\" height=\"10\""), box(40000, 40000),
       "40000 x 20 pixels: cairo draws at most 32767 pixels a side"},
      {svgOf("width=\"1e12\" height=\"1\""), box(10, 10),
       "its size, 1e+12 x 1 pixels, is more than qeltool draws (4294967295 pixels a side)"},
      {svgOf("width=\"50%\" height=\"10\""), FitBox(),
       "it has no size of its own: its width and height are not lengths (they are percentages, or not given) and it "
       "has no viewBox"},
      {svgOf(""), FitBox(),
       "it has no size of its own: its width and height are not lengths (they are percentages, or not given) and it "
       "has no viewBox"},
      {svgOf("width=\"0\" height=\"10\""), FitBox(), "its size, 0 x 10, has no area"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const Drawn d = drawSvg(c.text, c.size);
    EXPECT_EQ(Result::Kind::Refused, d.result.kind);
    EXPECT_EQ(c.reason, d.result.describe());
    EXPECT_FALSE(d.ended);
  }
  const Drawn broken = drawSvg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"><g>");
  EXPECT_EQ(Result::Kind::Refused, broken.result.kind);
  // What follows these words is librsvg's own message, so the beginning alone is compared.
  EXPECT_EQ(0u, broken.result.describe().find("librsvg cannot read it: ")) << broken.result.describe();
}

// The front draws an SVG at the size asked itself: the resize stage
// passes it on.
TEST(Svg, IsDrawnAtTheSizeAskedByItsReader) {
  EXPECT_TRUE(drawnAtSize(kSvgInput));
  EXPECT_FALSE(drawnAtSize(kPngInput));
  EXPECT_FALSE(drawnAtSize(kBmpInput));
}

// At most kSvgBytesMost bytes, from a file or memory; one more is refused
// before librsvg reads any.
TEST_F(SvgCommand, ReadsAtMost64MiB) {
  const std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"1\">";
  const std::string tail = "</svg>";
  std::string text = head;
  // "<!--" and "-->" take 7 bytes, so each comment is exactly 1 MiB. Sixty-three of them fit
  // beside the head and the tail, and spaces fill what is left of the last MiB.
  const std::string comment = "<!--" + std::string((1 << 20) - 7, 'c') + "-->";
  while (text.size() + comment.size() + tail.size() <= kSvgBytesMost) text += comment;
  text += std::string(kSvgBytesMost - text.size() - tail.size(), ' ') + tail;
  // Both halves of the test rest on this: the text is exactly at the limit, so the single space
  // added below is one byte past it.
  ASSERT_EQ(kSvgBytesMost, text.size());
  writeFile(path("at.svg"), text);
  writeFile(path("over.svg"), text + " ");
  // Nothing is drawn in this SVG, so both its pixels are transparent, and convert would refuse
  // them without a background.
  RunResult r = qeltool({"convert", "--background", "000000", "at.svg", "at.qel", "at"});
  EXPECT_EQ(0, r.status) << r.err;
  const std::string refusal = ": it is more than 67108864 bytes (64 MiB), the most of an SVG read\n";
  r = qeltool({"convert", "--background", "000000", "over.svg", "over.qel", "over"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: over.svg" + refusal, r.err);
  EXPECT_FALSE(std::filesystem::exists(path("over.qel")));
  // From memory, as a pipe is read.
  EXPECT_TRUE(drawSvg(text).result.ok());
  const Drawn over = drawSvg(text + " ");
  EXPECT_EQ(Result::Kind::Refused, over.result.kind);
  // The reader gives the bare reason. The cut drops the ": " at the front and the newline at the
  // end, three characters in all.
  EXPECT_EQ(refusal.substr(2, refusal.size() - 3), over.result.describe());
}

// convert, explain and show as a person runs them.
TEST_F(SvgCommand, ConvertsExplainsAndShows) {
  // The viewBox is ten times the size, so each rectangle covers exactly one pixel: red at an alpha
  // of 128, then opaque blue.
  const std::string svg = svgOf("width=\"2\" height=\"1\" viewBox=\"0 0 20 10\"",
                                "<rect width=\"10\" height=\"10\" fill=\"#ff0000\" fill-opacity=\"0.5\"/>"
                                "<rect x=\"10\" width=\"10\" height=\"10\" fill=\"#0000ff\"/>");
  writeFile(path("a.svg"), svg);
  RunResult r = qeltool({"convert", "a.svg", "a.qel", "a"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: a.svg: 1 pixel is not opaque; pass --background RRGGBB to put it on a colour\n", r.err);
  r = qeltool({"convert", "--background", "000000", "a.svg", "-", "a"});
  EXPECT_EQ(0, r.status) << r.err;
  // On black, the half red becomes 255 x 128 / 255 = 128. Three values for each of the two pixels,
  // then a closing 0.
  EXPECT_EQ("//qel24\n#define a_height 1\n#define a_width 2\nunsigned char a[] = {\n128,0,0,0,0,255,0};\n", r.out);
  r = qeltool({"convert", "--background", "ffffff", "--size", "4x4", "a.svg", "-", "a"});
  EXPECT_EQ(0, r.status) << r.err;
  // On white, 127 parts of 255 of the background show through, so red is 128 + 127 = 255 and green
  // and blue are 127. The 2 x 1 image fits 4 x 4 as 4 x 2, and each rectangle still covers whole
  // pixels, so no column mixes the two colours.
  EXPECT_EQ("//qel24\n#define a_height 2\n#define a_width 4\nunsigned char a[] = {\n"
            "255,127,127,255,127,127,0,0,255,0,0,255,255,127,127,255,127,127,0,0,\n255,0,0,255,0};\n",
            r.out);
  r = qeltool({"explain", "a.svg"});
  // The status of explain follows what convert would do with the same options: 1 here, where the
  // transparent pixel makes it refuse, and 0 below, once a background is given.
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("a.svg: " + std::to_string(svg.size()) +
                " bytes\n"
                "header: SVG\n"
                "size: width 2, height 1, viewBox 0 0 20 10 (lengths at 96 pixels an inch)\n"
                "own size: 2 x 1 pixels, from its width and height\n"
                "drawn at: 2 x 1 pixels, its own size\n"
                "transparency: 1 of 2 pixels is not opaque\n"
                "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
                "qeltool convert: refuses it: 1 pixel is not opaque; pass --background RRGGBB to put it on a colour\n",
            r.out);
  r = qeltool({"explain", "--size", "9x9", "--background", "000000", "a.svg"});
  EXPECT_EQ(0, r.status);
  // At 9 pixels wide the red covers 4.5 columns, so the fifth is shared with the blue and is not
  // opaque either: 5 columns of 5 rows are 25 of the 45 pixels.
  EXPECT_NE(std::string::npos, r.out.find("\ndrawn at: 9 x 5 pixels, to fit inside 9 x 9 (--size), drawn at that size\n"
                                          "transparency: 25 of 45 pixels are not opaque\n"))
      << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\nqeltool convert --background 000000: converts it, to the direct-colour form\n"))
      << r.out;
  // 9 x 5 is 45 pixels, one more than the limit given. The limit counts the size drawn, not the
  // file's own 2 x 1, and explain has to give the same reason as convert does below.
  r = qeltool({"explain", "--max-pixels", "44", "--size", "9x9", "a.svg"});
  EXPECT_NE(std::string::npos,
            r.out.find("\nqeltool convert: refuses it: 9 x 5 pixels are 45, more than the limit of 44; pass "
                       "--max-pixels N to raise it\n"))
      << r.out;
  r = qeltool({"convert", "--max-pixels", "44", "--size", "9x9", "--background", "000000", "a.svg", "-", "a"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: a.svg: 9 x 5 pixels are 45, more than the limit of 44; pass --max-pixels N to raise it\n", r.err);
  r = qeltool({"show", "a.svg"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("a.svg: 2 x 1 pixels, direct colour, 24 bits, what is not opaque on a checkerboard"))
      << r.out;
}

// A reference outside the file refuses it, in every command; the file
// it names is never read.
TEST_F(SvgCommand, RefusesAFileThatRefersToAnother) {
  // A real image that could be read stands where image.svg points, so the refusal cannot come from
  // a file that is not there.
  writeFile(path("red.png"), readFile(MKQEL_EXAMPLES "/badge.png"));
  const std::string image = svgOf("width=\"4\" height=\"4\"",
                                  "<image href=\"file://" + path("red.png") + "\" width=\"4\" height=\"4\"/>");
  writeFile(path("image.svg"), image);
  writeFile(path("use.svg"), svgOf("xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"4\" height=\"4\"",
                                   "<use xlink:href=\"other.svg#x\"/>"));
  const std::string tail =
      "; qeltool reads nothing from another file or address, only references within the file (\"#id\") and data: "
      "URIs\n";
  RunResult r = qeltool({"convert", "--background", "000000", "image.svg", "image.qel", "image"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: image.svg: it refers to \"file://" + path("red.png") +
                "\", outside it (the href of its image element)" + tail,
            r.err);
  r = qeltool({"convert", "--background", "000000", "use.svg", "use.qel", "use"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: use.svg: it refers to \"other.svg#x\", outside it (the xlink:href of its use element)" + tail,
            r.err);
  r = qeltool({"show", "use.svg"});
  EXPECT_EQ(1, r.status);
  r = qeltool({"explain", "use.svg"});
  EXPECT_EQ(1, r.status);
  // explain puts the refusal on standard output as part of its report, where convert writes it to
  // standard error.
  EXPECT_NE(std::string::npos,
            r.out.find("\nqeltool convert: refuses it: it refers to \"other.svg#x\", outside it (the xlink:href of its "
                       "use element)"))
      << r.out;
  EXPECT_FALSE(std::filesystem::exists(path("image.qel")));
}

// Told by its text from a file of any name or a pipe, whatever comes
// before its svg element; a text that is none is not one.
TEST_F(SvgCommand, IsToldByItsTextFromAnyInput) {
  // A byte order mark, an XML declaration, a comment, a doctype and an indent, all before the svg
  // element in one text.
  const std::string svg = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- drawn by hand -->\n"
                          "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                          "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n  " +
                          svgOf("width=\"1\" height=\"1\"", "<rect width=\"1\" height=\"1\" fill=\"#102030\"/>");
  writeFile(path("icon.txt"), svg);
  // #102030 is 16, 32 and 48 in decimal; the 0 closes the array.
  const std::string text = "//qel24\n#define i_height 1\n#define i_width 1\nunsigned char i[] = {\n16,32,48,0};\n";
  RunResult r = qeltool({"convert", "icon.txt", "-", "i"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(text, r.out);
  RunOptions piped;
  piped.input = svg;
  piped.pipedInput = true;
  r = qeltool({"convert", "-", "-", "i"}, piped);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(text, r.out);
  // The reverse of icon.txt: a name that says SVG over a text whose first element is html. What
  // counts is that explain does not take it for SVG, so its status is not checked.
  writeFile(path("page.svg"), "<html><svg width=\"1\" height=\"1\"/></html>");
  r = qeltool({"explain", "page.svg"});
  EXPECT_EQ(std::string::npos, r.out.find("header: SVG")) << r.out;
}

// A qeltool built without librsvg says what to install.
TEST_F(SvgCommand, WithoutLibrsvgSaysWhatToInstall) {
  // The two paths may name one program. If that program has SVG support, there is none without it
  // to run and the test is skipped. The std::string is needed because comparing two literals would
  // compare their addresses.
  if (svgSupported() && std::string(QELTOOL_WITHOUT_PNG_PATH) == QELTOOL_PATH) GTEST_SKIP();
  writeFile(path("a.svg"), svgOf("width=\"1\" height=\"1\""));
  RunOptions options;
  options.cwd = dir_;
  // Run directly, since the fixture's qeltool() starts the other program; the working folder
  // therefore has to be set by hand above.
  const RunResult r = runUnderTest(QELTOOL_WITHOUT_PNG_PATH, {"convert", "a.svg", "a.qel", "a"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: a.svg: this qeltool was built without SVG support: build it where librsvg is installed "
            "(Debian: librsvg2-dev)\n",
            r.err);
}

// Text, drawn with this machine's fonts as librsvg draws it: as
// rsvg-convert draws it.
TEST_F(SvgCommand, DrawsTextAsLibrsvgDoes) {
  const std::string svg = svgOf("width=\"40\" height=\"16\"",
                                "<text x=\"1\" y=\"13\" font-family=\"sans-serif\" font-size=\"12\" "
                                "fill=\"#204080\">Ag&amp;</text>");
  writeFile(path("text.svg"), svg);
  const Drawn drawn = drawSvg(svg);
  ASSERT_TRUE(drawn.result.ok()) << drawn.result.describe();
  // The pixels depend on the fonts installed, so no fixed values could be written here;
  // rsvg-convert draws the same file on the same machine instead.
  const Drawn expected = reference(path("text.svg"));
  EXPECT_EQ(expected.info.width, drawn.info.width);
  EXPECT_EQ(expected.info.height, drawn.info.height);
  EXPECT_TRUE(expected.values == drawn.values);
  // Something was drawn.
  EXPECT_TRUE(std::any_of(drawn.values.begin(), drawn.values.end(), [](unsigned char v) { return v != 0; }));
  const RunResult r = qeltool({"explain", "text.svg"});
  EXPECT_NE(std::string::npos, r.out.find("\ntext: drawn as librsvg draws it, with the fonts of this machine\n"))
      << r.out;
}

// The machine's own icons, drawn as rsvg-convert draws them: at their
// own size, and at twice it.
TEST_F(SvgCommand, DrawsIconsAsRsvgConvertDoes) {
  std::vector<std::string> icons;
  if (std::filesystem::exists("/usr/share/icons")) {
    for (const auto &e : std::filesystem::recursive_directory_iterator("/usr/share/icons")) {
      if (e.path().extension() == ".svg" && e.is_regular_file()) icons.push_back(e.path().string());
    }
  }
  if (icons.empty()) GTEST_SKIP() << "no SVG icons under /usr/share/icons";
  // A directory is walked in no set order; sorted, the same icons are picked on every run of one
  // machine.
  std::sort(icons.begin(), icons.end());
  // Eight of them, spread over the list.
  const size_t step = icons.size() / 8 + 1;
  size_t compared = 0;
  for (size_t i = 0; i < icons.size(); i += step) {
    SCOPED_TRACE(icons[i]);
    const std::string text = readFile(icons[i]);
    // An icon that the reader would refuse for what it refers to has nothing to compare, so it is
    // passed over and not counted.
    if (!scanSvg(text.data(), text.size()).refusal.empty()) continue;
    const Drawn drawn = drawSvg(text);
    ASSERT_TRUE(drawn.result.ok()) << drawn.result.describe();
    const Drawn expected = reference(icons[i]);
    EXPECT_EQ(expected.info.width, drawn.info.width);
    EXPECT_EQ(expected.info.height, drawn.info.height);
    EXPECT_TRUE(expected.values == drawn.values);
    // Twice the size in whole pixels, as already rounded, so the box and the -w and -h given to
    // rsvg-convert are the same numbers.
    const uint32_t w = static_cast<uint32_t>(drawn.info.width) * 2, h = static_cast<uint32_t>(drawn.info.height) * 2;
    const Drawn twice = drawSvg(text, box(w, h));
    const Drawn expectedTwice = reference(icons[i], {"-w", std::to_string(w), "-h", std::to_string(h)});
    EXPECT_EQ(expectedTwice.info.width, twice.info.width);
    EXPECT_TRUE(expectedTwice.values == twice.values);
    ++compared;
  }
  // Without this the test would pass even if nearly all the icons picked had been passed over.
  EXPECT_GE(compared, 4u);
}

}  // namespace
