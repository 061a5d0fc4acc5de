// A set's folders and what a set says when it ends short, as a user runs
// them: convert -o DIR FOLDER takes the images a folder holds by their
// names (not its subfolders, not its hidden files), sorted, and says what
// it passed over; a folder of none is refused before anything is written;
// the line that ends a set where files failed; and the first guesses that
// need -o DIR (a folder, several INs, an OUT named as an image).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "helpers.h"
#include "process.h"
#include "scratch.h"
#include "system.h"

namespace fs = std::filesystem;

namespace {

class Folders : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    fs::create_directory(path("icons"));
  }
  RunResult qeltool(const std::vector<std::string> &args) const {
    RunOptions options;
    options.cwd = dir_;
    return runQeltool(args, options);
  }
  void image(const std::string &file, const char *example = "arrow.bmp") const {
    writeFile(path(file), asString(exampleBitmap(example)));
  }
  // The names in `folder`, sorted; none when it is not there.
  std::vector<std::string> namesIn(const std::string &folder) const {
    std::vector<std::string> names;
    if (!fs::exists(path(folder))) return names;
    for (const auto &e : fs::directory_iterator(path(folder))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

const char *const kNoImage =
    ": holds no image that convert reads: no file named .bmp, .dib, .png, .gif, .jpg, .jpeg, .jpe, .jfif, "
    ".webp, .qoi, .svg (in any case)\n";

// Every image by its name, in any case, sorted by name as bytes; a
// subfolder (and the images in it), hidden files and other files passed
// over, counted, and said on one line; the status as for the files given.
TEST_F(Folders, TakeTheImagesTheyHoldByName) {
  image("icons/b.bmp");
  image("icons/A.BMP", "colours.bmp");
  image("icons/c.Dib", "arrow.bmp");
  image("icons/.hidden.bmp");
  image("icons/notes.txt");
  image("icons/b.bmp.orig");
  writeFile(path("icons/scan.tif"), std::string("II*\0", 4));
  fs::create_directory(path("icons/sub"));
  image("icons/sub/d.bmp");
  fs::create_directory(path("icons/.git"));
  const RunResult r = qeltool({"convert", "-o", "out", "--manifest", "set", "icons"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("qeltool: icons: passed over 3 files not named as an image convert reads, 2 hidden files and 1 "
            "subfolder\n",
            r.err);
  EXPECT_EQ((std::vector<std::string>{"A.qel", "b.qel", "c.qel", "set.c", "set.h"}), namesIn("out"));
  const std::string table = readFile(path("out/set.c"));
  const size_t a = table.find("{\"A\", \"A.BMP\""), b = table.find("{\"b\", \"b.bmp\""),
               c = table.find("{\"c\", \"c.Dib\"");
  EXPECT_NE(std::string::npos, a) << table;
  EXPECT_LT(a, b) << table;
  EXPECT_LT(b, c) << table;
  // A folder and files, in the order given; a folder that holds only
  // images says nothing of it.
  fs::remove_all(path("icons/sub"));
  fs::remove_all(path("icons/.git"));
  for (const char *f : {"icons/.hidden.bmp", "icons/notes.txt", "icons/b.bmp.orig", "icons/c.Dib", "icons/scan.tif"})
    fs::remove(path(f));
  image("z.bmp");
  const RunResult mixed = qeltool({"convert", "-o", "two", "--manifest", "set", "z.bmp", "icons"});
  EXPECT_EQ(0, mixed.status) << mixed.err;
  EXPECT_EQ("", mixed.err);
  const std::string two = readFile(path("two/set.c"));
  EXPECT_LT(two.find("{\"z\""), two.find("{\"A\"")) << two;
  EXPECT_LT(two.find("{\"A\""), two.find("{\"b\"")) << two;
}

// What is passed over, counted one and two of each kind, in the order
// files, hidden files, subfolders, joined as a list is.
TEST_F(Folders, SayWhatTheyPassOver) {
  struct Case {
    int others, hidden, subfolders;
    const char *said;
  };
  const Case cases[] = {
      {1, 0, 0, "passed over 1 file not named as an image convert reads"},
      {2, 0, 0, "passed over 2 files not named as an image convert reads"},
      {0, 1, 0, "passed over 1 hidden file"},
      {0, 2, 0, "passed over 2 hidden files"},
      {0, 0, 1, "passed over 1 subfolder"},
      {0, 0, 2, "passed over 2 subfolders"},
      {1, 0, 1, "passed over 1 file not named as an image convert reads and 1 subfolder"},
      {0, 1, 2, "passed over 1 hidden file and 2 subfolders"},
      {2, 2, 2, "passed over 2 files not named as an image convert reads, 2 hidden files and 2 subfolders"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.said);
    fs::remove_all(path("icons"));
    fs::remove_all(path("out"));
    fs::create_directory(path("icons"));
    image("icons/one.bmp");
    for (int i = 0; i < c.others; ++i) image("icons/other" + std::to_string(i) + ".qel");
    for (int i = 0; i < c.hidden; ++i) image("icons/.hidden" + std::to_string(i) + ".bmp");
    for (int i = 0; i < c.subfolders; ++i) fs::create_directory(path("icons/sub" + std::to_string(i) + ".bmp"));
    const RunResult r = qeltool({"convert", "-o", "out", "icons"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("qeltool: icons: " + std::string(c.said) + "\n", r.err);
    EXPECT_EQ(std::vector<std::string>{"one.qel"}, namesIn("out"));
  }
}

// A folder with no image convert reads, empty or not, is refused (status
// 1) before anything is written, the other INs' outputs included.
TEST_F(Folders, OfNoImageAreRefusedBeforeAnythingIsWritten) {
  fs::create_directory(path("empty"));
  image("keep.bmp");
  RunResult r = qeltool({"convert", "-o", "out", "keep.bmp", "empty"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: empty" + std::string(kNoImage), r.err);
  EXPECT_FALSE(fs::exists(path("out")));
  image("icons/.hidden.png");
  image("icons/readme.md");
  fs::create_directory(path("icons/more"));
  image("icons/more/inside.bmp");
  r = qeltool({"convert", "-o", "out", "icons"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: icons: passed over 1 file not named as an image convert reads, 1 hidden file and 1 "
            "subfolder\nqeltool: icons" +
                std::string(kNoImage),
            r.err);
  EXPECT_FALSE(fs::exists(path("out")));
}

// A file the folder names that cannot be read is an IN like any other:
// it fails with its reason, the rest convert, and the summary says so.
TEST_F(Folders, GiveWhatTheyCannotReadAsFailures) {
  image("icons/a.bmp");
  image("icons/c.bmp");
  if (hasLinksAndFifos()) {
    fs::create_symlink("nowhere.bmp", path("icons/b.bmp"));
    const RunResult r = qeltool({"convert", "-o", "out", "--manifest", "icons", "icons"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("qeltool: icons/b.bmp: cannot open: No such file or directory\n"
              "qeltool: out: 1 of 3 icons not converted; icons.h and icons.c not written\n",
              r.err);
    EXPECT_EQ((std::vector<std::string>{"a.qel", "c.qel"}), namesIn("out"));
    fs::remove(path("icons/b.bmp"));
  }
  if (hasPermissionBits() && !isRoot()) {
    image("icons/b.bmp");
    fs::permissions(path("icons/b.bmp"), fs::perms::none);
    fs::remove_all(path("out"));
    const RunResult r = qeltool({"convert", "-o", "out", "icons"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("qeltool: icons/b.bmp: cannot open: Permission denied\nqeltool: out: 1 of 3 icons not converted\n",
              r.err);
    EXPECT_EQ((std::vector<std::string>{"a.qel", "c.qel"}), namesIn("out"));
  }
}

// The line that ends a set where files failed: how many of how many, one
// icon and many, and, with --manifest, that its two files were not
// written (none is, with any file failed); none where every file converts.
TEST_F(Folders, SetsThatFailSayHowManyAndWhatWasNotWritten) {
  image("a.bmp");
  image("b.bmp");
  writeFile(path("cut.bmp"), asString(exampleBitmap("arrow.bmp")).substr(0, 66));
  writeFile(path("cut2.bmp"), asString(exampleBitmap("arrow.bmp")).substr(0, 66));
  const std::string cut = "qeltool: cut.bmp: the file is 4 bytes short of the end of its pixel data\n";
  const std::string cut2 = "qeltool: cut2.bmp: the file is 4 bytes short of the end of its pixel data\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"cut.bmp"}, cut + "qeltool: out: 1 of 1 icon not converted\n"},
      {{"a.bmp", "cut.bmp"}, cut + "qeltool: out: 1 of 2 icons not converted\n"},
      {{"cut.bmp", "a.bmp", "cut2.bmp"}, cut + cut2 + "qeltool: out: 2 of 3 icons not converted\n"},
      {{"--manifest", "icons", "cut.bmp"},
       cut + "qeltool: out: 1 of 1 icon not converted; icons.h and icons.c not written\n"},
      {{"--manifest", "set", "a.bmp", "b.bmp", "cut.bmp"},
       cut + "qeltool: out: 1 of 3 icons not converted; set.h and set.c not written\n"},
      {{"--manifest", "set", "a.bmp", "b.bmp"}, ""},
  };
  // Every icon converted and the manifest not written: its own message
  // says so, and no icon is counted as not converted.
  fs::remove_all(path("out"));
  fs::create_directory(path("out"));
  image("out/icons.h");
  const RunResult manifest = qeltool({"convert", "-o", "out", "--manifest", "icons", "a.bmp", "b.bmp"});
  EXPECT_EQ(1, manifest.status);
  EXPECT_EQ("qeltool: out/icons.h: holds a BMP image; not writing a text over it\n", manifest.err);
  // A request that every file refuses is a usage error, told for each
  // file with its fix, and not summed up.
  const RunResult usage = qeltool({"convert", "-o", "out", "-j", "1", "--colours", "257", "a.bmp", "b.bmp"});
  EXPECT_EQ(1, usage.status);
  const std::string refused =
      "qeltool: --colours takes a number of colours from 2 to 256, not 257\nTry 'qeltool --help'.\n";
  EXPECT_EQ(refused + refused, usage.err);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.err);
    fs::remove_all(path("out"));
    std::vector<std::string> args{"convert", "-o", "out", "-j", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = qeltool(args);
    EXPECT_EQ(c.err.empty() ? 0 : 1, r.status);
    EXPECT_EQ(c.err, r.err);
    const std::vector<std::string> names = namesIn("out");
    const bool manifest = std::find(names.begin(), names.end(), "set.h") != names.end() ||
                          std::find(names.begin(), names.end(), "icons.h") != names.end();
    EXPECT_EQ(c.err.empty() && c.args[0] == "--manifest", manifest);
  }
}

// An OUT named as an image, by any extension of any kind the table knows
// and in any case, is refused (status 2) and nothing is written; any
// other name is an OUT convert writes.
TEST_F(Folders, AnOutNamedAsAnImageIsRefused) {
  image("a.bmp");
  const std::pair<const char *, const char *> images[] = {
      {".bmp", "BMP"},   {".dib", "BMP"},  {".png", "PNG"},   {".gif", "GIF"},  {".jpg", "JPEG"},
      {".jpeg", "JPEG"}, {".jpe", "JPEG"}, {".jfif", "JPEG"}, {".webp", "WebP"}, {".qoi", "QOI"},
      {".svg", "SVG"},   {".tif", "TIFF"}, {".tiff", "TIFF"}, {".ico", "ICO"},  {".cur", "ICO"},
  };
  for (const auto &[extension, kind] : images) {
    for (const bool upper : {false, true}) {
      std::string out = std::string("new") + extension;
      if (upper)
        for (char &c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      SCOPED_TRACE(out);
      const RunResult r = qeltool({"convert", "a.bmp", out});
      EXPECT_EQ(2, r.status);
      EXPECT_EQ("qeltool: OUT " + out + " is named as a " + kind +
                    " image, and convert writes icon source: name it OUT.qel, or pass -o DIR to convert several "
                    "images (convert -o DIR IN...); qeltool unpack IN.qel OUT.png writes an image\n"
                    "Try 'qeltool --help'.\n",
                r.err);
      EXPECT_FALSE(fs::exists(path(out)));
    }
  }
  // In the terms of mkqel_add_icon, which runs convert with OUTPUT as OUT.
  const RunResult cmake = qeltool({"convert", "--fixes", "cmake", "a.bmp", "icon.png", "icon"});
  EXPECT_EQ(2, cmake.status);
  EXPECT_EQ("qeltool: OUTPUT icon.png is named as a PNG image, and an icon source is C text: give OUTPUT a name "
            "that ends in .qel\nTry 'qeltool --help'.\n",
            cmake.err);
  EXPECT_FALSE(fs::exists(path("icon.png")));
  for (const char *out : {"a.qel", "a.h", "a.c", "a", "a.pngx", "apng", "a.png.qel", ".png"}) {
    SCOPED_TRACE(out);
    const RunResult r = qeltool({"convert", "a.bmp", out, "arrow"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(nativeText(kArrowText), readFile(path(out)));
  }
}

// The first guesses at many files: three images and no -o (the second
// taken for OUT), a NAME named as an image, more than three INs, and a
// folder as convert's one IN, each told the form that does it.
TEST_F(Folders, FirstGuessesAreToldTheFormThatDoesIt) {
  image("a.bmp");
  image("b.bmp");
  image("c.png", "badge.png");
  RunResult r = qeltool({"convert", "a.bmp", "b.bmp", "c.png"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("qeltool: OUT b.bmp is named as a BMP image, and convert writes icon source: name it OUT.qel, or pass "
            "-o DIR to convert several images (convert -o DIR IN...); qeltool unpack IN.qel OUT.png writes an "
            "image\nTry 'qeltool --help'.\n",
            r.err);
  r = qeltool({"convert", "a.bmp", "a.qel", "c.png"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("qeltool: NAME c.png is named as a PNG image: pass -o DIR to convert several images (convert -o DIR "
            "IN...)\nTry 'qeltool --help'.\n",
            r.err);
  EXPECT_FALSE(fs::exists(path("a.qel")));
  r = qeltool({"convert", "a.bmp", "b.bmp", "c.png", "a.bmp"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("qeltool: convert takes IN [OUT.qel [NAME]], or -o DIR IN...\nTry 'qeltool --help'.\n", r.err);
  const std::string fix = "; pass -o DIR to convert the images in it (convert -o DIR FOLDER)\n";
  const std::string why = opensFolders() ? "cannot read: Is a directory" : "cannot open: Permission denied";
  r = qeltool({"convert", "icons"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: icons: " + why + fix, r.err);
  r = qeltool({"convert", "icons", "out.qel", "name"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: icons: " + why + fix, r.err);
  // In CMake's terms, which take files, there is no fix to name.
  r = qeltool({"convert", "--fixes", "cmake", "icons", "out.qel", "name"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: icons: " + why + "\n", r.err);
  // explain and show read one file, and name no -o.
  r = qeltool({"explain", "icons"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: icons: " + why + "\n", r.err);
  EXPECT_EQ((std::vector<std::string>{"a.bmp", "b.bmp", "c.png"}), [&] {
    std::vector<std::string> files;
    for (const auto &e : fs::directory_iterator(dir_))
      if (e.is_regular_file()) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
  }());
}

}  // namespace
