// The front's rules that every front shares: the parts of a path on each
// system, the table of options (spellings, the jobs that take each, the
// limits of each value), the status of a result, and the set job as a plan
// and as a run over bytes in memory.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/limits.h"
#include "common/paths.h"
#include "qel/manifest.h"
#include "front/options.h"
#include "front/set.h"
#include "helpers.h"
#include "system.h"

namespace {

// The path rule, on POSIX and on Windows: a drive's ':' and a backslash
// separate folders on Windows alone.
TEST(PathRule, FolderStemAndExtensionOnEachSystem) {
  struct Case {
    const char *path;
    PathStyle style;
    const char *file, *stem, *extension;
  };
  const Case cases[] = {
      {"icons/logo.png", PathStyle::Posix, "logo.png", "logo", ".png"},
      {"icons/logo.png", PathStyle::Windows, "logo.png", "logo", ".png"},
      {"a\\b.png", PathStyle::Posix, "a\\b.png", "a\\b", ".png"},
      {"a\\b.png", PathStyle::Windows, "b.png", "b", ".png"},
      {"C:logo.png", PathStyle::Posix, "C:logo.png", "C:logo", ".png"},
      {"C:logo.png", PathStyle::Windows, "logo.png", "logo", ".png"},
      {"C:\\icons\\x.y.bmp", PathStyle::Windows, "x.y.bmp", "x.y", ".bmp"},
      {"dir.d/file", PathStyle::Posix, "file", "file", ""},
      {"dir.d\\file", PathStyle::Windows, "file", "file", ""},
      {".icon", PathStyle::Posix, ".icon", ".icon", ""},
      {"a/.icon", PathStyle::Windows, ".icon", ".icon", ""},
      {"a.", PathStyle::Posix, "a.", "a", "."},
      {"dir/", PathStyle::Posix, "", "", ""},
      {"", PathStyle::Windows, "", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.style == PathStyle::Windows ? " on Windows" : " on POSIX"));
    EXPECT_EQ(c.file, pathFileName(c.path, c.style));
    EXPECT_EQ(c.stem, pathStem(c.path, c.style));
    EXPECT_EQ(c.extension, pathExtension(c.path, c.style));
  }
  EXPECT_EQ("out/", pathWithin("out", PathStyle::Posix));
  EXPECT_EQ("out/", pathWithin("out/", PathStyle::Posix));
  EXPECT_EQ("out\\/", pathWithin("out\\", PathStyle::Posix));
  EXPECT_EQ("out\\", pathWithin("out\\", PathStyle::Windows));
  EXPECT_EQ("C:", pathWithin("C:", PathStyle::Windows));
  EXPECT_EQ("C:/", pathWithin("C:", PathStyle::Posix));
  EXPECT_EQ("", pathWithin("", PathStyle::Posix));
  EXPECT_EQ("out/arrow.qel", pathFolded("OUT/Arrow.QEL"));
}

// What the table makes of each spelling, for the job given: the field it
// fills, or its refusal, a usage error with code BadOption.
TEST(OptionTable, SpellingsJobsAndLimits) {
  struct Case {
    const char *job;
    std::vector<std::string> args;
    const char *refusal;  // "" when taken
    std::string (*got)(const GivenOptions &);
    const char *want;
  };
  const auto prefix = [](const GivenOptions &g) { return g.prefix; };
  const auto dir = [](const GivenOptions &g) { return g.outputDir; };
  const auto jobs = [](const GivenOptions &g) { return std::to_string(g.jobs); };
  const auto rows = [](const GivenOptions &g) { return std::to_string(g.rows); };
  const auto colours = [](const GivenOptions &g) {
    return std::to_string(g.reading.reduction.colours.value_or(0));
  };
  const auto pixels = [](const GivenOptions &g) { return std::to_string(g.reading.maxPixels); };
  const auto checker = [](const GivenOptions &g) { return std::to_string(g.checkerSquare); };
  const auto background = [](const GivenOptions &g) {
    return g.reading.background.given ? colourText(g.reading.background.colour) : std::string("none");
  };
  const auto frame = [](const GivenOptions &g) { return std::to_string(g.reading.frame); };
  const auto size = [](const GivenOptions &g) {
    return std::to_string(g.reading.size.width) + "x" + std::to_string(g.reading.size.height);
  };
  const auto filter = [](const GivenOptions &g) { return std::to_string(static_cast<int>(g.reading.filter)); };
  const auto flags = [](const GivenOptions &g) {
    return std::string(g.constant ? "const " : "") + (g.colour ? "colour " : "") +
           (g.reading.reduction.dither ? "dither" : "");
  };
  const Case cases[] = {
      {"convert", {"--prefix", "ui_"}, "", prefix, "ui_"},
      {"convert", {"--prefix=ui_"}, "", prefix, "ui_"},
      {"convert", {"--prefix="}, "", prefix, ""},
      {"convert",
       {"--prefix", "a-"},
       "--prefix takes letters, digits and underscores, to begin icon names, not \"a-\"",
       prefix,
       ""},
      {"convert", {"--prefix"}, "--prefix takes the start of icon names", prefix, ""},
      {"convert", {"--prefixui_"}, "convert has no option --prefixui_", prefix, ""},
      {"convert", {"-o", "out"}, "", dir, "out"},
      {"convert", {"-oout"}, "", dir, "out"},
      {"convert", {"--output-dir=out"}, "", dir, "out"},
      {"convert", {"--output-dir", "-"}, "-o takes a folder, not \"-\"", dir, ""},
      {"convert", {"-j", "128"}, "", jobs, "128"},
      {"convert", {"-j129"}, "-j takes a count of threads, 1 to 128, not \"129\"", jobs, "0"},
      {"convert", {"--jobs=0"}, "-j takes a count of threads, 1 to 128, not \"0\"", jobs, "0"},
      {"show", {"--rows", "99999"}, "", rows, "99999"},
      {"show", {"--rows=100000"}, "--rows takes a number of lines, 1 to 99999, not \"100000\"", rows, "0"},
      {"explain", {"--colours", "999999"}, "", colours, "999999"},
      {"explain",
       {"--colors=1000000"},
       "--colours takes a number of colours from 2 to 256, not \"1000000\"",
       colours,
       "0"},
      {"show", {"--max-pixels", "4611686018427387904"}, "", pixels, "4611686018427387904"},
      {"show",
       {"--max-pixels", "4611686018427387905"},
       "--max-pixels takes a number of pixels, 1 to 2^62, not \"4611686018427387905\"",
       pixels,
       "178956970"},
      {"picture", {}, "", checker, "0"},
      {"convert", {"--background", "#336699"}, "", background, "336699"},
      {"convert",
       {"--background=red"},
       "--background takes a colour as RRGGBB or #RRGGBB, not \"red\"",
       background,
       "none"},
      {"convert", {"--const", "--dither"}, "", flags, "const dither"},
      {"show", {"--color"}, "", flags, "colour "},
      {"show", {"--const"}, "show has no option --const", flags, ""},
      {"explain", {"--colour"}, "explain has no option --colour", flags, ""},
      {"unpack", {"--background", "FFFFFF"}, "unpack has no option --background", background, "none"},
      {"explain", {"--max-pixels=9"}, "", pixels, "9"},
      {"convert", {"--const=1"}, "convert has no option --const=1", flags, ""},
      {"convert", {"-x"}, "convert has no option -x", flags, ""},
      {"convert", {"--", "--const"}, "", flags, ""},
      // A frame from 0, a box of one side or two, a filter by its name.
      {"convert", {"--frame", "0"}, "", frame, "0"},
      {"show", {"--frame=2147483647"}, "", frame, "2147483647"},
      {"explain",
       {"--frame", "2147483648"},
       "--frame takes a frame number, 0 for the first, to 2147483647, not \"2147483648\"",
       frame,
       "0"},
      {"convert", {"--frame", "-1"}, "--frame takes a frame number, 0 for the first, to 2147483647, not \"-1\"",
       frame, "0"},
      {"convert", {"--frame"}, "--frame takes a frame number", frame, "0"},
      {"unpack", {"--frame", "1"}, "unpack has no option --frame", frame, "0"},
      {"convert", {"--size", "32"}, "", size, "32x32"},
      {"show", {"--size=65535x1"}, "", size, "65535x1"},
      {"explain", {"--size", "48x16"}, "", size, "48x16"},
      {"convert", {"--size", "65536"}, "--size takes WxH or N, each 1 to 65535, not \"65536\"", size, "0x0"},
      {"convert", {"--size", "0x16"}, "--size takes WxH or N, each 1 to 65535, not \"0x16\"", size, "0x0"},
      {"convert", {"--size", "16x"}, "--size takes WxH or N, each 1 to 65535, not \"16x\"", size, "0x0"},
      {"convert", {"--size", "16x16x16"}, "--size takes WxH or N, each 1 to 65535, not \"16x16x16\"", size,
       "0x0"},
      {"convert", {"--size", "16X16"}, "--size takes WxH or N, each 1 to 65535, not \"16X16\"", size, "0x0"},
      {"convert", {"--filter", "box"}, "", filter, "4"},
      {"convert", {"--filter=catmull-rom"}, "", filter, "1"},
      {"show", {"--filter", "Mitchell"},
       "--filter takes one of mitchell, catmull-rom, b-spline, triangle, box, not \"Mitchell\"", filter, "0"},
  };
  for (const Case &c : cases) {
    std::string said = c.job;
    for (const std::string &a : c.args) said += " " + a;
    SCOPED_TRACE(said);
    GivenOptions given;
    std::vector<std::string> args;
    bool help = false;
    const Result r = parseArguments(c.job, c.args, &given, &args, &help);
    EXPECT_EQ(c.refusal, r.describe());
    if (!r.ok()) {
      EXPECT_EQ(Result::Code::BadOption, r.code);
      EXPECT_EQ(2, statusOf(r));
      EXPECT_EQ(Result::About::Request, r.about);
    }
    EXPECT_EQ(c.want, c.got(given));
  }
  // The module's checkerboard is picture's alone, 1 to 65536.
  for (const auto &size :
       std::map<std::string, std::string>{{"65536", ""},
                                          {"65537", "checker takes a size of 1 to 65536 pixels"},
                                          {"0", "checker takes a size of 1 to 65536 pixels"}}) {
    for (const OptionSpec &o : optionTable()) {
      if (o.key == nullptr || std::string(o.key) != "checker") continue;
      EXPECT_EQ(kPictureJob, o.jobs);
      GivenOptions given;
      EXPECT_EQ(size.second, o.take(size.first, &given).describe()) << size.first;
    }
  }
}

// Each front's fix after the library's words: the command's option, or
// with --fixes cmake the keyword of mkqel_add_icon, which has none for the
// limit of pixels.
TEST(OptionTable, FixesInTheTermsOfEachFront) {
  Result one = Result::refused("1 pixel is not opaque");
  one.code = Result::Code::NotOpaque;
  one.count = 1;
  Result many = Result::refused("13 pixels are not opaque");
  many.code = Result::Code::NotOpaque;
  many.count = 13;
  Result large = Result::refused("9 x 9 pixels are 81, more than the limit of 80");
  large.code = Result::Code::TooManyPixels;
  EXPECT_EQ("1 pixel is not opaque; pass --background RRGGBB to put it on a colour",
            describedFor(one, FixTerms::Command));
  EXPECT_EQ("13 pixels are not opaque; give BACKGROUND RRGGBB to put them on a colour",
            describedFor(many, FixTerms::CMake));
  EXPECT_EQ("1 pixel is not opaque; give BACKGROUND RRGGBB to put it on a colour",
            describedFor(one, FixTerms::CMake));
  EXPECT_EQ("9 x 9 pixels are 81, more than the limit of 80; pass --max-pixels N to raise it",
            describedFor(large, FixTerms::Command));
  EXPECT_EQ("9 x 9 pixels are 81, more than the limit of 80", describedFor(large, FixTerms::CMake));
  EXPECT_EQ("cut", describedFor(Result::refused("cut"), FixTerms::CMake));
  GivenOptions given;
  std::vector<std::string> args;
  bool help = false;
  EXPECT_TRUE(parseArguments("convert", {"--fixes", "cmake"}, &given, &args, &help).ok());
  EXPECT_EQ(FixTerms::CMake, given.fixes);
  EXPECT_EQ("--fixes takes command or cmake, not \"meson\"",
            parseArguments("convert", {"--fixes=meson"}, &given, &args, &help).describe());
}

TEST(OptionTable, StatusOfEachKindOfResult) {
  EXPECT_EQ(0, statusOf(Result::done()));
  EXPECT_EQ(1, statusOf(Result::refused("cut")));
  EXPECT_EQ(1, statusOf(Result::readFailed(5)));
  EXPECT_EQ(2, statusOf(Result::misused("is the input file", Result::About::Output)));
  EXPECT_EQ(2, statusOf(Result::refused("asked", Result::About::Request)));
}

// A set in memory, as the module runs one.
class BytesStore : public SetStore {
 public:
  explicit BytesStore(std::vector<std::string> inputs) : inputs_(std::move(inputs)) {}
  std::unique_ptr<ByteSource> source(size_t index, const SetFile &) override {
    const std::string &b = inputs_[index];
    return std::unique_ptr<ByteSource>(
        new ByteSource(reinterpret_cast<const unsigned char *>(b.data()), b.size()));
  }
  std::unique_ptr<Destination> destination(const std::string &) override {
    return std::unique_ptr<Destination>(new MemoryDestination);
  }
  Result makeFolder(const std::string &folder) override {
    folders.push_back(folder);
    return Result::done();
  }
  // Files on threads keep their bytes at once.
  void keep(const std::string &path, Destination &out, const Result &done) override {
    const std::lock_guard<std::mutex> hold(lock_);
    if (done.ok()) kept[path] = static_cast<MemoryDestination &>(out).bytes();
  }
  std::vector<std::string> folders;
  std::map<std::string, std::string> kept;

 private:
  std::vector<std::string> inputs_;
  std::mutex lock_;
};

std::vector<SetInput> inputsOf(const std::vector<std::string> &files) {
  std::vector<SetInput> inputs;
  for (const std::string &f : files) inputs.push_back(SetInput{f, ""});
  return inputs;
}

// The plan: each OUT and name, and each clash, the later file's, as data.
TEST(SetJob, APlanIsEveryOutAndNameAndEveryClash) {
  SetOptions options;
  options.folder = "out";
  const SetPlan plan =
      planSet(inputsOf({"a/Arrow.bmp", "b/arrow.png", "a-b.bmp", "a_b.gif", "int.bmp"}), options);
  ASSERT_EQ(5u, plan.files.size());
  EXPECT_EQ("out/Arrow.qel", plan.files[0].out);
  EXPECT_EQ("Arrow.qel", plan.files[0].file);
  EXPECT_EQ("icon_int", iconNameOf(plan.files[4].options));
  ASSERT_EQ(2u, plan.refused.size());
  EXPECT_EQ(2, plan.status);
  EXPECT_EQ(Result::Code::Clash, plan.refused[0].result.code);
  EXPECT_EQ(1u, plan.refused[0].index);
  EXPECT_EQ(0u, plan.refused[0].other);
  EXPECT_EQ(
      "would be written to out/arrow.qel, and a/Arrow.bmp to out/Arrow.qel: one file on a file system that "
      "ignores case, as some do; rename one of them",
      plan.refused[0].result.describe());
  EXPECT_EQ(3u, plan.refused[1].index);
  EXPECT_EQ(2u, plan.refused[1].other);
  EXPECT_EQ("gives the icon name a_b, as a-b.bmp does; rename one of them",
            plan.refused[1].result.describe());
  // A manifest's name is held to the rule in the plan; standard input
  // has no name to make OUT of.
  options.manifest = "int";
  const SetPlan named = planSet(inputsOf({"a.bmp"}), options);
  ASSERT_EQ(1u, named.refused.size());
  EXPECT_EQ("int", named.refused[0].in);
  EXPECT_EQ(2, named.status);
  // With a clash, the clash alone is told: the manifest's name waits.
  const SetPlan both = planSet(inputsOf({"a.bmp", "A.bmp"}), options);
  ASSERT_EQ(1u, both.refused.size());
  EXPECT_EQ(Result::Code::Clash, both.refused[0].result.code);
  const SetPlan piped = planSet(inputsOf({"a.bmp", "-"}), options);
  ASSERT_EQ(1u, piped.refused.size());
  EXPECT_EQ(Result::About::Request, piped.refused[0].result.about);
}

// The run: a result for each file, and the manifest only when every one
// converted.
TEST(SetJob, ARunGivesEachFileAndTheManifestWhenAllConvert) {
  const std::string arrow = asString(exampleBitmap("arrow.bmp"));
  const std::string colours = asString(exampleBitmap("colours.bmp"));
  SetOptions options;
  options.folder = "icons";
  options.manifest = "set";
  // Two threads, where this emulator starts any (none starts under
  // qemu-user here): one runs on the calling thread.
  options.jobs = startsThreads() ? 2 : 1;
  const std::vector<std::string> files{"arrow.bmp", "colours.bmp"};
  BytesStore all({arrow, colours});
  const SetOutcome done = runSet(planSet(inputsOf(files), options), options, all);
  EXPECT_EQ(0, done.status);
  ASSERT_EQ(2u, done.results.size());
  EXPECT_EQ((std::vector<std::string>{"icons"}), all.folders);
  EXPECT_EQ((std::vector<std::string>{"icons/arrow.qel", "icons/colours.qel", "icons/set.c", "icons/set.h"}),
            [&] {
              std::vector<std::string> paths;
              for (const auto &k : all.kept) paths.push_back(k.first);
              return paths;
            }());
  EXPECT_NE(std::string::npos, all.kept["icons/set.c"].find("#include \"colours.qel\""));

  BytesStore cut({arrow, colours.substr(0, 60)});
  const SetOutcome failed = runSet(planSet(inputsOf(files), options), options, cut);
  EXPECT_EQ(1, failed.status);
  ASSERT_EQ(2u, failed.results.size());
  EXPECT_TRUE(failed.results[0].result.ok());
  EXPECT_FALSE(failed.results[1].result.ok());
  EXPECT_EQ("icons/colours.qel", failed.results[1].out);
  EXPECT_EQ(1u, cut.kept.size());
  EXPECT_EQ(1u, cut.kept.count("icons/arrow.qel"));
}

// The rules of a set's plan over their whole class. Every byte as the
// second letter of a manifest's name: the name rule takes a letter, a
// digit or _, and the plan refuses the rest before anything is written;
// and the longest name it takes, and one longer.
TEST(SetJob, EveryByteOfAManifestNameAndItsLongest) {
  SetOptions options;
  options.folder = "o";
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    options.manifest = std::string("m") + c;
    const SetPlan plan = planSet(inputsOf({"a.bmp"}), options);
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    EXPECT_EQ(word ? 0 : 2, plan.status) << b;
    EXPECT_EQ(word ? 0u : 1u, plan.refused.size()) << b;
  }
  for (const size_t length : {kIconNameMost, kIconNameMost + 1}) {
    options.manifest = std::string(length, 'm');
    const SetPlan plan = planSet(inputsOf({"a.bmp"}), options);
    EXPECT_EQ(length <= kIconNameMost ? 0 : 2, plan.status) << length;
  }
}

// Every byte after ?? (and after ???) in an icon source's file name: an
// #include takes it unless it makes a trigraph (or is a quote, a
// backslash or a control byte, which no #include holds).
TEST(SetJob, EveryByteAfterTwoQuestionMarksInAnInclude) {
  for (int b = 0; b < 512; ++b) {
    const char c = static_cast<char>(b % 256);
    ManifestIcon icon;
    icon.name = "x";
    icon.file = std::string(b < 256 ? "x??" : "x???") + c + ".qel";
    icon.width = icon.height = 1;
    ManifestTexts texts;
    const Result r = manifestTexts("icons", {icon}, false, &texts);
    const bool trigraph = c != '\0' && std::string("=(/)'<!>-").find(c) != std::string::npos;
    const bool refused = trigraph || c == '"' || c == '\\' || b % 256 < 32;
    EXPECT_EQ(refused, !r.ok()) << b;
    if (refused) {
      EXPECT_EQ("the icon source " + icon.file + " cannot be named in an #include; rename its image", r.describe());
    }
  }
}

// Every byte and its capital, as the last letter before the extension of
// two INs: a letter's two cases are a case clash, told as one; any other
// byte is one path given twice. Two different letters never clash.
TEST(SetJob, EveryLetterCasePairAndEveryOtherByte) {
  SetOptions options;
  options.folder = "o";
  for (int b = 1; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (c == '/' || c == '\\') continue;
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    const std::string lower = std::string("x") + c + ".bmp", capital = std::string("x") + upper + ".bmp";
    const SetPlan plan = planSet(inputsOf({lower, capital}), options);
    ASSERT_EQ(1u, plan.refused.size()) << b;
    EXPECT_EQ(Result::Code::Clash, plan.refused[0].result.code) << b;
    EXPECT_EQ(c != upper ? "would be written to o/" + pathStem(capital) + ".qel, and " + lower + " to o/" +
                               pathStem(lower) + ".qel: one file on a file system that ignores case, as some do; " +
                               "rename one of them"
                         : std::string("is given twice; give each file once"),
              plan.refused[0].result.describe())
        << b;
  }
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char z = 'A'; z <= 'Z'; ++z) {
      const SetPlan plan = planSet(inputsOf({std::string("x") + a + ".bmp", std::string("x") + z + ".bmp"}), options);
      EXPECT_EQ(a - 'a' == z - 'A' ? 1u : 0u, plan.refused.size()) << a << z;
    }
  }
}

// Memory that cannot be had in a file's turn on a thread, wherever it is
// asked for (its source, its destination, as a shortage of so many bytes
// or none said), is that file's "out of memory", and every other file is
// converted: nothing ends the process.
class ShortStore : public BytesStore {
 public:
  using BytesStore::BytesStore;
  std::unique_ptr<ByteSource> source(size_t index, const SetFile &file) override {
    if (index % 5 == 1) throw std::bad_alloc();
    return BytesStore::source(index, file);
  }
  std::unique_ptr<Destination> destination(const std::string &path) override {
    if (path.rfind("o/f3", 0) == 0) throw MemoryShortage(123456789);
    return BytesStore::destination(path);
  }
};

TEST(SetJob, AShortageOnAThreadIsThatFilesAlone) {
  const std::string arrow = asString(exampleBitmap("arrow.bmp"));
  std::vector<std::string> files;
  for (int i = 0; i < 40; ++i) files.push_back("f" + std::to_string(i) + ".bmp");
  for (const unsigned jobs : {1u, 4u, 40u}) {
    SCOPED_TRACE(jobs);
    SetOptions options;
    options.folder = "o";
    options.jobs = startsThreads() ? jobs : 1;
    ShortStore store(std::vector<std::string>(files.size(), arrow));
    const SetOutcome done = runSet(planSet(inputsOf(files), options), options, store);
    EXPECT_EQ(1, done.status);
    ASSERT_EQ(files.size(), done.results.size());
    for (size_t i = 0; i < files.size(); ++i) {
      const Result &r = done.results[i].result;
      if (i % 5 == 1) {
        EXPECT_EQ("out of memory", r.describe()) << i;
      } else if (files[i].rfind("f3", 0) == 0) {
        EXPECT_EQ(Result::Kind::OutOfMemory, r.kind) << i;
        EXPECT_EQ(123456789u, r.bytes) << i;
      } else {
        EXPECT_TRUE(r.ok()) << i << ": " << r.describe();
        EXPECT_EQ(1u, store.kept.count("o/" + pathStem(files[i]) + ".qel")) << i;
      }
      EXPECT_EQ(files[i], done.results[i].in);
    }
  }
}

}  // namespace
