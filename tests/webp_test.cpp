// The WebP reader: files made here by libwebp's own encoders (lossy,
// lossless, with and without alpha, animations) give the pixels dwebp
// gives, or, for an animation's frames, those they were made of; convert,
// explain and show say what a user sees of them; the frame asked for, the
// pixel limit and the file's size are held to exactly; damaged and cut
// files are refused with their reasons.
#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "helpers.h"
#include "memory_limit.h"
#include "process.h"
#include "scratch.h"
#include "webp/reader.h"

namespace fs = std::filesystem;

namespace {

// RGBA pixels, 4 bytes each, rows top first.
struct Pixels {
  int width = 0, height = 0;
  std::string rgba;
};

// A picture of `w` x `h` with colours that change along both sides, and,
// where `seeThrough`, alphas of 0, 128 and 255 along its rows.
Pixels picture(int w, int h, bool seeThrough, int shift = 0) {
  Pixels p{w, h, ""};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      p.rgba += static_cast<char>((x * 37 + shift * 50) & 255);
      p.rgba += static_cast<char>((y * 51 + 20) & 255);
      p.rgba += static_cast<char>((x * y * 13 + shift * 90) & 255);
      p.rgba += static_cast<char>(!seeThrough ? 255 : (x + y) % 3 == 0 ? 0 : (x + y) % 3 == 1 ? 128 : 255);
    }
  }
  return p;
}

std::string rgbOf(const Pixels &p) {
  std::string rgb;
  for (size_t i = 0; i < p.rgba.size(); i += 4) rgb += p.rgba.substr(i, 3);
  return rgb;
}

std::string taken(uint8_t *out, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(out), size);
  WebPFree(out);
  return bytes;
}

const auto *bytesOf(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

enum class Kind { Lossy, Lossless };

// A still WebP of `p`, with its alpha where `alpha` (else its colours alone).
std::string still(const Pixels &p, Kind kind, bool alpha) {
  uint8_t *out = nullptr;
  size_t size = 0;
  const std::string rgb = rgbOf(p);
  if (kind == Kind::Lossless) {
    size = alpha ? WebPEncodeLosslessRGBA(bytesOf(p.rgba), p.width, p.height, p.width * 4, &out)
                 : WebPEncodeLosslessRGB(bytesOf(rgb), p.width, p.height, p.width * 3, &out);
  } else {
    size = alpha ? WebPEncodeRGBA(bytesOf(p.rgba), p.width, p.height, p.width * 4, 80, &out)
                 : WebPEncodeRGB(bytesOf(rgb), p.width, p.height, p.width * 3, 80, &out);
  }
  EXPECT_GT(size, 0u);
  return taken(out, size);
}

// An animation of `frames`, each the whole canvas, lossless and exact,
// played `loops` times (0: forever). The encoder keeps of each frame only
// what changed, blended on or in place of what was there.
std::string animation(const std::vector<Pixels> &frames, int loops) {
  WebPAnimEncoderOptions options;
  EXPECT_TRUE(WebPAnimEncoderOptionsInit(&options));
  options.anim_params.loop_count = loops;
  WebPAnimEncoder *encoder = WebPAnimEncoderNew(frames[0].width, frames[0].height, &options);
  WebPConfig config;
  EXPECT_TRUE(WebPConfigInit(&config));
  config.lossless = 1;
  config.exact = 1;
  int timestamp = 0;
  for (const Pixels &f : frames) {
    WebPPicture picture;
    EXPECT_TRUE(WebPPictureInit(&picture));
    picture.width = f.width;
    picture.height = f.height;
    picture.use_argb = 1;
    EXPECT_TRUE(WebPPictureImportRGBA(&picture, bytesOf(f.rgba), f.width * 4));
    EXPECT_TRUE(WebPAnimEncoderAdd(encoder, &picture, timestamp, &config));
    WebPPictureFree(&picture);
    timestamp += 100;
  }
  EXPECT_TRUE(WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr));
  WebPData data;
  WebPDataInit(&data);
  EXPECT_TRUE(WebPAnimEncoderAssemble(encoder, &data));
  std::string bytes(reinterpret_cast<const char *>(data.bytes), data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return bytes;
}

// The frame the encoder was given, as the canvas shows it: a pixel of
// alpha 0 shows no colour.
std::string shown(const std::string &rgba) {
  std::string s = rgba;
  for (size_t i = 0; i < s.size(); i += 4) {
    if (s[i + 3] == 0) s.replace(i, 4, 4, '\0');
  }
  return s;
}

// The length a chunk's header at `at` gives.
uint32_t chunkAt(const std::string &file, size_t at) {
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= uint32_t{static_cast<unsigned char>(file[at + 4 + i])} << (8 * i);
  return length;
}

// What the reader gives a sink: the image and its values.
class Caught : public ImageSink {
 public:
  void begin(const ImageInfo &info) override { this->info = withoutEntries(info); }
  void values(const Run &run) override { bytes.append(reinterpret_cast<const char *>(run.data), run.count); }
  void end() override { ended = true; }
  // Red, green, blue and alpha a pixel.
  std::string rgba() const {
    if (info.alpha) return bytes;
    std::string out;
    for (size_t i = 0; i + 3 <= bytes.size(); i += 3) out += bytes.substr(i, 3) + '\xff';
    return out;
  }

  ImageInfo info;
  std::string bytes;
  bool ended = false;
};

struct Reading {
  Result result;
  Caught caught;
  std::string reason() const { return result.describe(); }
};

// Reads `file` from memory and from a regular file, which must agree.
Reading readBoth(const std::string &file, uint32_t frame = 0, uint64_t maxPixels = kPngPixelsDefault) {
  WebpReadOptions options;
  options.frame = frame;
  options.maxPixels = maxPixels;
  Reading memory;
  ByteSource in(bytesOf(file), file.size());
  memory.result = readWebp(in, &memory.caught, options);
  Reading regular;
  const SourceStream stream(Source::File, file.data(), file.size());
  ByteSource fromFile(stream.get());
  regular.result = readWebp(fromFile, &regular.caught, options);
  EXPECT_EQ(memory.result.kind, regular.result.kind);
  EXPECT_EQ(memory.reason(), regular.reason());
  EXPECT_TRUE(memory.caught.bytes == regular.caught.bytes) << "the pixels differ";
  return regular;
}

// dwebp's pixels of `file` (-pam: red, green, blue and alpha), written to
// and read from `folder`; "" where this machine has no dwebp.
std::string dwebpPixels(const std::string &file, const std::string &folder, int *width, int *height) {
  const char *const dwebp = "/usr/bin/dwebp";
  if (!fs::exists(dwebp)) return "";
  writeFile(folder + "/ref.webp", file);
  const RunResult r = run(dwebp, {"-quiet", folder + "/ref.webp", "-pam", "-o", folder + "/ref.pam"});
  EXPECT_EQ(0, r.status) << r.err;
  const std::string pam = readFile(folder + "/ref.pam");
  const size_t end = pam.find("ENDHDR\n");
  EXPECT_NE(std::string::npos, end);
  const std::string head = pam.substr(0, end);
  *width = std::stoi(head.substr(head.find("WIDTH ") + 6));
  *height = std::stoi(head.substr(head.find("HEIGHT ") + 7));
  EXPECT_NE(std::string::npos, head.find("DEPTH 4\n"));
  return pam.substr(end + 7);
}

class Webp : public ScratchFolder {
 protected:
  RunResult qeltool(const std::vector<std::string> &args, const std::string *input = nullptr) const {
    RunOptions options;
    options.cwd = dir_;
    if (input != nullptr) {
      options.input = *input;
      options.pipedInput = true;
    }
    return runQeltool(args, options);
  }
  // The pixels of `file` as the reader gives them, against dwebp's.
  void expectAsDwebp(const std::string &file, const char *what) {
    SCOPED_TRACE(what);
    const Reading r = readBoth(file);
    ASSERT_TRUE(r.result.ok()) << r.reason();
    int width = 0, height = 0;
    const std::string reference = dwebpPixels(file, dir_, &width, &height);
    if (reference.empty()) GTEST_SKIP() << "no dwebp here (Debian: webp)";
    EXPECT_EQ(width, r.caught.info.width);
    EXPECT_EQ(height, r.caught.info.height);
    EXPECT_TRUE(reference == r.caught.rgba()) << "the pixels are not dwebp's";
  }
};

// Each kind of still image: its form, and dwebp's pixels.
TEST_F(Webp, EachKindOfStillImageGivesDwebpsPixels) {
  const struct {
    const char *what;
    Kind kind;
    bool alpha;
  } kinds[] = {
      {"lossy", Kind::Lossy, false},
      {"lossy with alpha", Kind::Lossy, true},
      {"lossless", Kind::Lossless, false},
      {"lossless with alpha", Kind::Lossless, true},
  };
  const Pixels p = picture(23, 17, true);
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.what);
    const std::string file = still(p, k.kind, k.alpha);
    const Reading r = readBoth(file);
    ASSERT_TRUE(r.result.ok()) << r.reason();
    EXPECT_TRUE(r.caught.ended);
    EXPECT_EQ(Form::Direct, r.caught.info.form);
    EXPECT_EQ(23, r.caught.info.width);
    EXPECT_EQ(17, r.caught.info.height);
    // Alpha as the file has it, for the compositing stage.
    EXPECT_EQ(k.alpha, r.caught.info.alpha);
    EXPECT_EQ(23u * 17 * (k.alpha ? 4 : 3), r.caught.bytes.size());
    if (k.kind == Kind::Lossless && !k.alpha) {
      EXPECT_TRUE(r.caught.rgba() == picture(23, 17, false).rgba);
    }
    expectAsDwebp(file, k.what);
  }
}

// A real WebP on this machine, where there is one, gives dwebp's pixels.
TEST_F(Webp, RealFilesGiveDwebpsPixels) {
  std::vector<std::string> found;
  std::error_code error;
  for (fs::recursive_directory_iterator i("/usr/share", fs::directory_options::skip_permission_denied, error), end;
       i != end && found.size() < 20; i.increment(error)) {
    if (error) break;
    if (i->is_regular_file(error) && i->path().extension() == ".webp") found.push_back(i->path().string());
  }
  if (found.empty()) GTEST_SKIP() << "no .webp file under /usr/share";
  for (const std::string &path : found) expectAsDwebp(readFile(path), path.c_str());
}

// convert writes the text of the pixels, exactly.
TEST_F(Webp, ConvertWritesTheTextOfTheDecodedPixels) {
  const Pixels p{3, 2, std::string("\xff\x00\x00\xff\x00\xff\x00\xff\x00\x00\xff\xff"
                                   "\x10\x20\x30\xff\xff\xff\xff\xff\x00\x00\x00\xff",
                                   24)};
  writeFile(path("six.webp"), still(p, Kind::Lossless, false));
  const RunResult r = qeltool({"convert", "six.webp"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(
      "//qel24\n#define six_height 2\n#define six_width 3\nunsigned char six[] = {\n"
      "255,0,0,0,255,0,0,0,255,16,32,48,255,255,255,0,0,0,0};\n",
      readFile(path("six.qel")));
  // The same from a pipe.
  const std::string file = readFile(path("six.webp"));
  const RunResult piped = qeltool({"convert", "-", "-", "six"}, &file);
  EXPECT_EQ(0, piped.status) << piped.err;
  EXPECT_EQ(readFile(path("six.qel")), piped.out);
}

// What is not opaque is the compositing stage's: refused, or put on the
// background.
TEST_F(Webp, WhatIsNotOpaqueIsRefusedOrPutOnTheBackground) {
  const Pixels p{2, 1, std::string("\xff\x00\x00\xff\x00\x00\xff\x80", 8)};
  writeFile(path("half.webp"), still(p, Kind::Lossless, true));
  RunResult r = qeltool({"convert", "half.webp", "half.qel", "half"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: half.webp: 1 pixel is not opaque; pass --background RRGGBB to put it on a colour\n", r.err);
  EXPECT_FALSE(fs::exists(path("half.qel")));
  r = qeltool({"convert", "--background", "ffffff", "half.webp", "half.qel", "half"});
  ASSERT_EQ(0, r.status) << r.err;
  // 255 x 128 / 255 + 255 x 127 / 255, rounded: 127 for red and green.
  EXPECT_EQ("//qel24\n#define half_height 1\n#define half_width 2\nunsigned char half[] = {\n"
            "255,0,0,127,127,255,0};\n",
            readFile(path("half.qel")));
}

// Each frame of an animation is the canvas as it is shown then; a frame
// past the last is refused with the count, as is any but 0 of a still.
TEST_F(Webp, TheFrameAskedForIsTheCanvasShownThen) {
  // A second frame with holes: what shows through them is what the
  // encoder's blending and disposal leave, transparent here.
  const std::vector<Pixels> frames = {picture(9, 7, false, 0), picture(9, 7, true, 1), picture(9, 7, false, 2)};
  const std::string file = animation(frames, 2);
  for (uint32_t frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    const Reading r = readBoth(file, frame);
    ASSERT_TRUE(r.result.ok()) << r.reason();
    EXPECT_TRUE(r.caught.info.alpha);
    EXPECT_EQ(9, r.caught.info.width);
    EXPECT_EQ(7, r.caught.info.height);
    EXPECT_TRUE(shown(r.caught.bytes) == shown(frames[frame].rgba)) << "frame " << frame << " is not as made";
  }
  writeFile(path("anim.webp"), file);
  writeFile(path("still.webp"), still(frames[0], Kind::Lossless, false));
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"convert", "anim.webp", "a.qel", "pic"}, 0, ""},
      {{"convert", "--frame", "1", "anim.webp", "b.qel"}, 1,
       "qeltool: anim.webp: 42 pixels are not opaque; pass --background RRGGBB to put them on a colour\n"},
      {{"convert", "--frame", "2", "anim.webp", "c.qel"}, 0, ""},
      {{"convert", "--frame", "3", "anim.webp", "d.qel"}, 1, "qeltool: anim.webp: has 3 frames; --frame takes 0 to 2\n"},
      {{"show", "--frame", "3", "anim.webp"}, 1, "qeltool: anim.webp: has 3 frames; --frame takes 0 to 2\n"},
      {{"convert", "--frame", "2147483647", "anim.webp", "d.qel"}, 1,
       "qeltool: anim.webp: has 3 frames; --frame takes 0 to 2\n"},
      {{"convert", "--frame", "0", "still.webp", "e.qel", "pic"}, 0, ""},
      {{"convert", "--frame", "1", "still.webp", "f.qel"}, 1, "qeltool: still.webp: has 1 frame; --frame takes only 0\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[2]);
    const RunResult r = qeltool(c.args);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.err, r.err);
  }
  EXPECT_EQ((std::vector<std::string>{"a.qel", "anim.webp", "c.qel", "e.qel", "still.webp"}), files());
  EXPECT_NE(std::string::npos,
            qeltool({"explain", "anim.webp"}).out.find("\nanimation: 3 frames, looping 2 times; frame 0 is read"));
  // Frame 0 of the animation is the still image of the same pixels, and
  // so is the last frame of an animation of opaque frames.
  EXPECT_EQ(readFile(path("e.qel")), readFile(path("a.qel")));
  writeFile(path("opaque.webp"), animation({frames[2], frames[0]}, 0));
  EXPECT_EQ(0, qeltool({"convert", "--frame", "1", "opaque.webp", "g.qel", "pic"}).status);
  EXPECT_EQ(readFile(path("e.qel")), readFile(path("g.qel")));
}

// explain tells what the header says and what convert does.
TEST_F(Webp, ExplainTellsTheHeaderAndWhatConvertDoes) {
  writeFile(path("half.webp"), still(Pixels{2, 1, std::string("\xff\x00\x00\xff\x00\x00\xff\x80", 8)},
                                     Kind::Lossless, true));
  writeFile(path("tail.webp"), readFile(path("half.webp")) + "tail");
  writeFile(path("lossy.webp"), still(picture(5, 4, false), Kind::Lossy, false));
  writeFile(path("anim.webp"),
            animation({picture(9, 7, false, 0), picture(9, 7, true, 1), picture(9, 7, false, 2)}, 0));
  const std::string anim = std::to_string(fs::file_size(path("anim.webp")));
  const std::string lossy = std::to_string(fs::file_size(path("lossy.webp")));
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"explain", "half.webp"},
       1,
       "half.webp: 40 bytes\n"
       "header: WebP, a RIFF chunk of 40 bytes, simple\n"
       "size: 2 x 1 pixels\n"
       "pixels: lossless (VP8L), with alpha\n"
       "transparency: 1 of 2 pixels is not opaque\n"
       "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
       "qeltool convert: refuses it: 1 pixel is not opaque; pass --background RRGGBB to put it on a colour\n"},
      {{"explain", "--background", "000000", "half.webp"},
       0,
       "half.webp: 40 bytes\n"
       "header: WebP, a RIFF chunk of 40 bytes, simple\n"
       "size: 2 x 1 pixels\n"
       "pixels: lossless (VP8L), with alpha\n"
       "transparency: 1 of 2 pixels is not opaque\n"
       "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
       "qeltool convert --background 000000: converts it, to the direct-colour form\n"},
      {{"explain", "tail.webp"},
       1,
       "tail.webp: 44 bytes\n"
       "header: WebP, a RIFF chunk of 40 bytes, simple\n"
       "size: 2 x 1 pixels\n"
       "pixels: lossless (VP8L), with alpha\n"
       "transparency: 1 of 2 pixels is not opaque\n"
       "passed over: 4 bytes after the RIFF chunk\n"
       "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
       "qeltool convert: refuses it: 1 pixel is not opaque; pass --background RRGGBB to put it on a colour\n"},
      {{"explain", "lossy.webp"},
       0,
       "lossy.webp: " + lossy + " bytes\n" + "header: WebP, a RIFF chunk of " + lossy + " bytes, simple\n" +
           "size: 5 x 4 pixels\n"
           "pixels: lossy (VP8), no alpha\n"
           "transparency: every pixel is opaque\n"
           "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
           "qeltool convert: converts it, to the direct-colour form\n"},
      {{"explain", "anim.webp"},
       0,
       "anim.webp: " + anim + " bytes\n" + "header: WebP, a RIFF chunk of " + anim + " bytes, extended (VP8X)\n" +
           "size: a canvas of 9 x 7 pixels\n"
           "pixels: 3 lossless frames (VP8L), with alpha\n"
           "animation: 3 frames, looping forever; frame 0 is read (--frame N reads frame N, from 0)\n"
           "transparency: every pixel is opaque\n"
           "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
           "qeltool convert: converts it, to the direct-colour form\n"},
      {{"explain", "--frame", "1", "anim.webp"},
       1,
       "anim.webp: " + anim + " bytes\n" + "header: WebP, a RIFF chunk of " + anim + " bytes, extended (VP8X)\n" +
           "size: a canvas of 9 x 7 pixels\n"
           "pixels: 3 lossless frames (VP8L), with alpha\n"
           "animation: 3 frames, looping forever; frame 1 is read\n"
           "transparency: 42 of 63 pixels are not opaque\n"
           "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
           "qeltool convert --frame 1: refuses it: 42 pixels are not opaque; pass --background RRGGBB to put "
           "them on a colour\n"},
      {{"explain", "--frame", "5", "anim.webp"},
       1,
       "anim.webp: " + anim + " bytes\n" + "header: WebP, a RIFF chunk of " + anim + " bytes, extended (VP8X)\n" +
           "size: a canvas of 9 x 7 pixels\n"
           "pixels: 3 lossless frames (VP8L), with alpha\n"
           "animation: 3 frames, looping forever; frame 5 is read\n"
           "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
           "qeltool convert --frame 5: refuses it: has 3 frames; --frame takes 0 to 2\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.back());
    const RunResult r = qeltool(c.args);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.out, withoutSizes(r.out));
    EXPECT_EQ("", r.err);
  }
}

// The last line of a drawing, its caption, and the lines before it.
std::string captionOf(const std::string &drawing) {
  return drawing.substr(drawing.rfind('\n', drawing.size() - 2) + 1);
}
std::string linesOf(const std::string &drawing) { return drawing.substr(0, drawing.rfind('\n', drawing.size() - 2)); }

// show draws a WebP as it draws the BMP of the same pixels, at its size
// and scaled down, and says where what is not opaque goes.
TEST_F(Webp, ShowDrawsThePixels) {
  writeFile(path("pic.webp"), still(picture(6, 4, false), Kind::Lossless, false));
  writeFile(path("tall.webp"), still(picture(5, 12, false), Kind::Lossy, false));
  for (const char *name : {"pic", "tall"}) {
    SCOPED_TRACE(name);
    const std::string webp = std::string(name) + ".webp", qel = std::string(name) + ".qel";
    const std::string bmp = std::string(name) + ".bmp";
    ASSERT_EQ(0, qeltool({"convert", webp, qel}).status);
    ASSERT_EQ(0, qeltool({"unpack", qel, bmp}).status);
    for (const std::vector<std::string> &options : {std::vector<std::string>{}, {"--rows", "2"}}) {
      std::vector<std::string> args = {"show", "--colour"};
      args.insert(args.end(), options.begin(), options.end());
      std::vector<std::string> fromText = args;
      args.push_back(webp);
      fromText.push_back(bmp);
      const RunResult drawn = qeltool(args), reference = qeltool(fromText);
      EXPECT_EQ(0, drawn.status) << drawn.err;
      EXPECT_FALSE(drawn.out.empty());
      EXPECT_EQ(linesOf(reference.out), linesOf(drawn.out));
    }
  }
  EXPECT_EQ("pic.webp: 6 x 4 pixels, direct colour, 24 bits\n", captionOf(qeltool({"show", "pic.webp"}).out));
  writeFile(path("half.webp"), still(Pixels{2, 1, std::string("\xff\x00\x00\xff\x00\x00\xff\x80", 8)},
                                     Kind::Lossless, true));
  EXPECT_EQ("half.webp: 2 x 1 pixels, direct colour, 24 bits, what is not opaque on a checkerboard\n",
            captionOf(qeltool({"show", "half.webp"}).out));
}

// Damaged and cut files, each refused with its reason, from memory and
// from a file alike.
TEST_F(Webp, DamagedAndCutFilesAreRefusedWithTheirReasons) {
  const std::string good = still(picture(23, 17, true), Kind::Lossless, true);
  const std::string lossy = still(picture(23, 17, false), Kind::Lossy, false);
  const std::string anim = animation({picture(9, 7, false, 0), picture(9, 7, false, 1)}, 0);
  // `file` with its RIFF size made its length.
  auto sized = [](std::string file) {
    const uint32_t riff = static_cast<uint32_t>(file.size() - 8);
    for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<char>(riff >> (8 * i));
    return file;
  };
  // `file` with its first chunk's size made what is left.
  auto chunked = [](std::string file) {
    const uint32_t chunk = static_cast<uint32_t>(file.size() - 20);
    for (int i = 0; i < 4; ++i) file[16 + i] = static_cast<char>(chunk >> (8 * i));
    return file;
  };
  auto with = [](std::string file, size_t at, char byte) {
    file[at] = byte;
    return file;
  };
  // The last ANMF chunk's frame data, garbled.
  std::string badFrame = anim;
  const size_t last = badFrame.rfind("VP8L");
  for (size_t i = last + 13; i < badFrame.size(); ++i) badFrame[i] = static_cast<char>(0xA5);
  const struct {
    const char *what;
    std::string file;
    uint32_t frame;
    std::string reason;
  } cases[] = {
      {"cut inside the image data", good.substr(0, 30), 0,
       "the file is cut short: its RIFF header gives " + std::to_string(good.size()) + " bytes, and it holds 30"},
      {"cut inside the RIFF header", good.substr(0, 11), 0, "the file is cut short: it ends inside its RIFF header"},
      {"cut, its RIFF size cut too", sized(good.substr(0, good.size() - 8)), 0,
       "the file is cut short: its VP8L chunk gives " + std::to_string(chunkAt(good, 12)) +
           " bytes, and the file holds " + std::to_string(good.size() - 28) + " of them"},
      {"lossy, cut, its RIFF size cut too", sized(lossy.substr(0, lossy.size() - 20)), 0,
       "the file is cut short: its VP8 chunk gives " + std::to_string(chunkAt(lossy, 12)) +
           " bytes, and the file holds " + std::to_string(lossy.size() - 40) + " of them"},
      {"an animation cut, its RIFF size cut too", sized(anim.substr(0, anim.size() - 5)), 0,
       "the file is cut short: its ANMF chunk gives " + std::to_string(chunkAt(anim, anim.rfind("ANMF"))) +
           " bytes, and the file holds " + std::to_string(anim.size() - anim.rfind("ANMF") - 13) + " of them"},
      {"the header of the image cut", sized(chunked(good.substr(0, 22))), 0,
       "the file is cut short: it ends inside the header of its image"},
      {"no WEBP after RIFF", with(good, 11, 'Q'), 0, "not a WebP file: it does not begin with a RIFF header of WEBP"},
      {"a RIFF size too small for WEBP", with(with(good, 5, 0), 4, 3), 0,
       "not a WebP file: it does not begin with a RIFF header of WEBP"},
      {"no VP8L signature", with(good, 20, '\x00'), 0, "its header is damaged: libwebp finds no WebP image in it"},
      {"a chunk that is no image", with(good, 15, 'Q'), 0,
       "its header is damaged: libwebp finds no WebP image in it"},
      {"garbled image data", sized(good.substr(0, 26) + std::string(good.size() - 26, '\xff')), 0,
       "its image data is damaged: libwebp cannot decode it"},
      {"a garbled frame", badFrame, 1, "frame 1 of its 2 is damaged: libwebp cannot decode it"},
      {"the frame before it garbled", badFrame, 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const Reading r = readBoth(c.file, c.frame);
    EXPECT_EQ(c.reason.empty() ? Result::Kind::Done : Result::Kind::Refused, r.result.kind);
    EXPECT_EQ(c.reason.empty() ? "" : c.reason, r.result.ok() ? "" : r.reason());
    if (!r.result.ok()) {
      EXPECT_FALSE(r.caught.ended);
    }
  }
  // As the command says it, naming the file.
  writeFile(path("cut.webp"), good.substr(0, 30));
  const RunResult r = qeltool({"convert", "cut.webp", "cut.qel"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: cut.webp: the file is cut short: its RIFF header gives " + std::to_string(good.size()) +
                " bytes, and it holds 30\n",
            r.err);
  EXPECT_EQ((std::vector<std::string>{"cut.webp"}), files());
}

// A lossless header of `w` x `h` pixels, and bytes of nothing after it.
std::string losslessHeader(uint32_t w, uint32_t h, size_t after = 16) {
  const uint32_t bits = (w - 1) | (h - 1) << 14;
  std::string file = "RIFF" + std::string(4, '\0') + "WEBPVP8L" + std::string(4, '\0') + '\x2f';
  for (int i = 0; i < 4; ++i) file += static_cast<char>(bits >> (8 * i));
  file += std::string(after, '\0');
  const uint32_t chunk = static_cast<uint32_t>(file.size() - 20);
  const uint32_t riff = static_cast<uint32_t>(file.size() - 8);
  for (int i = 0; i < 4; ++i) {
    file[4 + i] = static_cast<char>(riff >> (8 * i));
    file[16 + i] = static_cast<char>(chunk >> (8 * i));
  }
  return file;
}

// `anim` with its canvas (VP8X) made `w` x `h`: its frames stay within it.
std::string onCanvas(std::string anim, uint32_t w, uint32_t h) {
  for (int i = 0; i < 3; ++i) {
    anim[24 + i] = static_cast<char>((w - 1) >> (8 * i));
    anim[27 + i] = static_cast<char>((h - 1) >> (8 * i));
  }
  return anim;
}

// The pixel limit, at it and one past, of a still image and of an
// animation's canvas, as convert says it.
TEST_F(Webp, ThePixelLimitHoldsAtItAndOnePast) {
  writeFile(path("still.webp"), still(picture(6, 5, false), Kind::Lossless, false));
  writeFile(path("anim.webp"), animation({picture(6, 5, false, 0), picture(6, 5, false, 1)}, 0));
  for (const char *file : {"still.webp", "anim.webp"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(0, qeltool({"convert", "--max-pixels", "30", file, "out.qel"}).status);
    const RunResult r = qeltool({"convert", "--max-pixels", "29", file, "out.qel"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("qeltool: " + std::string(file) +
                  ": 6 x 5 pixels are 30, more than the limit of 29; pass --max-pixels N to raise it\n",
              r.err);
  }
  // The canvas and not a frame: a canvas of 7 x 5 for frames of 6 x 5.
  const std::string wider = onCanvas(animation({picture(6, 5, false, 0), picture(6, 5, false, 1)}, 0), 7, 5);
  EXPECT_EQ(Result::Kind::Done, readBoth(wider, 1, 35).result.kind);
  EXPECT_EQ("7 x 5 pixels are 35, more than the limit of 34", readBoth(wider, 1, 34).reason());
}

// An animation decodes on two canvases of 4 bytes a pixel: fewer than
// 2^31 bytes of them are taken, at that and one pixel past.
TEST_F(Webp, AnAnimationsCanvasesTakeFewerThan2To31Bytes) {
  const std::string anim = animation({picture(2, 2, false, 0), picture(2, 2, false, 1)}, 0);
  // 16384 x 16383 x 8 is 2^31 - 2^17; 16384 x 16384 x 8 is 2^31.
  WebpHeader header;
  ASSERT_TRUE(webpHeaderOf(bytesOf(anim), anim.size(), &header));
  const std::string at = onCanvas(anim, 16384, 16384);
  const Reading past = readBoth(at, 0, uint64_t{1} << 40);
  EXPECT_EQ("16384 x 16384 pixels take 2147483648 bytes; fewer than 2^31 are read", past.reason());
  EXPECT_EQ(Result::Code::None, past.result.code);
  // One row fewer is taken: the screen of a pipe lets it through.
  EXPECT_TRUE(screenWebp(bytesOf(at), at.size(), WebpReadOptions()).code == Result::Code::TooManyPixels);
  WebpReadOptions raised;
  raised.maxPixels = uint64_t{1} << 40;
  EXPECT_TRUE(screenWebp(bytesOf(onCanvas(anim, 16384, 16383)), anim.size(), raised).ok());
  EXPECT_FALSE(screenWebp(bytesOf(at), at.size(), raised).ok());
}

class WebpMemory : public MemoryLimited {};

// A header that claims more pixels than the default limit is refused from
// it, at little cost, from a file and through a pipe; so is a RIFF size
// past the largest file read.
TEST_F(WebpMemory, AHeaderThatClaimsTooMuchCostsLittle) {
  expectRefusedAtLittleCost("big.webp", losslessHeader(16383, 16383),
                            "16383 x 16383 pixels are 268402689, more than the limit of 178956970; pass "
                            "--max-pixels N to raise it\n");
  const std::string anim = animation({picture(2, 2, false, 0), picture(2, 2, false, 1)}, 0);
  expectRefusedAtLittleCost("canvas.webp", onCanvas(anim, 16383, 16383),
                            "16383 x 16383 pixels are 268402689, more than the limit of 178956970; pass "
                            "--max-pixels N to raise it\n");
}

// An animation's frame takes its two canvases and little more: one of
// 2048 x 2048 (16 MiB of pixels) converts within 64 MiB more than its
// pixels, and where its canvases cannot be had, that is said.
TEST_F(WebpMemory, AnAnimationTakesItsCanvasesAndLittleMore) {
  Pixels red{2048, 2048, ""}, green{2048, 2048, ""};
  for (int i = 0; i < 2048 * 2048; ++i) {
    red.rgba += std::string("\xc8\x0a\x1e\xff", 4);
    green.rgba += std::string("\x14\x64\x1e\xff", 4);
  }
  writeFile(path("big.webp"), animation({red, green}, 0));
  RunResult r = qeltool({"convert", "--frame", "1", "big.webp", "big.qel", "big"}, 16 + 64);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(0u, readFile(path("big.qel")).find("//qel24\n#define big_height 2048\n#define big_width 2048\n"
                                               "unsigned char big[] = {\n20,100,30,20,100,30,"));
  r = qeltool({"convert", "--frame", "1", "big.webp", "small.qel", "big"}, 32);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: big.webp: out of memory (33554432 bytes)\n", r.err);
  EXPECT_FALSE(fs::exists(path("small.qel")));
}

// The largest file read, at it and one past: its RIFF header gives the
// size, and a file of that size is read whole.
TEST_F(Webp, TheLargestFileReadIsOneGiB) {
  std::string file = losslessHeader(4, 4);
  auto claiming = [&](uint64_t bytes) {
    std::string f = file;
    const auto riff = static_cast<uint32_t>(bytes - 8);
    for (int i = 0; i < 4; ++i) f[4 + i] = static_cast<char>(riff >> (8 * i));
    return f;
  };
  EXPECT_EQ("the file is cut short: its RIFF header gives 1073741824 bytes, and it holds 41",
            readBoth(claiming(uint64_t{1} << 30)).reason());
  EXPECT_EQ("its RIFF header gives 1073741826 bytes; WebP files of more than 1073741824 bytes are not read",
            readBoth(claiming((uint64_t{1} << 30) + 2)).reason());
}

// An endless pipe that starts as a WebP too large for the limit is
// refused from its first bytes; the rest is never read.
TEST_F(WebpMemory, AnEndlessPipeIsRefusedFromItsHeader) {
  if (!hasSignals()) GTEST_SKIP() << "the writer of the pipe ends by SIGPIPE";
  ASSERT_TRUE(makeFifo(path("endless")));
  const std::string head = losslessHeader(16383, 16383, 0);
  std::string octal;
  for (unsigned char c : head) octal += "\\" + std::to_string(c >> 6) + std::to_string((c >> 3) & 7) + std::to_string(c & 7);
  RunOptions options;
  options.cwd = dir_;
  Child writer("sh", {"-c", "(printf '" + octal + "'; exec yes) > endless"}, options, false);
  const RunResult r = qeltool({"convert", "endless", "out.qel", "x"}, 32);
  writer.wait();
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: endless: 16383 x 16383 pixels are 268402689, more than the limit of 178956970; pass "
            "--max-pixels N to raise it\n",
            r.err);
}

}  // namespace
