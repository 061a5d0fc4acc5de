// qeltool as a build tool runs it: statuses, messages that say why, and an
// output that is replaced whole or left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/limits.h"
#include "common/text.h"
#include "front/formats.h"
#include "helpers.h"
#include "kinds.h"
#include "svg/reader.h"
#include "qel/names.h"
#include "gif/reader.h"
#include "jpeg/reader.h"
#include "png/reader.h"
#include "qoi/reader.h"
#include "webp/reader.h"
#include "process.h"
#include "refusals.h"
#include "scratch.h"

namespace fs = std::filesystem;

namespace {

class Qeltool : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  }
  RunResult qeltool(const std::vector<std::string> &args, RunOptions options = {}) const {
    options.cwd = dir_;
    return runQeltool(args, options);
  }
  RunResult mkqel(const std::vector<std::string> &args) const {
    RunOptions options;
    options.cwd = dir_;
    return runMkqel(args, options);
  }
};

TEST_F(Qeltool, ConvertsToMkqelsTextQuietly) {
  for (const bool existed : {false, true}) {
    if (existed) writeFile(path("arrow.qel"), "an older text, longer than the new one will be" + std::string(500, 'x'));
    const RunResult r = qeltool({"convert", "arrow.bmp", "arrow.qel", "arrow"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(nativeText(kArrowText), readFile(path("arrow.qel")));
    EXPECT_EQ((std::vector<std::string>{"arrow.bmp", "arrow.qel"}), files());
  }
}

// A new output gets a new file's permissions; an old one keeps its own,
// less the bits that would let the text run as its owner, and run as root
// on another user's file, the file stays theirs.
TEST_F(Qeltool, GivesTheOutputItsPermissions) {
  if (!hasPermissionBits()) GTEST_SKIP() << "this system's files have no permission bits to give";
  ASSERT_EQ(0, qeltool({"convert", "arrow.bmp", "new.qel", "arrow"}).status);
  EXPECT_EQ(fs::perms(newFileMode()), fs::status(path("new.qel")).permissions() & fs::perms::mask);
  const struct {
    unsigned before, after;
  } cases[] = {{0640, 0640}, {0600, 0600}, {0777, 0777}, {04755, 0755}, {02750, 0750}, {01644, 0644}, {06711, 0711}};
  for (const auto &c : cases) {
    for (const bool nobodys : {false, true}) {
      if (nobodys && !isRoot()) continue;
      SCOPED_TRACE(std::to_string(c.before) + (nobodys ? ", nobody's" : ""));
      writeFile(path("old.qel"), "old");
      if (nobodys) giveToNobody(path("old.qel"));
      fs::permissions(path("old.qel"), fs::perms(c.before));
      ASSERT_EQ(0, qeltool({"convert", "arrow.bmp", "old.qel", "arrow"}).status);
      EXPECT_EQ(fs::perms(c.after), fs::status(path("old.qel")).permissions() & fs::perms::mask);
      if (nobodys) {
        EXPECT_EQ(65534u, ownerOf(path("old.qel")));
      }
      fs::remove(path("old.qel"));
    }
  }
}

// Paths past Windows' old limit of 260 characters, from the working folder
// and from the root, in each subcommand that opens a file; the same-file
// guard holds on them too.
TEST_F(Qeltool, ReachesPathsOfOver260Characters) {
  const std::string deep = std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(100, 'f');
  const fs::path reached = beyondPathLimit(path(deep));
  fs::create_directories(reached);
  for (const std::string &at : {deep, path(deep)}) {
    SCOPED_TRACE(at == deep ? "from the working folder" : "from the root");
    ASSERT_EQ(0, qeltool({"convert", "arrow.bmp", at + "/arrow.qel", "arrow"}).status);
    EXPECT_EQ(nativeText(kArrowText), readFile((reached / "arrow.qel").string()));
    // A name with no extension: unpack writes a BMP, and convert takes it
    // as an OUT, which no image's name is.
    ASSERT_EQ(0, qeltool({"unpack", at + "/arrow.qel", at + "/back"}).status);
    const RunResult again = qeltool({"convert", at + "/back", at + "/arrow.qel", "arrow"});
    EXPECT_EQ(0, again.status);
    EXPECT_EQ("", again.err);
    EXPECT_EQ(nativeText(kArrowText), readFile((reached / "arrow.qel").string()));
    EXPECT_EQ(0, qeltool({"explain", at + "/back"}).status);
    EXPECT_EQ(0, qeltool({"show", at + "/back"}).status);
    const RunResult same = qeltool({"convert", at + "/back", at + "/back", "arrow"});
    EXPECT_EQ(2, same.status);
    EXPECT_EQ("qeltool: " + at + "/back: is the input file; name another output\n", same.err);
    EXPECT_EQ((std::vector<std::string>{"arrow.qel", "back"}), namesBeyondPathLimit(path(deep)));
    fs::remove(reached / "arrow.qel");
    fs::remove(reached / "back");
  }
  removeBeyondPathLimit(path(std::string(100, 'd')));
}

class QeltoolRefusals : public ScratchFolder, public testing::WithParamInterface<Refusal> {};

// Each refusal: status 1, the reason with the file's name, and no output
// at all, neither the file nor a temporary one.
TEST_P(QeltoolRefusals, SayWhyAndWriteNothing) {
  const Refusal &c = GetParam();
  writeFile(path("in.bmp"), asString(c.input));
  RunOptions options;
  options.cwd = dir_;
  const RunResult r = runQeltool({"convert", "in.bmp", "out.qel", "icon"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: in.bmp: " + std::string(c.reason) + "\n", r.err);
  EXPECT_EQ(std::vector<std::string>{"in.bmp"}, files());
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, QeltoolRefusals, testing::ValuesIn(bitmapRefusals()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Qeltool, SaysWhyItCannotRead) {
  fs::create_directory(path("folder.bmp"));
  RunResult r = qeltool({"convert", "folder.bmp", "out.qel", "icon"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(opensFolders() ? "qeltool: folder.bmp: cannot read: Is a directory; pass -o DIR to convert the "
                             "images in it (convert -o DIR FOLDER)\n"
                           : "qeltool: folder.bmp: cannot open: Permission denied; pass -o DIR to convert the "
                             "images in it (convert -o DIR FOLDER)\n",
            r.err);
  r = qeltool({"convert", "missing.bmp", "out.qel", "icon"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: missing.bmp: cannot open: No such file or directory\n", r.err);
  r = qeltool({"convert", "arrow.bmp", "nowhere/out.qel", "icon"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: nowhere/out.qel: cannot create: No such file or directory\n", r.err);
  EXPECT_EQ((std::vector<std::string>{"arrow.bmp", "folder.bmp"}), files());
}

TEST_F(Qeltool, SaysWhenPermissionIsDenied) {
  if (!permissionsBind()) {
    GTEST_SKIP() << "no permission here stops this user reading a file (Windows, or root)";
  }
  fs::permissions(path("arrow.bmp"), fs::perms::none);
  const RunResult r = qeltool({"convert", "arrow.bmp", "out.qel", "icon"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: arrow.bmp: cannot open: Permission denied\n", r.err);
}

// A failed conversion leaves an output that existed as it was.
TEST_F(Qeltool, LeavesTheOutputAsItWasOnFailure) {
  writeFile(path("out.qel"), "keep me");
  writeFile(path("cut.bmp"), asString(cutBy(exampleBitmap("arrow.bmp"), 2)));
  const RunResult r = qeltool({"convert", "cut.bmp", "out.qel", "arrow"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("keep me", readFile(path("out.qel")));
  EXPECT_EQ((std::vector<std::string>{"arrow.bmp", "cut.bmp", "out.qel"}), files());
}

void expectRefusedAsTheInput(const RunResult &r, const std::string &out) {
  EXPECT_EQ(2, r.status) << out;
  EXPECT_EQ("qeltool: " + out + ": is the input file; name another output\n", r.err);
}

TEST_F(Qeltool, NeverWritesOverTheInput) {
  fs::create_hard_link(path("arrow.bmp"), path("hard.bmp"));
  const std::string original = readFile(path("arrow.bmp"));
  std::vector<std::string> outputs{"arrow.bmp", "./arrow.bmp", "hard.bmp"};
  for (const std::string &other : otherSpellings("arrow.bmp")) outputs.push_back(other);
  for (const std::string &out : outputs) {
    expectRefusedAsTheInput(qeltool({"unpack", "arrow.bmp", out}), out);
    EXPECT_EQ(original, readFile(path("arrow.bmp")));
  }
  // convert refuses an OUT named as an image by its name alone, so the
  // input it must not write over is one whose name says nothing.
  writeFile(path("plain"), original);
  fs::create_hard_link(path("plain"), path("hard"));
  std::vector<std::string> plain{"plain", "./plain", "hard"};
  for (const std::string &other : otherSpellings("plain")) plain.push_back(other);
  for (const std::string &out : plain) {
    expectRefusedAsTheInput(qeltool({"convert", "plain", out, "arrow"}), out);
    EXPECT_EQ(original, readFile(path("plain")));
  }
}

TEST_F(Qeltool, NeverWritesOverTheInputThroughASymbolicLink) {
  std::error_code error;
  fs::create_symlink("arrow.bmp", path("soft.bmp"), error);
  if (error) GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
  const std::string original = readFile(path("arrow.bmp"));
  expectRefusedAsTheInput(qeltool({"unpack", "arrow.bmp", "soft.bmp"}), "soft.bmp");
  fs::create_symlink("arrow.bmp", path("soft"));
  expectRefusedAsTheInput(qeltool({"convert", "arrow.bmp", "soft", "arrow"}), "soft");
  EXPECT_EQ(original, readFile(path("arrow.bmp")));
  EXPECT_TRUE(fs::is_symlink(path("soft.bmp")));
}

// One name rule for convert and unpack: what convert refuses, unpack
// refuses in a text too, and what convert takes, unpack takes back.
TEST_F(Qeltool, HoldsConvertAndUnpackToOneNameRule) {
  const std::string longest(255, 'n');
  const std::string tooLong(256, 'n');
  for (const auto &[name, why] :
       {std::pair{std::string("my-icon"), "is not a C identifier"}, std::pair{std::string(""), "is not a C identifier"},
        std::pair{std::string("9lives"), "is not a C identifier"}, std::pair{std::string("int"), "is a C keyword"},
        std::pair{std::string("_Bool"), "is a C keyword"}, std::pair{std::string("class"), "is a C++ keyword"},
        std::pair{std::string("caf\xc3\xa9"), "is not a C identifier"},
        std::pair{std::string("__func__"), "is reserved for the compiler and its library"},
        std::pair{std::string("__LINE__"), "is reserved for the compiler and its library"},
        std::pair{std::string("_Pragma"), "is reserved for the compiler and its library"},
        std::pair{std::string("__has_include"), "is reserved for the compiler and its library"},
        std::pair{tooLong, "is longer than 255 characters"}}) {
    const RunResult r = qeltool({"convert", "arrow.bmp", "out.qel", name});
    EXPECT_EQ(2, r.status) << name;
    EXPECT_EQ("qeltool: icon name \"" + name + "\" " + why + "\nTry 'qeltool --help'.\n", r.err);
    // The same name in a text mkqel wrote.
    if (name.empty() || name[0] == '9' || name == "my-icon" || name.find('\xc3') != std::string::npos) continue;
    ASSERT_EQ(0, mkqel({"arrow.bmp", "named.qel", name}).status);
    const RunResult back = qeltool({"unpack", "named.qel", "back.bmp"});
    EXPECT_EQ(1, back.status) << name;
    EXPECT_EQ("qeltool: named.qel:2: the icon name \"" + name + "\" " + why + "\n", back.err);
  }
  EXPECT_EQ((std::vector<std::string>{"arrow.bmp", "named.qel"}), files());
  // The longest name goes there and back.
  ASSERT_EQ(0, qeltool({"convert", "arrow.bmp", "long.qel", longest}).status);
  ASSERT_EQ(0, qeltool({"unpack", "long.qel", "back.bmp"}).status);
  ASSERT_EQ(0, qeltool({"convert", "back.bmp", "again.qel", longest}).status);
  EXPECT_EQ(readFile(path("long.qel")), readFile(path("again.qel")));
}

// mkqel_add_icon refuses a keyword when the build is configured, so that
// qeltool never refuses it later: its list must be the same words.
TEST(IconNames, MkqelAddIconRefusesTheSameKeywords) {
  const std::set<std::string> inCMake = cmakeListIn(MKQEL_ADD_ICON, "_MKQEL_KEYWORDS");
  const std::vector<std::string> known = iconKeywords();
  EXPECT_EQ(std::set<std::string>(known.begin(), known.end()), inCMake);
}

// ... and the same longest name.
TEST(IconNames, MkqelAddIconTakesTheSameLongestName) {
  const std::string text = readFile(MKQEL_ADD_ICON);
  const std::string start = "set(_MKQEL_NAME_MOST ";
  const size_t from = text.find(start);
  ASSERT_NE(std::string::npos, from);
  EXPECT_EQ(kIconNameMost, std::stoul(text.substr(from + start.size())));
}

// A usage error: two lines, what is wrong and where to look, status 2,
// nothing written.
TEST_F(Qeltool, UsageErrorsSayWhatIsWrongInTwoLines) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{}, "no subcommand given"},
      {{"convert"}, "convert takes IN [OUT.qel [NAME]], or -o DIR IN..."},
      {{"convert", "a", "b", "c", "d"}, "convert takes IN [OUT.qel [NAME]], or -o DIR IN..."},
      {{"convert", "-"}, "convert - takes OUT: standard input has no name to make one of"},
      {{"convert", "-", "-"}, "convert - - takes NAME: no file has a name to make one of"},
      {{"convert", "--prefix", "p_", "arrow.bmp", "out.qel", "arrow"},
       "--prefix begins made names, and NAME is given whole"},
      {{"convert", "--prefix", "my-", "arrow.bmp"},
       "--prefix takes letters, digits and underscores, to begin icon names, not \"my-\""},
      {{"convert", "--prefix"}, "--prefix takes the start of icon names"},
      {{"convert", "--manifest", "icons", "arrow.bmp"}, "-j and --manifest go with -o DIR"},
      {{"convert", "-j", "4", "arrow.bmp"}, "-j and --manifest go with -o DIR"},
      {{"convert", "-o", "out", "-j", "0", "arrow.bmp"}, "-j takes a count of threads, 1 to 128, not \"0\""},
      {{"convert", "-o", "out", "--jobs=4x", "arrow.bmp"},
       "-j takes a count of threads, 1 to 128, not \"4x\""},
      {{"convert", "-o", "out"}, "-o DIR takes at least one IN"},
      {{"convert", "-o"}, "-o takes a folder"},
      {{"convert", "-o", "out", "-", "arrow.bmp"},
       "-o DIR converts files: standard input (-) has no name to make OUT of"},
      {{"convert", "-o", "out", "--manifest", "int", "arrow.bmp"}, "manifest name \"int\" is a C keyword"},
      {{"explain", "--const", "arrow.bmp"}, "explain has no option --const"},
      {{"show", "-o", "x", "arrow.bmp"}, "show has no option -o"},
      {{"explain"}, "explain takes IN"},
      {{"unpack", "x.qel"}, "unpack takes IN.qel OUT.bmp|OUT.png"},
      {{"show"}, "show takes FILE"},
      {{"frobnicate"}, "no subcommand \"frobnicate\""},
      {{"help", "frobnicate"}, "no help on \"frobnicate\""},
      {{"help", "a", "b"}, "help takes one subcommand"},
      {{"--version", "x"}, "--version takes nothing more"},
      {{"--help", "x"}, "--help takes nothing more"},
      {{"convert", "--force", "a", "b", "c"}, "convert has no option --force"},
      {{"unpack", "-x", "a", "b"}, "unpack has no option -x"},
      {{"convert", "--max-pixels"}, "--max-pixels takes a number of pixels"},
      {{"explain", "--max-pixels", "0", "a"}, "--max-pixels takes a number of pixels, 1 to 2^62, not \"0\""},
      {{"show", "--max-pixels=1e6", "a"}, "--max-pixels takes a number of pixels, 1 to 2^62, not \"1e6\""},
      {{"convert", "--max-pixels", "4611686018427387905", "a", "b", "c"},
       "--max-pixels takes a number of pixels, 1 to 2^62, not \"4611686018427387905\""},
      {{"unpack", "--max-pixels", "5", "a", "b"}, "unpack has no option --max-pixels"},
      {{"show", "--rows"}, "--rows takes a number of lines"},
      {{"show", "--rows=0", "a"}, "--rows takes a number of lines, 1 to 99999, not \"0\""},
      {{"show", "--rows", "100000", "a"}, "--rows takes a number of lines, 1 to 99999, not \"100000\""},
      {{"convert", "--rows", "5", "a", "b", "c"}, "convert has no option --rows"},
      // Standard input is read once, for the palette or for IN, in every job.
      {{"convert", "--palette", "-", "-", "out.qel", "x"},
       "--palette - and IN - both read standard input; give one of them as a file"},
      {{"convert", "--palette=-", "-o", "set", "arrow.bmp", "-"},
       "--palette - and IN - both read standard input; give one of them as a file"},
      {{"explain", "--palette", "-", "-"}, "--palette - and IN - both read standard input; give one of them as a file"},
      {{"show", "--palette", "-", "-"}, "--palette - and IN - both read standard input; give one of them as a file"},
      // What is quoted is shown with its control characters escaped.
      {{"\x1b[2Jfrob"}, "no subcommand \"\\x1b[2Jfrob\""},
      {{"show", "--rows", "\x9b" "31m", "a"}, "--rows takes a number of lines, 1 to 99999, not \"\\x9b31m\""},
  };
  for (const auto &[args, problem] : cases) {
    const RunResult r = qeltool(args);
    EXPECT_EQ(2, r.status) << problem;
    EXPECT_EQ("qeltool: " + problem + "\nTry 'qeltool --help'.\n", r.err);
    EXPECT_EQ("", r.out);
  }
  EXPECT_EQ(std::vector<std::string>{"arrow.bmp"}, files());
}

// A name with control characters (an escape that would clear the screen
// or set the window's title, a line feed, a C1 control in UTF-8) is shown
// with them escaped in every message, explanation and caption; other
// UTF-8 is kept.
TEST_F(Qeltool, ShowsControlCharactersInNamesEscaped) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows takes no control characters in file names";
#endif
  struct Name {
    std::string name;
    std::string shown;
  };
  std::vector<Name> names = {
      {"a\x1b]0;owned\x07.bmp", "a\\x1b]0;owned\\x07.bmp"},
      {"line\nfeed.bmp", "line\\x0afeed.bmp"},
      {"c1\xC2\x9B" "2J.bmp", "c1\\xc2\\x9b2J.bmp"},
      {"del\x7F.bmp", "del\\x7f.bmp"},
      {"caf\xC3\xA9.bmp", "caf\xC3\xA9.bmp"},
  };
  // Every control byte a name can hold (all but NUL), alone, and each
  // control that reorders a line, in UTF-8: the right-to-left override
  // would show "evil\u202egnp.bmp" as "evilpmb.png".
  for (unsigned b = 1; b < 256; ++b) {
    if (b >= 0x20 && b != 0x7F && (b < 0x80 || b > 0x9F)) continue;
    names.push_back({"b" + std::string(1, static_cast<char>(b)) + ".bmp", formatted("b\\x%02x.bmp", b)});
  }
  for (const char *bidi : {"\xD8\x9C", "\xE2\x80\x8E", "\xE2\x80\x8F", "\xE2\x80\xAA", "\xE2\x80\xAB",
                           "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE", "\xE2\x81\xA6", "\xE2\x81\xA7",
                           "\xE2\x81\xA8", "\xE2\x81\xA9"}) {
    std::string shown;
    for (const char *c = bidi; *c != '\0'; ++c) shown += formatted("\\x%02x", static_cast<unsigned char>(*c));
    names.push_back({std::string("evil") + bidi + "gnp.bmp", "evil" + shown + "gnp.bmp"});
  }
  if (underWrapper()) {
    // Under a wrapper (valgrind) each of the 800 runs takes seconds: the
    // named cases and every eighth of the class, which a plain run tests
    // whole.
    std::vector<Name> some;
    for (size_t i = 0; i < names.size(); ++i) {
      if (i < 5 || (i - 5) % 8 == 0) some.push_back(names[i]);
    }
    names.swap(some);
  }
  for (const auto &n : names) {
    SCOPED_TRACE(n.shown);
    writeFile(path(n.name), asString(cutBy(exampleBitmap("arrow.bmp"), 2)));
    RunResult r = qeltool({"convert", n.name, "out.qel", "arrow"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(std::string("qeltool: ") + n.shown + ": the file is 2 bytes short of the end of its pixel data\n", r.err);
    r = qeltool({"explain", n.name});
    EXPECT_EQ(0u, r.out.find(std::string(n.shown) + ": 68 bytes\n")) << r.out;
    writeFile(path(n.name), asString(exampleBitmap("arrow.bmp")));
    r = qeltool({"show", n.name});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find(std::string("\n") + n.shown + ": 11 x 2 pixels")) << r.out;
    r = qeltool({"convert", "arrow.bmp", std::string("sub/") + n.name + ".qel", "arrow"});
    EXPECT_EQ(std::string("qeltool: sub/") + n.shown + ".qel: cannot create: No such file or directory\n", r.err);
    // The palette a file gives is named by the file in explain's text.
    r = qeltool({"explain", "--palette", n.name, "arrow.bmp"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find(std::string("\nqeltool convert --palette ") + n.shown + ": maps")) << r.out;
    // Many files at once: a failure among them, and two that would meet.
    const std::string stem = n.name.substr(0, n.name.size() - 4);
    const std::string shownStem = n.shown.substr(0, n.shown.size() - 4);
    writeFile(path(stem + ".png"), asString(cutBy(exampleBitmap("arrow.bmp"), 2)));
    r = qeltool({"convert", "-o", "set", n.name, stem + ".png"});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("qeltool: " + shownStem + ".png: would be written to set/" + shownStem + ".qel, as " + n.shown +
                  " would; rename one of them\n",
              r.err);
    r = qeltool({"convert", "-o", "set", stem + ".png"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("qeltool: " + shownStem + ".png: the file is 2 bytes short of the end of its pixel data\n"
              "qeltool: set: 1 of 1 icon not converted\n",
              r.err);
    // An icon source's explanation begins with its name, and unpack's
    // refusal of one names it.
    writeFile(path(n.name), nativeText(kArrowText));
    r = qeltool({"explain", n.name});
    EXPECT_EQ(0u, r.out.find(std::string(n.shown) + ": ")) << r.out;
    writeFile(path(n.name), "#define x_height 1\n");
    r = qeltool({"unpack", n.name, "out.bmp"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(0u, r.err.find("qeltool: " + n.shown + ":2: ")) << r.err;
    std::remove(path(n.name).c_str());
    std::remove(path(stem + ".png").c_str());
  }
}

// Help in every spelling goes to standard output, with status 0.
TEST_F(Qeltool, HelpAndVersion) {
  RunResult r = qeltool({"--version"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("qeltool " MKQEL_VERSION "\nreads: " + versionReads() + "\nwrites: icon source, BMP" +
                (pngSupported() ? ", PNG" : "") + "\n",
            r.out);
  for (const char *spelling : {"--help", "-h", "help"}) {
    r = qeltool({spelling});
    EXPECT_EQ(0, r.status) << spelling;
    EXPECT_EQ(0u, r.out.find("Usage: qeltool convert [--background RRGGBB] [--const] [--prefix P] [COLOURS] "
                             "[--max-pixels N]\n"
                             "                       IN [OUT.qel [NAME]]\n"
                             "       qeltool convert [OPTIONS] -o DIR [-j N] [--manifest NAME] IN...\n"))
        << spelling;
  }
  // The kinds of file the help names are the table's, and every line of
  // its prose fits 80 columns.
  // Every kind convert reads, whether or not this build has its library
  // (--version says which it lacks).
  const std::string kinds = "a BMP, PNG, GIF, JPEG, WebP, QOI or SVG file";
  EXPECT_NE(std::string::npos, qeltool({"--help"}).out.find("\nIN is " + kinds + ". IN and FILE may be -"));
  EXPECT_NE(std::string::npos, qeltool({"help", "convert"}).out.find("\n  Converts the bitmap IN, " + kinds + ", into"));
  EXPECT_NE(std::string::npos, qeltool({"help", "show"}).out.find("\n  Draws FILE, " + kinds + " that qeltool"));
  EXPECT_NE(std::string::npos,
            qeltool({"help", "explain"}).out.find(" image gives. For a " + kindsToldByName() + " file, what"));
  for (const char *sub : {"convert", "explain", "unpack", "show"}) {
    std::istringstream lines(qeltool({"help", sub}).out);
    for (std::string line; std::getline(lines, line);) {
      if (line.compare(0, 2, "  ") == 0) {
        EXPECT_LE(line.size(), 80u) << line;
      }
    }
  }
  for (const char *sub : {"convert", "explain", "unpack", "show"}) {
    const std::string start = std::string("qeltool ") + sub + " ";
    for (const std::vector<std::string> &args : {std::vector<std::string>{"help", sub},
                                                 {sub, "--help"}, {sub, "-h"}, {sub, "x", "-h"}}) {
      r = qeltool(args);
      EXPECT_EQ(0, r.status) << sub;
      EXPECT_EQ(0u, r.out.find(start)) << r.out;
      EXPECT_EQ("", r.err);
    }
  }
  // A file named like an option is reached as ./NAME, or after "--".
  writeFile(path("-h"), asString(exampleBitmap("arrow.bmp")));
  EXPECT_EQ(0, qeltool({"convert", "./-h", "a.qel", "arrow"}).status);
  EXPECT_EQ(0, qeltool({"convert", "--", "-h", "b.qel", "arrow"}).status);
}

// Two conversions into one output at once: each works in a file of its
// own, and the output is one text or the other, whole.
TEST_F(Qeltool, ConversionsAtOnceKeepToTheirOwnFiles) {
  if (underWrapper()) GTEST_SKIP() << "a wrapper runs the command too slowly to race it";
  writeFile(path("big.bmp"), asString(makeBmp(filled(24, 300, 300, 77))));
  const std::string small = nativeText(kArrowText);
  const std::string bigStart = nativeText("//qel24\n#define arrow_height 300\n");
  RunOptions options;
  options.cwd = dir_;
  for (int round = 0; round < 20; ++round) {
    const auto results = runTogether({{QELTOOL_PATH, {"convert", "arrow.bmp", "out.qel", "arrow"}},
                                      {QELTOOL_PATH, {"convert", "big.bmp", "out.qel", "arrow"}}},
                                     options);
    for (const RunResult &r : results) {
      EXPECT_EQ(0, r.status) << r.err;
    }
    const std::string text = readFile(path("out.qel"));
    EXPECT_TRUE(text == small || text.rfind(bigStart, 0) == 0) << round;
    EXPECT_EQ((std::vector<std::string>{"arrow.bmp", "big.bmp", "out.qel"}), files());
  }
}

TEST_F(Qeltool, UnpacksTheWayBack) {
  // The text with LF and with CRLF line ends: the same icon.
  std::string crlf;
  for (const char ch : std::string(kArrowText)) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  writeFile(path("lf.qel"), kArrowText);
  writeFile(path("crlf.qel"), crlf);
  for (const char *qel : {"lf.qel", "crlf.qel"}) {
    const RunResult r = qeltool({"unpack", qel, "back.bmp"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    ASSERT_EQ(0, mkqel({"back.bmp", "again.qel", "arrow"}).status);
    EXPECT_EQ(nativeText(kArrowText), readFile(path("again.qel"))) << qel;
  }
}

TEST_F(Qeltool, UnpackRefusesWithTheLineAndWritesNothing) {
  writeFile(path("bad.qel"), "//qel8\n#define a_height 1\n#define a_width 2\n"
                             "unsigned char a_bits[] = {\n1,\n-1,-1,-1,-1,-1,-1,// begin bitmap\n");
  writeFile(path("out.bmp"), "old");
  const RunResult r = qeltool({"unpack", "bad.qel", "out.bmp"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: bad.qel:6: value -1 is no colour or pixel value (0 to 255): the text of a "
            "failed conversion\n",
            r.err);
  EXPECT_EQ("old", readFile(path("out.bmp")));
  EXPECT_EQ((std::vector<std::string>{"arrow.bmp", "bad.qel", "out.bmp"}), files());
}

// The line a refusal names is counted as a C compiler counts lines: a line
// end inside a /* */ comment counts, a backslash at a line's end (a
// splice) joins two lines but still counts one, LF, CR and CRLF are one
// line end each, and a #define names the line its '#' stands on. Each
// text puts its fault just after the construct, so that one line too many
// or too few anywhere shows; each is read with all three line ends.
TEST_F(Qeltool, UnpackCountsLinesAsACompilerDoes) {
  const std::string head = "//qel8\n#define a_height 1\n#define a_width 2\nunsigned char a_bits[] = {\n";
  const std::string overByte =
      ": value 256 is no colour or pixel value (0 to 255): the text of a failed conversion\n";
  const std::string mismatch = ": #define b_width does not match #define a_height\n";
  const std::string oops = ": expected '#', found \"oops\"\n";
  const std::string open = ": a comment that does not end\n";
  // 100 lines of 20 values in the shape the conversion writes them, which
  // the block reader takes 64 bytes at a time, then a value over 255.
  std::string plain =
      "//qel8\n#define a_height 101\n#define a_width 20\nunsigned char a_bits[] = {\n0,\n"
      "1,2,3,// begin bitmap\n";
  for (int line = 0; line < 100; ++line) {
    for (int v = 0; v < 20; ++v) plain += std::to_string(1 + (line + v) % 200) + ",";
    plain += "\n";
  }
  plain += "1,2,3,256,0};\n";
  const struct {
    const char *name;
    std::string text;
    std::string message;  // after "qeltool: in.qel:"
  } cases[] = {
      {"a comment over three lines", "/* one\ntwo\nthree */ oops\n", "3" + oops},
      {"comments with no line end in them", "/* a */ /**/\n\n/* b */oops\n", "3" + oops},
      {"// comments", "// one\n//\n// three /*\noops\n", "4" + oops},
      {"a splice in a // comment", "// one \\\ncarried on\noops\n", "3" + oops},
      {"two splices in a // comment", "// a\\\n\\\nb\noops\n", "4" + oops},
      {"splices between tokens", "\\\n\\\noops\n", "3" + oops},
      {"a backslash at a line's end in a /* */ comment", "/* a \\\n b */oops\n", "2" + oops},
      {"a comment that ends the text", "/* a\n*/", "2: expected '#', found the end of the text\n"},
      {"a comment over lines in a #define", "#define a_height /* a\nb */ 1\n#define b_width 2\n",
       "3" + mismatch},
      {"a comment between the #defines", "#define a_height 1\n/* a\n\nb */ #define b_width 2\n",
       "4" + mismatch},
      {"a splice between a #define's tokens", "#define a_height 1 \\\n x\n",
       "2: text after the #define on its line: \"x\"\n"},
      {"a splice in a #define's name", "#define a_hei\\\nght 1\n#define b_width 2\n", "3" + mismatch},
      {"a splice in a #define's number", "#define a_height 1\\\n2\n#define b_width 2\n", "3" + mismatch},
      // A #define over lines is named by its first.
      {"a #define spliced twice", "#define a_height 1\n#define \\\nb_wi\\\ndth 2\n", "2" + mismatch},
      {"a first #define spliced", "#define __a\\\n_height 1\n#define __a_width 1\n",
       "1: the icon name \"__a\" is reserved for the compiler and its library\n"},
      {"a #define that names no size, first", "#define a_depth 1\n\\\n#define a_height 2\n",
       "1: expected #define NAME_height and #define NAME_width, found a_depth and a_height\n"},
      {"a #define that names no size, second", "/*\n*/#define a_height 1\n\n#define a_depth 2\n",
       "4: expected #define NAME_height and #define NAME_width, found a_height and a_depth\n"},
      {"a comment over lines among the values", head + "0,\n1,2,3, /* a\nb\n*/ 7, 256,0};\n", "8" + overByte},
      {"// comments among the values", head + "0, // palette\n1,2,3, // begin bitmap\n7,\n256,0};\n",
       "8" + overByte},
      {"a splice in a number", head + "0,\n1,2,3,\n7\\\n7, 256,0};\n", "8" + overByte},
      {"a splice in the array's name",
       "//qel8\n#define a_height 1\n#define a_width 2\nunsigned char a_\\\nbits[] = {\n"
       "0,\n1,2,3,\n7, 256,0};\n",
       "8" + overByte},
      {"a splice in a keyword",
       "//qel8\n#define a_height 1\n#define a_width 2\nunsi\\\ngned char a_bits[] = {\n"
       "0,\n1,2,3,\n7, 256,0};\n",
       "8" + overByte},
      {"splices after values", head + "0, \\\n1,2,3,\\\n7, 256,0};\n", "7" + overByte},
      {"values read a block at a time", plain, "107" + overByte},
      {"comments after the array", head + "0,\n1,2,3,\n7,8,0};\n/* a\n*/\n// b\nint x;\n",
       "11: text after the array: \"int x;\"\n"},
      // A word that is not the one C calls for is named by the line it
      // begins on.
      {"a wrong word after lines", "#define a_height 1\n#define a_width 2\n\nunsigend char a_bits[] = {\n",
       "4: expected \"unsigned\", found \"unsigend\"\n"},
      {"a wrong word after lines of its own",
       "#define a_height 1\n#define a_width 2\nunsigned\n\nchr a_bits[] = {\n",
       "5: expected \"char\", found \"chr\"\n"},
      {"a wrong word spliced", "#\\\ndefi\\\nnd a_height 1\n", "2: expected \"define\", found \"defind\"\n"},
      // A comment that does not end is named by the line it begins on.
      {"a comment that does not end", "/* open\n\n", "1" + open},
      {"a comment that does not end, after lines", "\\\n// x\n/* a\nb\n", "3" + open},
      {"a comment that does not end between the #defines", "#define a_height 1\n/* a\n\n", "2" + open},
      {"a comment that does not end in a #define", "#define a_height 1 /* open\n\n", "1" + open},
      {"a comment that does not end among the values", head + "0, /* never\nclosed\n", "5" + open},
      {"a comment that does not end after the array", head + "0,\n1,2,3,\n7,8,0};\n/* open\n", "8" + open},
  };
  for (const auto &c : cases) {
    for (const char *end : {"\n", "\r", "\r\n"}) {
      std::string text;
      for (const char ch : c.text) text += ch == '\n' ? std::string(end) : std::string(1, ch);
      SCOPED_TRACE(std::string(c.name) + (end[0] == '\n' ? ", LF" : end[1] == '\n' ? ", CRLF" : ", CR"));
      writeFile(path("in.qel"), text);
      const RunResult r = qeltool({"unpack", "in.qel", "out.bmp"});
      EXPECT_EQ(1, r.status);
      EXPECT_EQ("qeltool: in.qel:" + c.message, r.err);
    }
  }
  // Every line end at once: CRLF is one line end, LF then CR two.
  writeFile(path("in.qel"), "/* a\r\n\r*/\n\r// b\r\n\\\r\noops\n");
  const RunResult r = qeltool({"unpack", "in.qel", "out.bmp"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: in.qel:7" + oops, r.err);
  EXPECT_EQ((std::vector<std::string>{"arrow.bmp", "in.qel"}), files());
}

}  // namespace
