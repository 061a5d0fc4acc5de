// Icon sets: many files in one call (-o DIR, on threads), the manifest,
// const arrays, names held to the form of the icon, no image written over,
// and every kind of file told by the format table, as a user runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif
#include <sstream>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "helpers.h"
#include "kinds.h"
#include "memory_limit.h"
#include "gif/reader.h"
#include "front/formats.h"
#include "png/reader.h"
#include "qoi/reader.h"
#include "webp/reader.h"
#include "process.h"
#include "scratch.h"
#include "svg/reader.h"

namespace fs = std::filesystem;

namespace {

class Sets : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
    writeFile(path("colours.bmp"), asString(exampleBitmap("colours.bmp")));
  }
  RunResult qeltool(const std::vector<std::string> &args) const {
    RunOptions options;
    options.cwd = dir_;
    return runQeltool(args, options);
  }
  // What convert IN OUT NAME writes, the contract all else is held to.
  std::string convertedAs(const std::string &in, const std::string &name, bool constant = false) const {
    std::vector<std::string> args{"convert", in, "reference.qel", name};
    if (constant) args.insert(args.begin() + 1, "--const");
    EXPECT_EQ(0, qeltool(args).status);
    const std::string text = readFile(path("reference.qel"));
    fs::remove(path("reference.qel"));
    return text;
  }
  bool temporaryLeft() const {
    for (const auto &e : fs::recursive_directory_iterator(dir_)) {
      if (e.path().filename().string().find(".qeltool-") != std::string::npos) return true;
    }
    return false;
  }
};

std::string replaced(std::string text, const std::string &from, const std::string &to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Every IN into DIR/STEM.qel, named after it, with the text one convert of
// it writes; the folder is made; thread counts make no difference.
TEST_F(Sets, OutputFolderTakesEveryIn) {
  std::vector<std::string> ins;
  for (int i = 0; i < 24; ++i) {
    const std::string in = (i % 2 ? "icon-" : "48x48-") + std::to_string(i) + (i % 3 ? ".bmp" : ".BMP");
    writeFile(path(in), asString(exampleBitmap(i % 4 ? "arrow.bmp" : "colours.bmp")));
    ins.push_back(in);
  }
  for (const char *jobs : {"1", "3", "24"}) {
    SCOPED_TRACE(jobs);
    fs::remove_all(path("out"));
    std::vector<std::string> args{"convert", "-j", jobs, "-o", "out"};
    args.insert(args.end(), ins.begin(), ins.end());
    const RunResult r = qeltool(args);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ("", r.out);
    for (size_t i = 0; i < ins.size(); ++i) {
      const std::string stem = ins[i].substr(0, ins[i].size() - 4);
      const std::string name = (i % 2 ? "icon_" : "icon_48x48_") + std::to_string(i);
      EXPECT_EQ(convertedAs(ins[i], name), readFile(path("out/" + stem + ".qel"))) << ins[i];
    }
    EXPECT_EQ(ins.size(), static_cast<size_t>(std::distance(fs::directory_iterator(path("out")), {})));
  }
  // With no -j, the machine's count; a folder given with its separator.
  const RunResult r =
      qeltool({"convert", "--output-dir=out/", "--prefix", "ui_", "arrow.bmp", "colours.bmp"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(convertedAs("arrow.bmp", "ui_arrow"), readFile(path("out/arrow.qel")));
  EXPECT_EQ(convertedAs("colours.bmp", "ui_colours"), readFile(path("out/colours.qel")));
}

// Two INs that would meet in one OUT (in any case) or one name: nothing
// is written, not even the folder, and each clash is named.
TEST_F(Sets, ClashesAreRefusedBeforeAnythingIsWritten) {
  for (const char *name : {"a-b.bmp", "a_b.bmp", "Arrow.bmp", "arrow.png"}) {
    writeFile(path(name), asString(exampleBitmap("arrow.bmp")));
  }
  const RunResult r =
      qeltool({"convert", "-o", "out", "arrow.bmp", "a-b.bmp", "Arrow.bmp", "a_b.bmp", "arrow.png"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(
      "qeltool: Arrow.bmp: would be written to out/Arrow.qel, and arrow.bmp to out/arrow.qel: one file on a "
      "file system that ignores case, as some do; rename one of them\n"
      "qeltool: a_b.bmp: gives the icon name a_b, as a-b.bmp does; rename one of them\n"
      "qeltool: arrow.png: would be written to out/arrow.qel, as arrow.bmp would; rename one of them\n",
      r.err);
  EXPECT_FALSE(fs::exists(path("out")));
}

#if !defined(_WIN32)
// Every file of a set, icon sources and manifest, is made with the mode
// one convert gives a new file under the same umask (0666 less the mask),
// however many threads make them at once: no bit, for any of the owner,
// the group or others, is given that the mask takes away, nor taken.
TEST_F(Sets, EveryFileTakesTheModeOneConvertGives) {
  std::vector<std::string> args{"convert", "-j", startsThreads() ? "16" : "1", "-o", "out", "--manifest", "icons"};
  for (int i = 0; i < 120; ++i) {
    const std::string in = "m" + std::to_string(i) + ".bmp";
    writeFile(path(in), asString(exampleBitmap(i % 2 ? "arrow.bmp" : "colours.bmp")));
    args.push_back(in);
  }
  const auto modeOf = [](const std::string &file) { return fs::status(file).permissions() & fs::perms::all; };
  std::vector<mode_t> masks{022, 077, 002, 0, 0777};
  for (int bit = 0; bit < 9; ++bit) masks.push_back(static_cast<mode_t>(1u << bit));
  for (const mode_t mask : masks) {
    SCOPED_TRACE(mask);
    const mode_t before = umask(mask);
    fs::remove(path("one.qel"));
    const RunResult one = qeltool({"convert", "arrow.bmp", "one.qel"});
    const fs::perms single = modeOf(path("one.qel"));
    std::vector<std::string> wrong;
    // A wrapper (valgrind) runs one thread at a time, and slowly: one run.
    const int runs = underWrapper() ? 1 : 4;
    for (int run = 0; run < runs; ++run) {
      fs::remove_all(path("out"));
      const RunResult r = qeltool(args);
      EXPECT_EQ(0, r.status) << r.err;
      for (const auto &e : fs::directory_iterator(path("out"))) {
        if (modeOf(e.path().string()) != single) wrong.push_back(e.path().filename().string());
      }
    }
    umask(before);
    EXPECT_EQ(0, one.status) << one.err;
    EXPECT_EQ(static_cast<fs::perms>(0666 & ~mask), single);
    EXPECT_EQ(std::vector<std::string>{}, wrong);
  }
}
#endif

// What a folder holds, every file's bytes and every link's target, to
// tell that a run wrote nothing.
std::map<std::string, std::string> heldIn(const std::string &dir) {
  std::map<std::string, std::string> held;
  for (const auto &e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    if (fs::is_symlink(e.symlink_status())) {
      held[name] = "-> " + fs::read_symlink(e.path()).string();
    } else if (fs::is_regular_file(e.symlink_status())) {
      held[name] = readFile(e.path().string());
    } else {
      held[name] = "folder";
    }
  }
  return held;
}

// Every clash, and every set that cannot be, is found before anything is
// written, each message naming both files: two INs that are one path, two
// OUTs that are one file through a link in DIR (an OUT's or the
// manifest's), identifiers an icon would declare as another icon or the
// manifest does, in whichever form it turns out to have, a case clash
// (which says why), an empty manifest name, a trigraph in an #include,
// and -o naming a link to nothing.
TEST_F(Sets, EverySetThatCannotBeIsFoundBeforeAnythingIsWritten) {
  if (!hasLinksAndFifos()) GTEST_SKIP() << "no symbolic links here";
  const std::string arrow = asString(exampleBitmap("arrow.bmp"));
  const std::string direct = asString(exampleBitmap("colours.bmp"));
  struct Case {
    const char *name;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes ("-> X": a link to X)
    std::vector<std::string> args;
    int status;
    const char *err;
  } cases[] = {
      {"given twice", {{"a.bmp", arrow}}, {"-o", "out", "a.bmp", "b.bmp", "a.bmp"}, 2,
       "qeltool: a.bmp: is given twice; give each file once\n"},
      {"a link to another OUT",
       {{"a.bmp", arrow}, {"out/a.qel", "-> b.qel"}},
       {"-o", "out", "--manifest", "icons", "a.bmp", "b.bmp"},
       2,
       "qeltool: b.bmp: would be written to out/b.qel, as a.bmp would through the link out/a.qel to out/b.qel; "
       "rename one of them\n"},
      {"a link that the later file is",
       {{"a.bmp", arrow}, {"out/b.qel", "-> a.qel"}},
       {"-o", "out", "a.bmp", "b.bmp"},
       2,
       "qeltool: b.bmp: would be written through the link out/b.qel to out/a.qel, as a.bmp would to out/a.qel; "
       "rename one of them\n"},
      {"a link to the manifest",
       {{"a.bmp", arrow}, {"out/a.qel", "-> icons.h"}},
       {"-o", "out", "--manifest", "icons", "a.bmp", "b.bmp"},
       2,
       "qeltool: a.bmp: would be written through the link out/a.qel to out/icons.h, as the manifest's out/icons.h "
       "would be; rename it, or name the manifest otherwise\n"},
      {"the manifest a link to an OUT",
       {{"a.bmp", arrow}, {"out/icons.c", "-> b.qel"}},
       {"-o", "out", "--manifest", "icons", "a.bmp", "b.bmp"},
       2,
       "qeltool: b.bmp: would be written to out/b.qel, as the manifest's out/icons.c (a link to out/b.qel) would "
       "be; rename it, or name the manifest otherwise\n"},
      {"a direct array an icon's #define",
       {{"x.bmp", arrow}, {"x_height.bmp", direct}},
       {"-o", "out", "--manifest", "icons", "x.bmp", "x_height.bmp"},
       2,
       "qeltool: x_height.bmp: declares x_height in direct colour, as x.bmp does; rename one of them\n"},
      {"a direct array an indexed one",
       {{"x.bmp", arrow}, {"x_bits.bmp", direct}},
       {"-o", "out", "--manifest", "icons", "x.bmp", "x_bits.bmp"},
       2,
       "qeltool: x_bits.bmp: declares x_bits in direct colour, as x.bmp does in the indexed form; rename one of "
       "them\n"},
      {"a direct array the manifest's table",
       {{"b.bmp", direct}},
       {"-o", "out", "--manifest", "b", "b.bmp"},
       2,
       "qeltool: b.bmp: declares b in direct colour, as the manifest out/b.h does; rename it, or name the "
       "manifest otherwise\n"},
      {"an icon's #define the manifest's table",
       {},
       {"-o", "out", "--manifest", "a_height", "b.bmp", "a.bmp"},
       2,
       "qeltool: a.bmp: declares a_height, as the manifest out/a_height.h does; rename it, or name the manifest "
       "otherwise\n"},
      {"in one case",
       {{"Logo.bmp", arrow}, {"in/logo.bmp", arrow}},
       {"-o", "out", "Logo.bmp", "in/logo.bmp"},
       2,
       "qeltool: in/logo.bmp: would be written to out/logo.qel, and Logo.bmp to out/Logo.qel: one file on a "
       "file system that ignores case, as some do; rename one of them\n"},
      {"an empty manifest name", {}, {"-o", "out", "--manifest", "", "a.bmp"}, 2,
       "qeltool: --manifest takes a name, not \"\"\nTry 'qeltool --help'.\n"},
      {"a trigraph", {{"x?\?=.bmp", arrow}}, {"-o", "out", "--manifest", "icons", "a.bmp", "x?\?=.bmp"}, 2,
       "qeltool: the icon source x?\?=.qel cannot be named in an #include; rename its image\n"
       "Try 'qeltool --help'.\n"},
      {"-o a link to nothing", {{"out", "-> nowhere"}}, {"-o", "out", "a.bmp"}, 1,
       "qeltool: out: is a link to nowhere, which does not exist; make that folder, or name another\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path("out"));
    fs::remove_all(path("in"));
    writeFile(path("a.bmp"), arrow);
    writeFile(path("b.bmp"), arrow);
    for (const auto &f : c.files) {
      fs::create_directories(fs::path(path(f.first)).parent_path());
      if (f.second.rfind("-> ", 0) == 0) {
        fs::create_symlink(f.second.substr(3), path(f.first));
      } else {
        writeFile(path(f.first), f.second);
      }
    }
    const std::map<std::string, std::string> before = heldIn(dir_);
    std::vector<std::string> args{"convert", "-j", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = qeltool(args);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ(before, heldIn(dir_));
    for (const auto &f : c.files) fs::remove(path(f.first));
  }
  // Where the colour options make every icon indexed, an icon's array is
  // never its name alone: x and x_height, x and x_bits do not clash.
  fs::remove_all(path("out"));
  writeFile(path("x.bmp"), arrow);
  writeFile(path("x_height.bmp"), direct);
  writeFile(path("x_bits.bmp"), direct);
  const RunResult r =
      qeltool({"convert", "-o", "out", "--colours", "4", "--manifest", "icons", "x.bmp", "x_height.bmp", "x_bits.bmp"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(fs::exists(path("out/icons.c")));
}

// The manifest's two files are written together or not at all: one that
// cannot be written (read-only, or its text too large for the file-size
// limit) leaves the other as it was, and, when it is found before any
// icon is converted, every icon source as it was too.
TEST_F(Sets, TheManifestIsWrittenWholeOrNotAtAll) {
  writeFile(path("b.bmp"), asString(exampleBitmap("arrow.bmp")));
  ASSERT_EQ(0, qeltool({"convert", "-o", "out", "--manifest", "icons", "arrow.bmp", "b.bmp"}).status);
  const std::map<std::string, std::string> two = heldIn(path("out"));
  for (const char *readOnly : {"out/icons.h", "out/icons.c"}) {
    SCOPED_TRACE(readOnly);
    fs::permissions(path(readOnly), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const RunResult r = qeltool({"convert", "-o", "out", "--manifest", "icons", "arrow.bmp", "b.bmp", "colours.bmp"});
    fs::permissions(path(readOnly), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("qeltool: " + std::string(readOnly) + ": is read-only\n", r.err);
    EXPECT_EQ(two, heldIn(path("out")));
    fs::permissions(path(readOnly), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::others_read);
  }
  if (!canLimitFileSize() || !hasSignals()) return;
  // Long names make the source larger than the header: under a limit
  // between the two, the header is written, the source is not, and the
  // header is put back as it was, or taken away where there was none.
  std::vector<std::string> args{"convert", "-o", "big", "--manifest", "icons"};
  for (int i = 0; i < 60; ++i) {
    const std::string in = std::string(200, 'n') + std::to_string(i) + ".bmp";
    writeFile(path(in), asString(exampleBitmap("arrow.bmp")));
    args.push_back(in);
  }
  ASSERT_EQ(0, qeltool(args).status);
  const uintmax_t header = fs::file_size(path("big/icons.h")), source = fs::file_size(path("big/icons.c"));
  ASSERT_LT(header + 1024, source);
  for (const bool old : {true, false}) {
    SCOPED_TRACE(old);
    if (old) {
      writeFile(path("big/icons.h"), "an older header");
    } else {
      fs::remove(path("big/icons.h"));
    }
    fs::remove(path("big/icons.c"));
    const std::map<std::string, std::string> before = heldIn(path("big"));
    RunOptions options;
    options.cwd = dir_;
    options.fileKiB = (header + 1023) / 1024 + (source - header) / 2048;
    options.fileSizeSignalIgnored = true;
    const RunResult r = runQeltool(args, options);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("qeltool: big/icons.c: cannot write: File too large\n", r.err);
    EXPECT_EQ(before, heldIn(path("big")));
  }
}

// One IN that fails is named with its reason, in the order given; the
// others convert, and the status is 1. A failed OUT is as it was.
TEST_F(Sets, AFailureIsNamedAndTheRestConvert) {
  Bytes cut = exampleBitmap("arrow.bmp");
  cut.resize(cut.size() - 4);
  writeFile(path("cut.bmp"), asString(cut));
  fs::create_directory(path("out"));
  writeFile(path("out/cut.qel"), "an older text");
  const RunResult r =
      qeltool({"convert", "-o", "out", "-j", "2", "missing.bmp", "arrow.bmp", "cut.bmp", "colours.bmp"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(
      "qeltool: missing.bmp: cannot open: No such file or directory\n"
      "qeltool: cut.bmp: the file is 4 bytes short of the end of its pixel data\n"
      "qeltool: out: 2 of 4 icons not converted\n",
      r.err);
  EXPECT_EQ(convertedAs("arrow.bmp", "arrow"), readFile(path("out/arrow.qel")));
  EXPECT_EQ(convertedAs("colours.bmp", "colours"), readFile(path("out/colours.qel")));
  EXPECT_EQ("an older text", readFile(path("out/cut.qel")));
  EXPECT_FALSE(fs::exists(path("out/missing.qel")));
  EXPECT_FALSE(temporaryLeft());
}

const char *const kManifestHeader =
    "/* icons.h: the icons of icons.c, for C and C++. Compile icons.c once; include this\n"
    "   file wherever an icon is used. Written by qeltool convert --manifest. */\n"
    "#ifndef icons_h\n#define icons_h\n\n#include <stddef.h>\n\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n"
    "#define arrow_height 2\n#define arrow_width 11\nextern unsigned char arrow_bits[];\n"
    "#define colours_height 2\n#define colours_width 2\nextern unsigned char colours[];\n\n"
    "/* Every icon in the order given: its name, the file name of the image it was\n"
    "   made from, its width, height, form and array, and the array's size in bytes\n"
    "   (what the program carries). An indexed array holds the highest palette index,\n"
    "   the palette (red, green, blue) and an index for each pixel; a direct-colour\n"
    "   one red, green and blue for each pixel; both end with a 0. */\n"
    "/* key: the colour (0xRRGGBB) of the icon's transparent pixels, which a\n"
    "   program skips, or -1 for none; key_index: its palette index, -1 for none\n"
    "   or in the direct form. */\n"
    "struct icons_icon {\n  const char *name;\n  const char *source;\n  int width;\n  int height;\n"
    "  int form;\n  const unsigned char *data;\n  size_t bytes;\n"
    "  long key;\n  int key_index;\n};\n"
    "enum { icons_indexed = 0, icons_direct = 1, icons_count = 2 };\n"
    "extern const struct icons_icon icons[icons_count];\n\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n";
const char *const kManifestSource =
    "/* icons.c: every icon of icons.h, once. Written by qeltool convert --manifest. */\n"
    "#include \"icons.h\"\n\n#include \"arrow.qel\"\n#include \"colours.qel\"\n\n"
    "const struct icons_icon icons[icons_count] = {\n"
    "    {\"arrow\", \"arrow.bmp\", arrow_width, arrow_height, icons_indexed, arrow_bits, 30, -1, -1},\n"
    "    {\"colours\", \"colours.bmp\", colours_width, colours_height, icons_direct, colours, 13, -1, -1},\n};\n";

// The manifest declares every icon in the order given, and --const makes
// the arrays const and nothing else.
TEST_F(Sets, ManifestDeclaresEveryIcon) {
  for (const bool constant : {false, true}) {
    std::vector<std::string> args{"convert", "-o", "out", "--manifest", "icons", "arrow.bmp", "colours.bmp"};
    if (constant) args.push_back("--const");
    const RunResult r = qeltool(args);
    EXPECT_EQ(0, r.status) << r.err;
    const std::string header = constant
                                   ? replaced(kManifestHeader, "extern unsigned", "extern const unsigned")
                                   : std::string(kManifestHeader);
    EXPECT_EQ(nativeText(header), readFile(path("out/icons.h")));
    EXPECT_EQ(nativeText(kManifestSource), readFile(path("out/icons.c")));
    EXPECT_EQ(convertedAs("arrow.bmp", "arrow", constant), readFile(path("out/arrow.qel")));
  }
  // A failed icon leaves the manifest as it was.
  writeFile(path("bad.bmp"), "not a bitmap");
  const RunResult r = qeltool({"convert", "-o", "out", "--manifest", "icons", "arrow.bmp", "bad.bmp"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(nativeText(kManifestSource), readFile(path("out/icons.c")));
}

// The manifest's name is held to the rule, and its identifiers to those
// the icons may declare in either form, before anything is written.
TEST_F(Sets, ManifestNamesThatCannotBe) {
  RunResult r = qeltool({"convert", "-o", "out", "--manifest", "time", "arrow.bmp"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(
      "qeltool: manifest name \"time\" would name the direct-colour array time, which the C standard "
      "library declares\nTry 'qeltool --help'.\n",
      r.err);
  EXPECT_FALSE(fs::exists(path("out")));
  writeFile(path("set_count.bmp"), asString(exampleBitmap("colours.bmp")));
  r = qeltool({"convert", "-o", "out", "--manifest", "set", "set_count.bmp"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(
      "qeltool: set_count.bmp: declares set_count in direct colour, as the manifest out/set.h does; rename it, "
      "or name the manifest otherwise\n",
      r.err);
  EXPECT_FALSE(fs::exists(path("out")));
}

// --const changes the type alone; unpack, explain and show read either.
TEST_F(Sets, ConstChangesTheTypeAlone) {
  for (const char *image : {"arrow.bmp", "colours.bmp"}) {
    SCOPED_TRACE(image);
    const std::string plain = convertedAs(image, "icon");
    const std::string constant = convertedAs(image, "icon", true);
    EXPECT_EQ(replaced(plain, "unsigned char", "const unsigned char"), constant);
    writeFile(path("const.qel"), constant);
    writeFile(path("plain.qel"), plain);
    ASSERT_EQ(0, qeltool({"unpack", "const.qel", "a.bmp"}).status);
    ASSERT_EQ(0, qeltool({"unpack", "plain.qel", "b.bmp"}).status);
    EXPECT_EQ(readFile(path("b.bmp")), readFile(path("a.bmp")));
    const std::string shown = qeltool({"show", "plain.qel"}).out;
    writeFile(path("plain.qel"), constant);
    EXPECT_EQ(shown, qeltool({"show", "plain.qel"}).out);
    const RunResult e = qeltool({"explain", "const.qel"});
    EXPECT_EQ(0, e.status);
    EXPECT_NE(std::string::npos, e.out.find(" and const unsigned char icon")) << e.out;
    EXPECT_NE(std::string::npos, e.out.find("gives this text again, byte for byte")) << e.out;
  }
  // const alone, without unsigned, is no icon source.
  writeFile(path("wrong.qel"), "#define x_height 1\n#define x_width 1\nconst char x[] = {1,2,3,0};\n");
  const RunResult r = qeltool({"unpack", "wrong.qel", "x.bmp"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: wrong.qel:3: expected \"unsigned\", found \"char\"\n", r.err);
}

// A direct-colour icon's array takes the name alone: main and the C
// library's names are refused there, and taken for an indexed icon.
TEST_F(Sets, ADirectColourArrayTakesNoLibraryName) {
  for (const char *name : {"main", "time", "NULL", "stdin", "errno", "I", "assert", "offsetof"}) {
    SCOPED_TRACE(name);
    fs::remove(path("out.qel"));
    RunResult r = qeltool({"convert", "colours.bmp", "out.qel", name});
    EXPECT_EQ(2, r.status);
    const std::string why = std::string(name) == "main" ? ", the program's main function"
                                                        : ", which the C standard library declares";
    EXPECT_EQ("qeltool: icon name \"" + std::string(name) + "\" would name the direct-colour array " + name +
                  why + "\nTry 'qeltool --help'.\n",
              r.err);
    EXPECT_FALSE(fs::exists(path("out.qel")));
    r = qeltool({"convert", "arrow.bmp", "out.qel", name});
    EXPECT_EQ(0, r.status) << r.err;
    // mkqel writes any name; unpack holds a text to the rule.
    ASSERT_EQ(0, runMkqel({path("colours.bmp"), path("mkqel.qel"), name}).status);
    r = qeltool({"unpack", "mkqel.qel", "back.bmp"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("qeltool: mkqel.qel:4: the icon name \"" + std::string(name) +
                  "\" would name the direct-colour array " + name + why + "\n",
              r.err);
  }
}

// No icon source is written over an image: OUT holds what it held.
TEST_F(Sets, NoImageIsWrittenOver) {
  const std::pair<const char *, std::string> images[] = {
      {"BMP", asString(exampleBitmap("arrow.bmp"))},
      {"PNG", readFile(MKQEL_EXAMPLES "/badge.png")},
      {"JPEG", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10)},
      {"GIF", "GIF89a\x01\0\x01\0"},
      {"SVG", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n"},
  };
  for (const auto &[kind, bytes] : images) {
    SCOPED_TRACE(kind);
    writeFile(path("b.img"), bytes);
    RunResult r = qeltool({"convert", "arrow.bmp", "b.img", "minus"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("qeltool: b.img: holds a " + std::string(kind) + " image; not writing an icon source over it\n",
              r.err);
    EXPECT_EQ(bytes, readFile(path("b.img")));
    fs::create_directory(path("out"));
    writeFile(path("out/arrow.qel"), bytes);
    r = qeltool({"convert", "-o", "out", "arrow.bmp", "colours.bmp"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("qeltool: out/arrow.qel: holds a " + std::string(kind) +
                  " image; not writing an icon source over it\nqeltool: out: 1 of 2 icons not converted\n",
              r.err);
    EXPECT_EQ(bytes, readFile(path("out/arrow.qel")));
    EXPECT_TRUE(fs::exists(path("out/colours.qel")));
    fs::remove_all(path("out"));
  }
  // A text, or an older icon source, is replaced.
  writeFile(path("b.img"), "BM is not enough\n");
  EXPECT_EQ(1, qeltool({"convert", "arrow.bmp", "b.img", "minus"}).status);
  writeFile(path("b.img"), "Bitmaps, notes\n");
  EXPECT_EQ(0, qeltool({"convert", "arrow.bmp", "b.img", "minus"}).status);
}

// unpack writes .bmp, .png (any case), a file of no extension or -.
TEST_F(Sets, UnpackTakesImageNamesOnly) {
  ASSERT_EQ(0, qeltool({"convert", "arrow.bmp", "arrow.qel", "arrow"}).status);
  for (const char *out : {"icon.jpg", "icon.qel", "icon.bmp.txt", "folder.png/icon.gif"}) {
    const RunResult r = qeltool({"unpack", "arrow.qel", out});
    EXPECT_EQ(2, r.status) << out;
    EXPECT_EQ("qeltool: " + std::string(out) +
                  ": unpack writes a BMP (OUT.bmp), a PNG (OUT.png, in any case) or - (standard output)\n",
              r.err);
    EXPECT_FALSE(fs::exists(path(out)));
  }
  for (const char *out : {"a.bmp", "b.BMP", "c", ".hidden", "-"}) {
    EXPECT_EQ(0, qeltool({"unpack", "arrow.qel", out}).status) << out;
  }
}

// Each kind of image that is told by name and read by none, for each
// subcommand; an image given to unpack, an icon source to convert.
TEST_F(Sets, EveryKindIsToldByName) {
  const struct {
    const char *kind, *file;
    std::string bytes;
    const char *toPng;
  } kinds[] = {
      {"TIFF", "a.tif", std::string("II*\0", 4),
       "of its first page with ImageMagick: convert 'IN.tif[0]' OUT.png"},
      {"TIFF", "b.tif", std::string("MM\0*", 4),
       "of its first page with ImageMagick: convert 'IN.tif[0]' OUT.png"},
      {"ICO", "a.ico", std::string("\0\0\1\0\1\0", 6),
       "of the image of the size you want with icoutils: icotool -x -w 48 IN.ico"},
  };
  // What each reads, as this build has its libraries.
  const std::string converts = "convert reads " + kindsRead(false) + " files";
  const std::string shows = "show reads " + kindsRead(true) + " files";
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.file);
    writeFile(path(k.file), k.bytes);
    const std::string is = "is a " + std::string(k.kind) + " image, which qeltool does not read; ";
    const std::string how = ": make a PNG of it, for example " + std::string(k.toPng);
    RunResult r = qeltool({"convert", k.file, "out.qel", "icon"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("qeltool: " + std::string(k.file) + ": " + is + converts + how + "\n",
              r.err);
    r = qeltool({"show", k.file});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("qeltool: " + std::string(k.file) + ": " + is + shows + how + "\n",
              r.err);
    r = qeltool({"explain", k.file});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(
        std::string(k.file) + ": " + std::to_string(k.bytes.size()) +
            " bytes\nmkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
            "qeltool convert: refuses it: it " +
            is + converts + how + "\n",
        r.out);
    r = qeltool({"unpack", k.file, "out.bmp"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("qeltool: " + std::string(k.file) + ": " + is + "unpack reads icon source files" + how + "\n",
              r.err);
  }
  EXPECT_FALSE(fs::exists(path("out.qel")));
  EXPECT_FALSE(fs::exists(path("out.bmp")));
  RunResult r = qeltool({"unpack", "arrow.bmp", "out.bmp"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(
      "qeltool: arrow.bmp: is a BMP image, not an icon source; unpack reads icon source files: qeltool "
      "convert makes one of it\n",
      r.err);
  ASSERT_EQ(0, qeltool({"convert", "arrow.bmp", "arrow.qel", "arrow"}).status);
  r = qeltool({"convert", "arrow.qel", "again.qel", "arrow"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: arrow.qel: is an icon source, not an image; " + converts +
                ": qeltool unpack makes the image of an icon source\n",
            r.err);
}

// explain tells an icon source's form, size, palette and values, and what
// convert of its unpacked image gives.
TEST_F(Sets, ExplainTellsAnIconSource) {
  ASSERT_EQ(0, qeltool({"convert", "arrow.bmp", "arrow.qel", "arrow"}).status);
  RunResult r = qeltool({"explain", "arrow.qel"});
  EXPECT_EQ(0, r.status);
  const std::string size = std::to_string(readFile(path("arrow.qel")).size());
  EXPECT_EQ(
      "arrow.qel: " + size +
          " bytes\n"
          "header: icon source, the indexed form: arrow_height, arrow_width and unsigned char arrow_bits[]\n"
          "size: 11 x 2 pixels\n"
          "palette: 2 entries (a first value of 1)\n"
          "values: 1, then 6 for the palette, 22 pixel indices and the closing 0; the largest index 1\n"
          "qeltool convert of its unpacked image: gives this text again, byte for byte\n",
      r.out);
  writeFile(
      path("edited.qel"),
      "//qel24\r\n#define c_height 1 /* one */\r\n#define c_width 1\r\nunsigned char c[] = {1,2,3,0};\r\n");
  r = qeltool({"explain", "edited.qel"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(
      "edited.qel: 90 bytes\n"
      "header: icon source, the direct-colour form: c_height, c_width and unsigned char c[]\n"
      "size: 1 x 1 pixels\n"
      "values: red, green and blue for each of 1 pixel, and the closing 0\n"
      "qeltool convert of its unpacked image: gives the same icon in convert's own layout\n",
      r.out);
  // The text convert writes here is the text again; with the other line
  // ends, the same icon.
  std::string other = replaced(readFile(path("arrow.qel")), "\r\n", "\n");
  if (nativeText("\n") == "\n") other = replaced(other, "\n", "\r\n");
  writeFile(path("other.qel"), other);
  r = qeltool({"explain", "other.qel"});
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("gives the same icon in convert's own layout\n")) << r.out;
  // The text of a failed conversion reads, and its image does not convert.
  writeFile(path("beyond.qel"),
            "#define b_height 1\n#define b_width 1\nunsigned char b_bits[] = {\n0,\n1,2,3,// begin "
            "bitmap\n5,0};\n");
  r = qeltool({"explain", "beyond.qel"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.out.find("the largest index 5, beyond the palette\n")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("qeltool convert of its unpacked image: refuses it: ")) << r.out;
  writeFile(path("bad.qel"), "#define c_height 1\n#define c_width 1\nunsigned char c[] = {1,2,0};\n");
  r = qeltool({"explain", "bad.qel"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(
      "bad.qel: 66 bytes\nheader: a C text, read as an icon source\n"
      "qeltool unpack: refuses it: line 3: the array holds 3 values; the #defines and the first value call "
      "for 4\nqeltool convert: refuses it: it converts images, not icon sources\n",
      r.out);
}

// A reason that quotes a NUL byte of the file is still one line, alone or
// among many files (where the set's summary line follows it).
TEST_F(Sets, AMessageIsOneLineWhateverItQuotes) {
  writeFile(path("nul.bmp"), std::string("MB>\x04\0\0\0\0", 8));
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"show", "nul.bmp"}, {"convert", "-o", "out", "nul.bmp", "arrow.bmp"}}) {
    const RunResult r = qeltool(args);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(0u, r.err.find("qeltool: nul.bmp")) << r.err;
    const std::string summary = args[0] == "convert" ? "qeltool: out: 1 of 2 icons not converted\n" : "";
    ASSERT_GT(r.err.size(), summary.size());
    EXPECT_EQ(summary, r.err.substr(r.err.size() - summary.size())) << r.err;
    const std::string line = r.err.substr(0, r.err.size() - summary.size());
    EXPECT_EQ('\n', line.back()) << r.err;
    EXPECT_EQ(line.size() - 1, line.find('\n')) << r.err;
  }
}

// Files written at once on several threads: a signal that ends the run
// leaves no temporary file and every OUT as it was. Where the system makes
// files with no name, the temporary files are such, and not even SIGKILL,
// which no process can catch, leaves one.
TEST_F(Sets, ASignalRemovesEveryTemporaryFile) {
  if (!hasSignals()) GTEST_SKIP() << "this system sends no signals";
  if (!startsThreads()) GTEST_SKIP() << "no thread starts under this emulator here";
  std::vector<std::string> args{"convert", "-j", "4", "-o", "out"};
  for (int i = 0; i < 4; ++i) {
    slowBitmap(path("slow" + std::to_string(i) + ".bmp"));
    args.push_back("slow" + std::to_string(i) + ".bmp");
  }
  fs::create_directory(path("out"));
  writeFile(path("out/slow0.qel"), "an older text");
  const bool nameless = makesUnnamedFiles(path("out"));
  std::vector<int> numbers = signalsThatEndAProcess();
  numbers.push_back(9);  // SIGKILL
  for (const int number : numbers) {
    SCOPED_TRACE(number);
    RunOptions options;
    options.cwd = dir_;
    Child child(QELTOOL_PATH, args, options);
    // Sent once the four texts are being written, each into a temporary
    // file of its own in the folder, named or not.
    size_t unnamed = 0;
    for (int wait = 0; wait < 60000; ++wait) {
      unnamed = unnamedTemporariesOf(child, path("out"));
      if (temporariesIn(path("out")) + unnamed >= 4) break;
      sleepMilliseconds(1);
    }
    ASSERT_EQ(4u, temporariesIn(path("out")) + unnamed) << "the four temporary files did not appear";
    if (nameless) {
      EXPECT_EQ(4u, unnamed) << "temporary files with names";
    }
    if (number == 9 && unnamed < 4) {
      // Named ones, which SIGKILL leaves.
      child.signal(number);
      child.wait();
      for (const auto &e : fs::directory_iterator(path("out"))) {
        if (e.path().filename() != "slow0.qel") fs::remove(e.path());
      }
      continue;
    }
    child.signal(number);
    const RunResult r = child.wait();
    EXPECT_EQ(-1, r.status) << r.err;
    EXPECT_EQ(0u, temporariesIn(path("out")));
    EXPECT_EQ((std::vector<std::string>{"slow0.qel"}), files(path("out")));
    EXPECT_EQ("an older text", readFile(path("out/slow0.qel")));
  }
}

// SIGKILL, which no process can catch, at any moment of a set of new
// files leaves no temporary file: each new OUT is given its name in one
// step. (An OUT that replaces a file can leave one, .qeltool-PID-N beside
// it, between its two steps; doc/qeltool.1 says so.)
TEST_F(Sets, SigkillLeavesNoTemporaryFileOfANewOut) {
  if (!hasSignals() || !startsThreads()) GTEST_SKIP() << "this system sends no signals, or starts no threads";
  if (!makesUnnamedFiles(dir_)) GTEST_SKIP() << "this file system makes no file without a name";
  std::vector<std::string> args{"convert", "-j", "8", "-o", "out"};
  for (int i = 0; i < 3000; ++i) {
    const std::string in = "k" + std::to_string(i) + ".bmp";
    writeFile(path(in), asString(exampleBitmap("arrow.bmp")));
    args.push_back(in);
  }
  size_t left = 0;
  for (int run = 0; run < 12; ++run) {
    fs::remove_all(path("out"));
    RunOptions options;
    options.cwd = dir_;
    Child child(QELTOOL_PATH, args, options);
    // Once some OUTs are there, at a different point of the run each time.
    for (int wait = 0; wait < 20000 && !(fs::exists(path("out/k" + std::to_string(run * 200) + ".qel"))); ++wait)
      sleepMilliseconds(1);
    child.signal(9);
    child.wait();
    left += temporariesIn(path("out"));
  }
  EXPECT_EQ(0u, left);
}

// Many threads under a limit on the address space: memory that cannot be
// had, for a thread, a file's buffers or its colour step, is each file's
// own failure, told as that file's, and the run ends with status 1 (or 0,
// where every file had its memory), never by an abort.
using SetsUnderALimit = MemoryLimited;

TEST_F(SetsUnderALimit, AShortageOnAnyThreadFailsThatFileAlone) {
  if (!startsThreads()) GTEST_SKIP() << "no thread starts under this emulator here";
  const std::string image = asString(makeBmp(randomBitmap(24, 96, 96, 7)));
  std::vector<std::string> args{"convert", "-j", "128", "--colours", "16", "-o", "out"};
  for (int i = 0; i < 1500; ++i) {
    args.push_back("p" + std::to_string(i) + ".bmp");
    writeFile(path(args.back()), image);
  }
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    fs::remove_all(path("out"));
    const RunResult r = qeltool(args, 512);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err.substr(0, 300);
    size_t failed = 0;
    std::istringstream lines(r.err);
    std::string summary;
    for (std::string line; std::getline(lines, line); ++failed) {
      // The set's summary ends a run with failures.
      if (line.rfind("qeltool: out: ", 0) == 0 && lines.peek() == EOF) {
        summary = line;
        break;
      }
      // A file's own line: its IN's, or where it fails in writing, its OUT's.
      const bool told = (line.rfind("qeltool: p", 0) == 0 || line.rfind("qeltool: out/p", 0) == 0) &&
                        (line.find(": out of memory") != std::string::npos ||
                         line.find(": Cannot allocate memory") != std::string::npos);
      EXPECT_TRUE(told) << line;
    }
    EXPECT_EQ(r.status == 0 ? 0u : failed, failed);
    EXPECT_EQ(failed == 0 ? std::string()
                          : "qeltool: out: " + std::to_string(failed) + " of 1500 icons not converted",
              summary);
    size_t written = 0;
    if (fs::exists(path("out"))) {
      for (const auto &e : fs::directory_iterator(path("out"))) written += e.path().extension() == ".qel";
    }
    EXPECT_EQ(1500u, written + failed);
  }
}

}  // namespace
