// The PNG reader: each kind of PNG gives the text of the BMP of the same
// pixels and palette, transparency is refused or put on a background,
// damaged files are refused with their reason, and every PngSuite file
// gives what a reference decoder in the tests works out.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "helpers.h"
#include "png_builder.h"
#include "front/fixes.h"
#include "image/compositing.h"
#include "png/reader.h"
#include "qel/writer.h"

namespace fs = std::filesystem;

namespace {

// A reading as these tests look at it: its kind and the reader's facts.
struct PngOutcome : PngFacts {
  // outcomeOf replaces this default with the kind of the result that decided the outcome, so Done
  // here never stands for a reading that failed.
  Result::Kind kind = Result::Kind::Done;
  bool converted() const { return kind == Result::Kind::Done; }
};

// What these tests ask of a reading: the reader's options, and where the
// compositing stage after it puts what is not opaque, as convert reads.
struct ReadingOptions : PngReadOptions, CompositeOptions {};

// A reading through the stage: the reader's facts, and what came of both
// in the command's words.
PngOutcome outcomeOf(const Result &read, Compositing &stage) {
  // The stage is finished even when the read failed, but its result counts only after a successful
  // read. A reason from the reader therefore wins over whatever the stage would say about an image
  // it got only in part.
  const Result composited = stage.finish();
  const Result &r = read.ok() ? composited : read;
  PngOutcome o;
  // Assigning through the base class copies just the PngFacts part. When the reader attached no
  // facts the pointer is null and the defaults stay.
  if (const PngFacts *facts = pngFactsOf(read)) static_cast<PngFacts &>(o) = *facts;
  o.kind = r.kind;
  // This comes after the facts are copied, because the copy would overwrite `reason` with the
  // reader's own.
  o.reason = describedForCommand(r);
  return o;
}

// What one reading gave. The text means something only when the outcome is converted, so the
// refusal tests look at the outcome alone.
struct Read {
  PngOutcome outcome;
  std::string text;
};

// The text qeltool's reader gives for `png`, read from memory and from a
// regular file, which must agree.
Read readThrough(const Bytes &png, const ReadingOptions &options = ReadingOptions()) {
  // Both routes run in full for each call, so every test that goes through here checks the memory
  // path and the file path with the same options. The differences are reported with EXPECT, which
  // lets the caller's own checks run as well.
  Read fromMemory;
  {
    MemoryDestination out;
    // The stage owns the writer, and the writer puts its text in `out`, so `out` is declared first
    // and outlives both.
    Compositing stage(options, std::unique_ptr<ImageWriter>(new QelWriter(out, "icon")));
    ByteSource in(png.data(), png.size());
    // readPng is an argument, so it has run to its end before outcomeOf calls finish() on the same
    // stage.
    fromMemory.outcome = outcomeOf(readPng(in, &stage, options), stage);
    // The text is taken only after outcomeOf has finished the stage, since finishing may still
    // have output to produce or a refusal to report.
    fromMemory.text = out.pending();
  }
  Read fromFile;
  {
    SourceStream file(Source::File, png.data(), png.size());
    Capture out;
    StreamDestination stream(out.stream());
    Compositing stage(options, std::unique_ptr<ImageWriter>(new QelWriter(stream, "icon")));
    ByteSource in(file.get());
    fromFile.outcome = outcomeOf(readPng(in, &stage, options), stage);
    fromFile.text = out.finish();
  }
  EXPECT_EQ(fromMemory.outcome.kind, fromFile.outcome.kind);
  EXPECT_EQ(fromMemory.outcome.reason, fromFile.outcome.reason);
  // After a refusal the two texts are not compared: how much was written before the failure may
  // depend on the destination.
  if (fromMemory.outcome.converted()) {
    EXPECT_TRUE(fromMemory.text == fromFile.text) << "the texts differ";
  }
  // The file's reading stands for both. Had the two differed, the expectations above would already
  // have failed the test.
  return fromFile;
}

// The text of the BMP that holds `layout`'s pixels and palette, rows top
// first.
std::string bmpText(BmpLayout layout) {
  // A negative height marks a BMP stored top row first, which lets `rows` be listed in reading
  // order as PNG rows are. Height and palette count are derived here, so callers set only bits,
  // width, palette and rows; `layout` is a copy, so theirs is left as it was.
  layout.height = -static_cast<int32_t>(layout.rows.size());
  layout.clrUsed = static_cast<int32_t>(layout.palette.size());
  const Converted c = convert(makeBmp(layout));
  // A failed conversion is reported here, with its description, and the text is still returned. A
  // mistake in the expected BMP thus shows up as such and not just as a text that differs.
  EXPECT_EQ(1, c.result) << c.outcome.describe();
  return c.text;
}

// Builds a BMP whose rows hold palette indices. It needs at least one row, because the width is
// read from the first one, and that must happen before `rows` is moved from.
BmpLayout indexed(int bits, std::vector<uint32_t> palette, std::vector<std::vector<uint32_t>> rows) {
  BmpLayout b;
  b.bits = bits;
  b.width = static_cast<int32_t>(rows[0].size());
  b.palette = std::move(palette);
  b.rows = std::move(rows);
  return b;
}

// Builds a 24-bit BMP whose rows hold colours as 0xRRGGBB. With no palette, bmpText gives it a
// palette count of 0. Like indexed, it needs at least one row.
BmpLayout direct(std::vector<std::vector<uint32_t>> rows) {
  BmpLayout b;
  b.bits = 24;
  b.width = static_cast<int32_t>(rows[0].size());
  b.rows = std::move(rows);
  return b;
}

// Takes and returns the image by value, so calls nest around pngImage inside a table entry without
// changing a shared image.
PngImage withPalette(PngImage p, std::vector<uint32_t> palette) {
  p.palette = std::move(palette);
  return p;
}

// `trns` is the raw chunk data: for a palette image one alpha per entry from entry 0 on, for grey
// or colour images two bytes per sample, high byte first, whatever the depth.
PngImage withTransparency(PngImage p, Bytes trns) {
  p.transparency = std::move(trns);
  return p;
}

// The palette that a grey image of `depth` bits stands for. For depths 1, 2, 4 and 8 the division
// is exact: at depth 2 the levels are 0, 85, 170 and 255, and multiplying by 0x010101 repeats the
// level in red, green and blue, so 85 gives 0x555555.
std::vector<uint32_t> greyLevels(int depth) {
  std::vector<uint32_t> p;
  const uint32_t levels = 1u << depth;
  for (uint32_t i = 0; i < levels; ++i) p.push_back(i * 255 / (levels - 1) * 0x010101u);
  return p;
}

// One row of the table of kinds. The image's own filter setting is replaced by the test, and an
// empty background leaves the compositing options at their defaults.
struct KindCase {
  const char *name;
  PngImage image;
  std::optional<Rgb> background;
  BmpLayout expected;  // the BMP of the same pixels and palette, by hand
};

// GoogleTest finds this overload when it prints a parameter, and so shows the case's name and not
// the bytes of the struct.
void PrintTo(const KindCase &c, std::ostream *os) { *os << c.name; }

class PngKinds : public testing::TestWithParam<KindCase> {};

// The filter only changes how rows are stored, so the five PNG filter types must all give the same
// expected text. This runs each unfiltering path on each kind of sample.
TEST_P(PngKinds, GiveTheTextOfTheBmpOfTheSamePixels) {
  const KindCase &c = GetParam();
  ReadingOptions options;
  if (c.background) {
    options.hasBackground = true;
    options.background = *c.background;
  }
  for (const int filter : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE("filter " + std::to_string(filter));
    PngImage image = c.image;
    image.filter = filter;
    const Read r = readThrough(makePng(image), options);
    // ASSERT leaves the test at once: with no converted text, comparing it would only hide the
    // reason printed here.
    ASSERT_TRUE(r.outcome.converted()) << r.outcome.reason;
    EXPECT_EQ(bmpText(c.expected), r.text);
  }
}

// Its three components differ, so a mix that swapped two of them would give another colour.
const Rgb kBlue{0x10, 0x20, 0xF0};

// The table, case by case (one at a time on the stack).
std::vector<KindCase> kindCases() {
  // The arguments of pngImage are colour type, depth, width, height and the samples row by row,
  // with the samples of a pixel side by side. The expected BMPs are written out by hand so that
  // they don't depend on expectedOf below.
  std::vector<KindCase> cases;
  cases.push_back(KindCase{"palette1",
                           withPalette(pngImage(3, 1, 4, 1, {1, 0, 0, 1}), {0x0A141E, 0x28323C}),
                           {},
                           indexed(1, {0x0A141E, 0x28323C}, {{1, 0, 0, 1}})});
  // A PLTE shorter than the depth indexes gives that many entries.
  cases.push_back(
      KindCase{"palette2",
               withPalette(pngImage(3, 2, 3, 2, {2, 0, 1, 1, 1, 0}), {0x010203, 0x040506, 0x070809}),
               {},
               indexed(4, {0x010203, 0x040506, 0x070809}, {{2, 0, 1}, {1, 1, 0}})});
  // Five entries are more than 2 bits can index, and index 4 is the last valid one, so this also
  // covers the end of a palette that doesn't fill its depth.
  cases.push_back(
      KindCase{"palette4",
               withPalette(pngImage(3, 4, 2, 2, {4, 3, 2, 1}), {0, 0x111111, 0x222222, 0x333333, 0xFF0000}),
               {},
               indexed(4, {0, 0x111111, 0x222222, 0x333333, 0xFF0000}, {{4, 3}, {2, 1}})});
  cases.push_back(KindCase{"palette8",
                           withPalette(pngImage(3, 8, 3, 1, {2, 1, 2}), {0xAABBCC, 0xDDEEFF, 0x102030}),
                           {},
                           indexed(8, {0xAABBCC, 0xDDEEFF, 0x102030}, {{2, 1, 2}})});
  // Grey images of up to 8 bits keep their samples as indices into a palette of grey levels, so
  // here sample 1 is index 1, which is white.
  cases.push_back(
      KindCase{"grey1", pngImage(0, 1, 3, 1, {1, 0, 1}), {}, indexed(1, {0, 0xFFFFFF}, {{1, 0, 1}})});
  // A 2-bit image goes into the 4-bit form but keeps its four entries; the palette is not filled
  // up to sixteen.
  cases.push_back(KindCase{"grey2",
                           pngImage(0, 2, 4, 1, {3, 1, 2, 0}),
                           {},
                           indexed(4, {0, 0x555555, 0xAAAAAA, 0xFFFFFF}, {{3, 1, 2, 0}})});
  cases.push_back(KindCase{
      "grey4", pngImage(0, 4, 2, 2, {15, 1, 7, 0}), {}, indexed(4, greyLevels(4), {{15, 1}, {7, 0}})});
  cases.push_back(
      KindCase{"grey8", pngImage(0, 8, 3, 1, {7, 200, 255}), {}, indexed(8, greys(256), {{7, 200, 255}})});
  // 0 -> 0, 128 -> 0, 129 -> 1, 65535 -> 255, 32896 -> 128.
  cases.push_back(KindCase{"grey16",
                           pngImage(0, 16, 5, 1, {0, 128, 129, 65535, 32896}),
                           {},
                           indexed(8, greys(256), {{0, 0, 1, 255, 128}})});
  cases.push_back(
      KindCase{"colour8", pngImage(2, 8, 2, 1, {255, 0, 0, 1, 2, 3}), {}, direct({{0xFF0000, 0x010203}})});
  // Each component is scaled on its own. In the first pixel 257 gives (257 x 255 + 32767) / 65535
  // = 1; in the second, 128 falls to 0 while 129 rises to 1, giving 0x800001.
  cases.push_back(KindCase{"colour16",
                           pngImage(2, 16, 1, 2, {65535, 0, 257, 32896, 128, 129}),
                           {},
                           direct({{0xFF0001}, {0x800001}})});
  // An image with an alpha sample takes the direct form even when it is wholly opaque and grey, so
  // the grey is repeated in all three components.
  cases.push_back(
      KindCase{"greyAlpha8", pngImage(4, 8, 2, 1, {9, 255, 200, 255}), {}, direct({{0x090909, 0xC8C8C8}})});
  cases.push_back(KindCase{"greyAlpha16", pngImage(4, 16, 1, 1, {32896, 65535}), {}, direct({{0x808080}})});
  cases.push_back(KindCase{"colourAlpha8",
                           pngImage(6, 8, 2, 1, {1, 2, 3, 255, 4, 5, 6, 255}),
                           {},
                           direct({{0x010203, 0x040506}})});
  cases.push_back(
      KindCase{"colourAlpha16", pngImage(6, 16, 1, 1, {65535, 32896, 0, 65535}), {}, direct({{0xFF8000}})});
  // On a background: (c x a + b x (255 - a) + 127) / 255 for each
  // component. A palette image keeps its form, its entries mixed.
  // entry 0, alpha 0: the background; entry 1, alpha 128:
  // (0 x 128 + 16 x 127 + 127) / 255 = 8, (255 x 128 + 32 x
  // 127 + 127) / 255 = 144, (0 + 240 x 127 + 127) / 255 = 120.
  cases.push_back(
      KindCase{"paletteOnBackground",
               withTransparency(withPalette(pngImage(3, 8, 3, 1, {0, 1, 2}), {0xFF0000, 0x00FF00, 0x808080}),
                                {0, 128}),
               kBlue, indexed(8, {0x1020F0, 0x089078, 0x808080}, {{0, 1, 2}})});
  // A grey's tRNS grey entry becomes the background.
  cases.push_back(KindCase{"greyKeyOnBackground", withTransparency(pngImage(0, 2, 3, 1, {1, 2, 1}), {0, 2}),
                           kBlue, indexed(4, {0, 0x555555, 0x1020F0, 0xFFFFFF}, {{1, 2, 1}})});
  // A 16-bit grey with a pixel of its tRNS grey: the direct form.
  cases.push_back(KindCase{"grey16KeyOnBackground",
                           withTransparency(pngImage(0, 16, 2, 1, {1000, 65535}), {0x03, 0xE8}), kBlue,
                           direct({{0x1020F0, 0xFFFFFF}})});
  // ... and none: the indexed form, the option changing nothing.
  cases.push_back(KindCase{"grey16KeyUnused",
                           withTransparency(pngImage(0, 16, 2, 1, {1001, 65535}), {0x03, 0xE8}), kBlue,
                           indexed(8, greys(256), {{4, 255}})});
  // The key is compared on all three samples. The second pixel differs from it only in blue, 4
  // against 3, and so keeps its colour.
  cases.push_back(KindCase{"colourKeyOnBackground",
                           withTransparency(pngImage(2, 8, 2, 1, {1, 2, 3, 1, 2, 4}), {0, 1, 0, 2, 0, 3}),
                           kBlue, direct({{0x1020F0, 0x010204}})});
  // Alpha 51 (of 255): (200 x 51 + 16 x 204 + 127) / 255 = 53,
  // (200 x 51 + 32 x 204 + 127) / 255 = 66, (200 x 51 + 240 x 204 +
  // 127) / 255 = 232.
  cases.push_back(KindCase{"greyAlphaOnBackground", pngImage(4, 8, 2, 1, {200, 51, 7, 255}), kBlue,
                           direct({{0x3542E8, 0x070707}})});
  // 16-bit alpha 13107 scales to 51 and grey 51400 to 200: the same.
  cases.push_back(KindCase{"greyAlpha16OnBackground", pngImage(4, 16, 1, 1, {51400, 13107}), kBlue,
                           direct({{0x3542E8}})});
  // The two ends of the mix: alpha 0 gives the background exactly, (255 x 0 + 16 x 255 + 127) /
  // 255 = 16 for red, and alpha 255 leaves the pixel's colour as it was.
  cases.push_back(KindCase{"colourAlphaOnBackground", pngImage(6, 8, 2, 1, {255, 0, 0, 0, 10, 20, 30, 255}),
                           kBlue, direct({{0x1020F0, 0x0A141E}})});
  // An opaque image is the same with a background as without.
  cases.push_back(
      KindCase{"opaqueOnBackground", pngImage(6, 8, 1, 1, {10, 20, 30, 255}), kBlue, direct({{0x0A141E}})});
  return cases;
}

// 16-bit samples: v scaled to (v x 255 + 32767) / 65535.
INSTANTIATE_TEST_SUITE_P(Table, PngKinds, testing::ValuesIn(kindCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Pixels that are not opaque, with nothing to put them on: refused, and
// counted. A tRNS entry no pixel uses refuses nothing.
TEST(PngTransparency, IsRefusedAndCounted) {
  // The cases cover each way a pixel can be less than opaque: an alpha sample, a palette entry's
  // alpha and a key colour. In alpha16 the alpha 65534 would scale to 255, yet the pixel counts,
  // so opacity is judged on the sample as stored. The wording changes between one pixel and
  // several, which is why both counts appear.
  struct Case {
    const char *name;
    PngImage image;
    const char *reason;  // empty: converts
  } cases[] = {
      {"alphaOfOne", pngImage(6, 8, 3, 1, {1, 1, 1, 255, 1, 1, 1, 254, 1, 1, 1, 255}),
       "1 pixel is not opaque; pass --background RRGGBB to put it on a colour"},
      {"alpha16", pngImage(4, 16, 2, 1, {0, 65534, 0, 0}),
       "2 pixels are not opaque; pass --background RRGGBB to put them on a colour"},
      {"paletteEntries",
       withTransparency(withPalette(pngImage(3, 8, 4, 1, {0, 1, 1, 2}), {1, 2, 3}), {255, 0}),
       "2 pixels are not opaque; pass --background RRGGBB to put them on a colour"},
      {"paletteEntryUnused",
       withTransparency(withPalette(pngImage(3, 8, 2, 1, {0, 1}), {1, 2, 3}), {255, 255, 0}), ""},
      {"greyKey", withTransparency(pngImage(0, 8, 3, 1, {5, 6, 5}), {0, 5}),
       "2 pixels are not opaque; pass --background RRGGBB to put them on a colour"},
      {"greyKeyUnused", withTransparency(pngImage(0, 8, 3, 1, {5, 6, 5}), {0, 7}), ""},
      {"grey16Key", withTransparency(pngImage(0, 16, 2, 1, {1000, 1001}), {0x03, 0xE8}),
       "1 pixel is not opaque; pass --background RRGGBB to put it on a colour"},
      {"colourKey", withTransparency(pngImage(2, 16, 2, 1, {1, 2, 3, 1, 2, 4}), {0, 1, 0, 2, 0, 3}),
       "1 pixel is not opaque; pass --background RRGGBB to put it on a colour"},
      {"opaqueAlpha", pngImage(6, 16, 1, 1, {1, 2, 3, 65535}), ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = readThrough(makePng(c.image));
    EXPECT_EQ(std::string(c.reason), r.outcome.reason);
    // The two expectations together tie the reason to the outcome: a converted file must have an
    // empty reason, and a refused one must have the expected text.
    EXPECT_EQ(*c.reason == '\0', r.outcome.converted());
  }
}

// A damaged or unreadable file is refused with its reason.
TEST(PngRefusals, SayWhy) {
  // A small sound file that most cases below damage in one place. Its two palette entries and 2 x
  // 2 pixels fix the offsets used there.
  const PngImage good = withPalette(pngImage(3, 8, 2, 2, {0, 1, 1, 0}), {0x102030, 0x405060});
  const Bytes file = makePng(good);
  // Changes one byte and leaves the stored CRCs alone, so a change inside a chunk is met as a CRC
  // error.
  auto withByte = [](Bytes b, size_t at, uint8_t value) {
    b[at] = value;
    return b;
  };
  // Swaps in a new IHDR built from a changed copy of `good` and keeps the other chunks. The CRC is
  // made for the changed fields, so the reader gets as far as judging their values. The
  // signature's 8 bytes and IHDR's 25 (length 4, type 4, data 13, CRC 4) make up the 33 skipped.
  auto header = [&](auto change) {
    PngImage p = good;
    change(p);
    Bytes b = pngSignature();
    const Bytes h = pngHeader(p), rest(file.begin() + 33, file.end());
    b.insert(b.end(), h.begin(), h.end());
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
  };
  // The image data of `rows` (filter type 0 each), deflated.
  auto withData = [&](const Bytes &raw, bool deflate) {
    Bytes b = pngSignature();
    const Bytes h = pngHeader(good), plte = pngChunk("PLTE", {0x10, 0x20, 0x30, 0x40, 0x50, 0x60});
    b.insert(b.end(), h.begin(), h.end());
    b.insert(b.end(), plte.begin(), plte.end());
    Bytes z = raw;
    if (deflate) {
      // compress2 reads `size` as the room available and writes back the length used, so the
      // buffer is first sized for the worst case and then cut.
      uLongf size = compressBound(static_cast<uLong>(raw.size()));
      z.resize(size);
      compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
      z.resize(size);
    }
    const Bytes idat = pngChunk("IDAT", z), iend = pngChunk("IEND", {});
    b.insert(b.end(), idat.begin(), idat.end());
    b.insert(b.end(), iend.begin(), iend.end());
    return b;
  };
  // The signature and IHDR take 33 bytes; PLTE takes 12 for length, type and CRC and 6 for its two
  // entries, so IDAT begins at 51. Keeping 15 bytes more leaves its length, its type and 7 bytes
  // of data.
  const size_t idat = 33 + 12 + 6;  // where IDAT's chunk begins
  // Offsets used below: 29 is the first byte of IHDR's CRC, and since IEND is 12 bytes, size - 13
  // is the last byte of IDAT's CRC. The size limit is met in both forms: 65536 x 32768 at one byte
  // a pixel is exactly 2^31, and 32768 x 21846 at three bytes is 2147549184, where one row fewer
  // would be below the limit.
  struct Case {
    const char *name;
    Bytes file;
    std::string reason;
  } cases[] = {
      {"signature", withByte(file, 1, 'Q'),
       "its first 8 bytes are not the PNG signature (89 50 4E 47 0D 0A 1A 0A): the file is damaged, perhaps "
       "by a "
       "transfer in text mode"},
      {"headerCrc", withByte(file, 29, file[29] ^ 1),
       "the CRC of its IHDR chunk is wrong: the file is damaged"},
      {"dataCrc", withByte(file, file.size() - 13, file[file.size() - 13] ^ 1),
       "the CRC of its IDAT chunk is wrong: the file is damaged"},
      {"depth3", header([](PngImage &p) { p.depth = 3; }), "its IHDR chunk is not valid: invalid bit depth"},
      {"colourType1", header([](PngImage &p) { p.colourType = 1; }),
       "its IHDR chunk is not valid: invalid color type"},
      {"width0", header([](PngImage &p) { p.width = 0; }),
       "its IHDR chunk is not valid: image width is zero"},
      {"height0", header([](PngImage &p) { p.height = 0; }),
       "its IHDR chunk is not valid: image height is zero"},
      {"noPalette",
       [&] {
         // Works on a copy, because `good` is shared with the header and data builders.
         PngImage p = good;
         p.palette.clear();
         return makePng(p);
       }(),
       "a palette image with no PLTE chunk before its image data"},
      {"indexBeyond", makePng(withPalette(pngImage(3, 8, 2, 1, {0, 2}), {1, 2})),
       "pixel index 2 is beyond the palette of 2 entries"},
      {"zlib", withData({0x12, 0x34, 0x56, 0x78, 0x9A}, false),
       "its image data is damaged: incorrect header check"},
      {"filter", withData({0, 0, 1, 7, 1, 0}, true),
       "its image data is damaged: a row has no valid filter type"},
      {"tooLittle", withData({0, 0, 1}, true), "too little image data: it ends before the last row"},
      {"cutInData", firstBytes(file, idat + 15), "the file is cut short: it ends before its IEND chunk"},
      {"cutBeforeEnd", cutBy(file, 12), "the file is cut short: it ends before its IEND chunk"},
      {"cutInHeader", firstBytes(file, 20), "the file is cut short: it ends before its IEND chunk"},
      {"cutInSignature", firstBytes(file, 5), "the file is cut short: it ends inside its signature"},
      {"pixelsOf2GiB", pngClaiming(withPalette(pngImage(3, 1, 65536, 32768, {}), {0, 0xFFFFFF})),
       "65536 x 32768 pixels take 2147483648 bytes; fewer than 2^31 are read"},
      {"directPixelsOf2GiB", pngClaiming(pngImage(2, 8, 32768, 21846, {})),
       "32768 x 21846 pixels take 2147549184 bytes; fewer than 2^31 are read"},
  };
  // The limit on pixels raised, for the images of 2 GiB.
  ReadingOptions raised;
  // 2^40 is far above the 2^31 pixels of the larger image, so it is the limit on bytes that
  // refuses it.
  raised.maxPixels = uint64_t{1} << 40;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = readThrough(c.file, raised);
    EXPECT_EQ(Result::Kind::Refused, r.outcome.kind);
    EXPECT_EQ(c.reason, r.outcome.reason);
  }
}

// `chunk` with its CRC wrong.
Bytes damaged(Bytes chunk) {
  // A chunk ends with its CRC, so flipping a bit of the last byte leaves length, type and data
  // intact. The reader can then object to nothing but the CRC.
  chunk.back() ^= 1;
  return chunk;
}

// PLTE and tRNS change what is embedded: damaged or invalid, either one
// refuses the file (libpng drops such a tRNS, and takes an invalid PLTE
// in a colour image, without a word).
TEST(PngStrictness, ADamagedOrInvalidPaletteOrTransparencyRefuses) {
  // One image for each set of rules that PLTE and tRNS follow: palette, grey, colour, and colour
  // with alpha. The grey one has 4 bits so that a key can lie beyond its depth.
  const PngImage palette = withPalette(pngImage(3, 8, 2, 1, {0, 1}), {0x000000, 0xFFFFFF});
  const PngImage grey = pngImage(0, 4, 2, 1, {0, 1});
  const PngImage colour = pngImage(2, 8, 1, 1, {1, 2, 3});
  const PngImage alpha = pngImage(6, 8, 1, 1, {1, 2, 3, 255});
  const Bytes plte = pngChunk("PLTE", {0, 0, 0, 255, 255, 255}), iend = pngChunk("IEND", {});
  // Puts together a file from IHDR, the chunks of `before`, the image data, the chunks of `after`
  // and IEND. PLTE and tRNS are passed as chunks, not taken from the image, so that a case can
  // misplace, repeat or damage them.
  auto inImage = [&](const PngImage &image, const std::vector<Bytes> &before, const std::vector<Bytes> &after = {}) {
    std::vector<Bytes> parts{pngHeader(image)};
    parts.insert(parts.end(), before.begin(), before.end());
    parts.push_back(pngImageData(image));
    parts.insert(parts.end(), after.begin(), after.end());
    parts.push_back(iend);
    return pngOf(parts);
  };
  auto inPalette = [&](const std::vector<Bytes> &before, const std::vector<Bytes> &after = {}) {
    return inImage(palette, before, after);
  };
  const std::string notValid = "its tRNS chunk is not valid: ";
  // The lengths and values sit just past what is allowed: 3 alphas for 2 entries; a grey key of
  // 16, where 4 bits end at 15; and a sample written {1, 0}, which is 256, where 8 bits end at
  // 255. Keys are two bytes at each depth, so such values can be stored and have to be checked.
  struct Case {
    const char *name;
    Bytes file;
    std::string reason;
  } cases[] = {
      {"trnsCrc", inPalette({plte, damaged(pngChunk("tRNS", {0}))}),
       "the CRC of its tRNS chunk is wrong: the file is damaged"},
      {"trnsLongerThanPalette", inPalette({plte, pngChunk("tRNS", {0, 0, 0})}),
       notValid + "3 alphas for a palette of 2 entries"},
      {"trns257", inPalette({plte, pngChunk("tRNS", Bytes(257, 0))}), notValid + "257 alphas for a palette of 2 entries"},
      {"trnsEmpty", inPalette({plte, pngChunk("tRNS", {})}), notValid + "it is empty"},
      {"trnsBeforePalette", inPalette({pngChunk("tRNS", {0}), plte}), notValid + "it comes before PLTE"},
      {"trnsAfterImageData", inPalette({plte}, {pngChunk("tRNS", {0})}), notValid + "it comes after the image data"},
      {"twoTrns", inPalette({plte, pngChunk("tRNS", {0}), pngChunk("tRNS", {0})}),
       "it has 2 tRNS chunks; a PNG has one at most"},
      {"trnsWithAlpha", inImage(alpha, {pngChunk("tRNS", {0, 1, 0, 2, 0, 3})}),
       notValid + "an image with an alpha sample has none"},
      {"greyTrnsLength", inImage(grey, {pngChunk("tRNS", {0, 1, 0})}),
       notValid + "3 bytes, where a grey image's has 2"},
      {"greyBeyondDepth", inImage(grey, {pngChunk("tRNS", {0, 16})}),
       notValid + "its transparent grey 16 is beyond 4 bits"},
      {"colourTrnsLength", inImage(colour, {pngChunk("tRNS", {0, 1})}),
       notValid + "2 bytes, where a colour image's has 6"},
      {"colourBeyondDepth", inImage(colour, {pngChunk("tRNS", {0, 1, 1, 0, 0, 3})}),
       notValid + "its transparent sample 256 is beyond 8 bits"},
      {"paletteInGrey", inImage(grey, {plte}), "its PLTE chunk is not valid: a grey image has no palette"},
      {"suggestedPaletteCrc", inImage(colour, {damaged(plte)}), "the CRC of its PLTE chunk is wrong: the file is damaged"},
      {"suggestedPaletteLength", inImage(colour, {pngChunk("PLTE", {1, 2, 3, 4})}),
       "its PLTE chunk is not valid: 4 bytes, not 1 to 256 entries of 3 bytes"},
      {"suggestedPaletteAfterImageData", inImage(colour, {}, {plte}),
       "its PLTE chunk is not valid: it comes after the image data"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = readThrough(c.file);
    EXPECT_EQ(Result::Kind::Refused, r.outcome.kind);
    EXPECT_EQ(c.reason, r.outcome.reason);
  }
  // Intact, each is read.
  EXPECT_TRUE(readThrough(inPalette({plte, pngChunk("tRNS", {255, 255})})).outcome.converted());
  // A PLTE in a colour image is only a suggestion, so a sound one changes nothing. This and the
  // line above show that the refusals come from the damage and not from the chunks being there.
  EXPECT_TRUE(readThrough(inImage(colour, {plte})).outcome.converted());
}

// A palette whose tRNS has no alpha of 0, only alphas between: its pixels
// of those entries are refused, and put on a background.
TEST(PngTransparency, EntriesPartlyTransparentAreNotOpaque) {
  // Entry 0 has alpha 128; entry 1 has none listed and is opaque. One of the three pixels uses
  // entry 0, hence the count of 1.
  const Bytes file =
      makePng(withTransparency(withPalette(pngImage(3, 8, 3, 1, {0, 1, 1}), {0xC86400, 0x0000FF}), {128}));
  const Read plain = readThrough(file);
  EXPECT_EQ(Result::Kind::Refused, plain.outcome.kind);
  EXPECT_EQ("1 pixel is not opaque; pass --background RRGGBB to put it on a colour", plain.outcome.reason);
  ReadingOptions onBlue;
  onBlue.hasBackground = true;
  onBlue.background = {0, 0, 255};
  const Read mixed = readThrough(file, onBlue);
  ASSERT_TRUE(mixed.outcome.converted()) << mixed.outcome.reason;
  // Entry 0 is mixed with the blue: (200 x 128 + 0 + 127) / 255 = 100, (100 x 128 + 0 + 127) / 255
  // = 50 and (0 + 255 x 127 + 127) / 255 = 127, which is 0x64327F. The indices stay, so the form
  // is still indexed.
  EXPECT_EQ(bmpText(indexed(8, {0x64327F, 0x0000FF}, {{0, 1, 1}})), mixed.text);
}

// An index beyond the palette is named as the sink finds it: the largest
// of its row where the indices are kept, the first where each index's
// colour is drawn on the checkerboard.
TEST(PngStrictness, AnIndexBeyondThePaletteIsNamedAsTheSinkFindsIt) {
  // One row holds two bad indices, 2 and 3, so naming the first and naming the largest give
  // different reasons. The transparent entry 0 gives both ways of compositing something to do.
  const Bytes file =
      makePng(withTransparency(withPalette(pngImage(3, 8, 4, 1, {0, 1, 2, 3}), {0x000000, 0xFFFFFF}), {0}));
  ReadingOptions drawn;
  drawn.checkerSquare = 1;
  ReadingOptions onWhite;
  // The background's colour is left at its default, as the file is refused before the colour could
  // matter.
  onWhite.hasBackground = true;
  // Pointers, so the options are not copied into the table; they outlive the loop below.
  const std::pair<const ReadingOptions *, const char *> cases[] = {
      {&onWhite, "pixel index 3 is beyond the palette of 2 entries"},
      {&drawn, "pixel index 2 is beyond the palette of 2 entries"},
  };
  for (const auto &c : cases) {
    const Read r = readThrough(file, *c.first);
    EXPECT_EQ(Result::Kind::Refused, r.outcome.kind);
    EXPECT_EQ(c.second, r.outcome.reason);
  }
}

// A PLTE longer than the depth indexes is kept whole, as a BMP's palette
// is: 4 entries for 1 bit, and a tRNS for all of them.
TEST(PngStrictness, APaletteLongerThanTheDepthIsKeptWhole) {
  // One bit can index entries 0 and 1 only, so entries 2 and 3 are there to be kept, not used.
  const PngImage image = withPalette(pngImage(3, 1, 2, 1, {0, 1}), {0x010203, 0x040506, 0x070809, 0x0A0B0C});
  const Read r = readThrough(makePng(image));
  ASSERT_TRUE(r.outcome.converted()) << r.outcome.reason;
  EXPECT_EQ(4u, r.outcome.paletteCount);
  // The twelve numbers are the four entries as red, green and blue. A palette cut to what 1 bit
  // indexes would stop after 6.
  EXPECT_EQ("//qel8\n#define icon_height 1\n#define icon_width 2\nunsigned char icon_bits[] = {\n3,\n"
            "1,2,3,4,5,6,7,8,9,10,11,12,// begin bitmap\n0,1,0};\n",
            r.text);
  PngImage seeThrough = image;
  // Only the last entry is transparent, and no pixel can reach it. It must still be put on the
  // background, giving 255,255,255 in its place, and the image must not be treated as a fault
  // because of a tRNS longer than the depth indexes.
  seeThrough.transparency = {255, 255, 255, 0};
  ReadingOptions onWhite;
  onWhite.hasBackground = true;
  onWhite.background = {255, 255, 255};
  const Read b = readThrough(makePng(seeThrough), onWhite);
  ASSERT_TRUE(b.outcome.converted()) << b.outcome.reason;
  // Looks for the palette alone, since the lines around it are already checked in full above.
  EXPECT_NE(std::string::npos, b.text.find("1,2,3,4,5,6,7,8,9,255,255,255,// begin bitmap")) << b.text;
}

// Ancillary chunks change nothing; an animated PNG gives its IDAT image.
TEST(PngChunks, ThatChangeNothingAreIgnored) {
  PngImage plain = withPalette(pngImage(3, 8, 2, 1, {1, 0}), {0x102030, 0x405060});
  PngImage decorated = plain;
  // The text chunk's length is given explicitly because its data has a zero byte between keyword
  // and text, where a plain C string would end. The sBIT chunk claims 4 significant bits, yet the
  // 8-bit palette must come through unchanged.
  decorated.chunks = {{"gAMA", {0, 0, 0xB1, 0x8F}},
                      {"sBIT", {4, 4, 4}},
                      {"tEXt", asBytes(std::string("Title\0icon", 10))},
                      {"acTL", {0, 0, 0, 1, 0, 0, 0, 0}},
                      {"prVt", {1, 2, 3}}};
  const Read a = readThrough(makePng(plain));
  const Read b = readThrough(makePng(decorated));
  ASSERT_TRUE(b.outcome.converted()) << b.outcome.reason;
  EXPECT_EQ(a.text, b.text);
}

// The rules worked out again from the reference decoder's samples: the
// BMP of what a PNG gives, or the count of pixels that are not opaque.
struct Expected {
  // Counted whether or not there is a background. With a background it tells nothing about
  // refusal, as the pixels are then mixed and the file converts.
  uint64_t notOpaque = 0;
  BmpLayout bmp;
};

// Rounds a 16-bit sample to the nearest 8-bit one. Samples of other depths pass unchanged, which
// the direct form relies on for its 8-bit components.
unsigned scaled(unsigned v, int depth) { return depth == 16 ? (v * 255 + 32767) / 65535 : v; }
// `c` is the colour, `a` its alpha and `b` the background, all within 0 to 255. The 127 makes the
// division round to nearest; alpha 255 gives `c` back and alpha 0 gives `b`.
uint32_t mixed(unsigned c, unsigned a, unsigned b) { return (c * a + b * (255 - a) + 127) / 255; }
// Each part must already be within 0 to 255, or it would spill into its neighbour; callers scale
// and mix first.
uint32_t rgb(unsigned r, unsigned g, unsigned b) { return r << 16 | g << 8 | b; }

// Works out the pixel values in one of two forms. Palette images and most grey ones give indices
// and a palette; images with colour or alpha samples, and 16-bit grey that needs a background,
// give 0xRRGGBB values in a second pass. The rows are cut from the values at the end, so both
// forms share that step.
Expected expectedOf(const PngImage &p, const std::optional<Rgb> &background) {
  Expected e;
  const int ch = channelsOf(p.colourType);
  const size_t pixels = size_t{p.width} * p.height;
  const uint16_t *s = p.samples.data();
  const unsigned full = p.depth == 16 ? 65535 : 255;
  // Reads sample `i` of a grey or colour tRNS, two bytes with the high one first. It doesn't check
  // the length, so each use first makes sure that there is a tRNS.
  auto key = [&](int i) { return unsigned{p.transparency[2 * i]} << 8 | p.transparency[2 * i + 1]; };
  std::vector<uint32_t> values(pixels);
  bool isDirect = p.colourType == 2 || p.colourType == 4 || p.colourType == 6;
  if (p.colourType == 3) {
    e.bmp.palette = p.palette;
    for (size_t i = 0; i < p.palette.size(); ++i) {
      // A tRNS may be shorter than the palette; entries past its end are opaque.
      const unsigned a = i < p.transparency.size() ? p.transparency[i] : 255;
      if (background && a != 255) {
        const uint32_t c = p.palette[i];
        e.bmp.palette[i] = rgb(mixed(c >> 16, a, background->red), mixed(c >> 8 & 255, a, background->green),
                               mixed(c & 255, a, background->blue));
      }
    }
    for (size_t i = 0; i < pixels; ++i) {
      values[i] = s[i];
      // The comparison with the tRNS size comes first and guards the lookup, so a pixel whose
      // entry has no alpha counts as opaque.
      e.notOpaque += s[i] < p.transparency.size() && p.transparency[s[i]] != 255;
    }
  } else if (p.colourType == 0) {
    const bool keyed = !p.transparency.empty();
    // The key is compared with the full 16-bit sample. The samples 1000 and 1001 both scale to 4,
    // but only an exact match is transparent.
    for (size_t i = 0; i < pixels; ++i) e.notOpaque += keyed && s[i] == key(0);
    // Pixels of the key's grey and of its neighbours can share one of the 256 levels, so changing
    // that palette entry would recolour opaque pixels as well. The image therefore goes to the
    // direct form, but only if some pixel really has the key.
    if (p.depth == 16 && background && e.notOpaque > 0) {
      isDirect = true;
    } else if (p.depth == 16) {
      e.bmp.palette = greys(256);
      for (size_t i = 0; i < pixels; ++i) values[i] = scaled(s[i], 16);
    } else {
      e.bmp.palette = greyLevels(p.depth);
      // Up to 8 bits each sample has an entry of its own, so changing the key's entry touches only
      // transparent pixels. The range check keeps a key beyond the depth from indexing outside the
      // palette.
      if (keyed && background && key(0) < e.bmp.palette.size()) {
        e.bmp.palette[key(0)] = rgb(background->red, background->green, background->blue);
      }
      for (size_t i = 0; i < pixels; ++i) values[i] = s[i];
    }
  }
  if (isDirect) {
    // A 16-bit grey image has already been counted above to choose its form; without this its
    // pixels would be counted twice.
    e.notOpaque = 0;
    for (size_t i = 0; i < pixels; ++i) {
      const uint16_t *px = s + i * static_cast<size_t>(ch);
      // Starts from an opaque grey pixel, which is right for one sample; the lines below replace
      // what images with more samples supply themselves.
      unsigned r = px[0], g = px[0], b = px[0], a = full;
      if (ch >= 3) g = px[1], b = px[2];
      if (ch == 2) a = px[1];
      if (ch == 4) a = px[3];
      // Only 16-bit grey reaches this, having been sent to the direct form for its key. Key
      // comparisons come before scaling, while the samples are still as stored.
      if (p.colourType == 0 && !p.transparency.empty() && px[0] == key(0)) a = 0;
      if (p.colourType == 2 && !p.transparency.empty() && r == key(0) && g == key(1) && b == key(2)) a = 0;
      // Must also precede the scaling: a 16-bit alpha of 65534 becomes 255 below and would no
      // longer count.
      e.notOpaque += a != full;
      r = scaled(r, p.depth), g = scaled(g, p.depth), b = scaled(b, p.depth), a = scaled(a, p.depth);
      // Alpha is now on the 8-bit scale at either depth, so one test serves both. A 16-bit alpha
      // that rounded up to 255 leaves the colour unmixed.
      if (background && a != 255) {
        r = mixed(r, a, background->red), g = mixed(g, a, background->green),
        b = mixed(b, a, background->blue);
      }
      values[i] = rgb(r, g, b);
    }
    e.bmp.bits = 24;
    e.bmp.palette.clear();
  } else {
    // The fewest BMP bits that hold the depth's indices.
    e.bmp.bits = p.depth == 1 ? 1 : p.depth <= 4 ? 4 : 8;
  }
  // The height and the palette count are left for bmpText, which derives them from the rows and
  // the palette.
  e.bmp.width = static_cast<int32_t>(p.width);
  for (uint32_t y = 0; y < p.height; ++y) {
    e.bmp.rows.emplace_back(values.begin() + static_cast<long>(y) * p.width,
                            values.begin() + static_cast<long>(y + 1) * p.width);
  }
  return e;
}

// The names of the PNG files in the suite's folder, readable and corrupt alike. PngSuite.png is
// left out, and so are files with another extension.
std::vector<std::string> suiteFiles() {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(std::string(MKQEL_TEST_DATA) + "/pngsuite")) {
    if (e.path().extension() == ".png" && e.path().filename() != "PngSuite.png") {
      names.push_back(e.path().filename().string());
    }
  }
  // A directory is listed in no particular order; sorting keeps the order of the generated tests
  // the same on each machine.
  std::sort(names.begin(), names.end());
  return names;
}

Bytes suiteFile(const std::string &name) {
  return asBytes(readFile(std::string(MKQEL_TEST_DATA) + "/pngsuite/" + name));
}

// The parameter is a file name within the suite's folder, not a path.
class PngSuite : public testing::TestWithParam<std::string> {};

// Each file, with no background and with one, gives the text of the BMP
// the reference decoder's samples call for, or is refused with the count
// of pixels that are not opaque.
TEST_P(PngSuite, GivesWhatTheReferenceDecoderCallsFor) {
  const Bytes file = suiteFile(GetParam());
  PngImage decoded;
  std::string why;
  // If the reference decoder can't read the file there is nothing to compare with, so the test
  // stops and shows the decoder's reason.
  ASSERT_TRUE(decodePng(file, &decoded, &why)) << why;
  for (const std::optional<Rgb> background :
       {std::optional<Rgb>(), std::optional<Rgb>(Rgb{0x10, 0x20, 0xF0})}) {
    SCOPED_TRACE(background ? "on a background" : "with no background");
    ReadingOptions options;
    if (background) {
      options.hasBackground = true;
      options.background = *background;
    }
    const Expected e = expectedOf(decoded, background);
    const Read r = readThrough(file, options);
    // Only this combination refuses. The message is built in the plural, so it fits counts other
    // than 1.
    if (e.notOpaque > 0 && !background) {
      EXPECT_EQ(std::to_string(e.notOpaque) +
                    " pixels are not opaque; pass --background RRGGBB to put them on a colour",
                r.outcome.reason);
      // Goes on to the pass with a background, where the same file must convert.
      continue;
    }
    ASSERT_TRUE(r.outcome.converted()) << r.outcome.reason;
    EXPECT_EQ(bmpText(e.bmp), r.text);
  }
}

// The interlaced files give what the same image not interlaced gives.
TEST(PngSuiteInterlaced, GiveWhatTheSameImageNotInterlacedGives) {
  int pairs = 0;
  for (const std::string &name : suiteFiles()) {
    // In these names the fourth character tells interlaced files, 'i', from plain ones, 'n', as in
    // basi0g01 and basn0g01. The search starts at 1 and the position must be 3, so a name with an
    // earlier 'i' is passed over.
    const size_t at = name.find('i', 1);
    if (name[0] == 'x' || at != 3) continue;
    std::string plain = name;
    plain[3] = 'n';
    // An interlaced file with no plain counterpart can't be compared and doesn't count as a pair.
    if (!fs::exists(std::string(MKQEL_TEST_DATA) + "/pngsuite/" + plain)) continue;
    SCOPED_TRACE(name);
    ReadingOptions options;
    // With a background, files with transparent pixels convert too, so their pixels are compared
    // and not just their refusals.
    options.hasBackground = true;
    EXPECT_EQ(readThrough(suiteFile(plain), options).text, readThrough(suiteFile(name), options).text);
    ++pairs;
  }
  // Every skip above is silent, so without this floor the test would pass when the folder or the
  // naming left nothing to compare.
  EXPECT_GE(pairs, 20);
}

// Files whose names start with 'x' are the corrupt ones; they have a test of their own, and the
// reference decoder isn't asked to read them.
std::vector<std::string> readable() {
  std::vector<std::string> names;
  for (const std::string &n : suiteFiles()) {
    if (n[0] != 'x') names.push_back(n);
  }
  return names;
}

// GoogleTest allows only letters, digits and underscores in a test's name, so the dot has to go.
// Cutting 4 characters removes ".png", which suiteFiles guarantees is there.
std::string testName(const testing::TestParamInfo<std::string> &info) {
  return info.param.substr(0, info.param.size() - 4);
}

INSTANTIATE_TEST_SUITE_P(Files, PngSuite, testing::ValuesIn(readable()), testName);

// The corrupt files, each with its reason.
TEST(PngSuiteCorrupt, AreRefusedWithTheirReasons) {
  // Shared by the files whose first 8 bytes are wrong: whatever was changed there, the reader
  // gives the same reason.
  const std::string signature =
      "its first 8 bytes are not the PNG signature (89 50 4E 47 0D 0A 1A 0A): the file is damaged, perhaps "
      "by a "
      "transfer in text mode";
  const std::pair<const char *, std::string> cases[] = {
      {"xc1n0g08.png", "its IHDR chunk is not valid: invalid color type"},
      {"xc9n2c08.png", "its IHDR chunk is not valid: invalid color type"},
      {"xcrn0g04.png", signature},
      {"xcsn0g01.png", "the CRC of its IDAT chunk is wrong: the file is damaged"},
      {"xd0n2c08.png", "its IHDR chunk is not valid: invalid bit depth"},
      {"xd3n2c08.png", "its IHDR chunk is not valid: invalid bit depth"},
      {"xd9n2c08.png", "its IHDR chunk is not valid: invalid bit depth"},
      {"xdtn0g01.png", "it has no image data: no IDAT chunk comes before IEND"},
      {"xhdn0g08.png", "the CRC of its IHDR chunk is wrong: the file is damaged"},
      {"xlfn0g04.png", signature},
      {"xs1n0g01.png", signature},
      {"xs2n0g01.png", signature},
      {"xs4n0g01.png", signature},
      {"xs7n0g01.png", signature},
  };
  // The table must list as many files as the folder has with a leading 'x', so a corrupt file
  // added without its reason makes the test fail.
  size_t corrupt = 0;
  for (const std::string &n : suiteFiles()) corrupt += n[0] == 'x';
  EXPECT_EQ(std::size(cases), corrupt);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first);
    const Read r = readThrough(suiteFile(c.first));
    EXPECT_EQ(Result::Kind::Refused, r.outcome.kind);
    EXPECT_EQ(c.second, r.outcome.reason);
  }
}

}  // namespace
