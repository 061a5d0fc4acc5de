// Where qeltool's output goes: every kind of OUT, for convert and unpack,
// and what each leaves at its path; signals and file-size limits that end
// a run on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bmp/writer.h"
#include "helpers.h"
#include "process.h"
#include "qel/reader.h"
#include "scratch.h"

namespace fs = std::filesystem;

namespace {

// What a row needs of the system, checked before it runs.
enum class Needs { Nothing, LinksAndFifos, Root, RootAndMount };

struct OutCase {
  const char *name;
  Needs needs;
  // Makes what stands at OUT in `dir`; returns OUT as the command is given it.
  std::function<std::string(const std::string &dir)> make;
  int status;
  // The message after "qeltool: OUT: " ("" when the run is quiet).
  const char *message;
  // What is found at `checked` (relative to the folder) afterwards: the
  // output, the old text, or a device or folder, unchanged.
  enum Left { Output, OldText, Same } left;
  std::string checked;
  // Run as another user where the test runs as root, whom no permission
  // stops: the row is about what a user may not do.
  bool asUser = false;
};

void PrintTo(const OutCase &c, std::ostream *os) { *os << c.name; }

const char *const kOld = "an older text, longer than the new one will be ...............";

std::string old(const std::string &dir, const std::string &name) {
  writeFile(dir + "/" + name, kOld);
  return name;
}

void link(const std::string &target, const std::string &at) { fs::create_symlink(target, at); }

// A folder anyone may write, with the sticky bit, as /tmp is.
void stickyFolder(const std::string &path) {
  fs::create_directory(path);
  fs::permissions(path, fs::perms(01777));
}

// `count` links, each naming the next, the last naming "target" (an old
// text); OUT is the first.
std::string linkChain(const std::string &d, int count) {
  old(d, "target");
  std::string next = "target";
  for (int i = count; i >= 1; --i) {
    const std::string name = i == 1 ? "out" : "link" + std::to_string(i);
    link(next, d + "/" + name);
    next = name;
  }
  return std::string("out");
}

// A way to run, with what the command writes and reads.
struct Command {
  const char *name;
  bool binary;
};

void PrintTo(const Command &c, std::ostream *os) { *os << c.name; }

class OutputKinds : public ScratchFolder,
                    public testing::WithParamInterface<std::tuple<OutCase, Command>> {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
    writeFile(path("arrow.qel"), kArrowText);
  }
  // What the command writes: the text, or the bitmap of the text.
  std::string expected(bool binary) const {
    if (!binary) return nativeText(kArrowText);
    QelIcon icon;
    EXPECT_TRUE(readIconText(kArrowText, &icon).ok());
    return asString(bmpOf(icon.image));
  }
  RunResult run(const Command &command, const std::string &out, RunOptions options = {},
                const std::string &qeltool = QELTOOL_PATH) const {
    options.cwd = dir_;
    if (std::string(command.name) == "convert") {
      return runUnderTest(qeltool, {"convert", "arrow.bmp", out, "arrow"}, options);
    }
    return runUnderTest(qeltool, {"unpack", "arrow.qel", out}, options);
  }
};

bool skipFor(Needs needs, std::string *why) {
  switch (needs) {
    case Needs::Nothing: return false;
    case Needs::LinksAndFifos:
      *why = "no symbolic links or named pipes here";
      return !hasLinksAndFifos();
    case Needs::Root:
      *why = "this row needs root, to make a device node";
      return !isRoot();
    case Needs::RootAndMount:
      *why = "this row needs root, to bind-mount a file";
      return !isRoot();
  }
  return false;
}

TEST_P(OutputKinds, LeaveWhatTheRuleSays) {
  const auto &[c, command] = GetParam();
  std::string why;
  if (skipFor(c.needs, &why)) GTEST_SKIP() << why;
  std::string out;
  try {
    out = c.make(dir_);
  } catch (const std::exception &e) {
    GTEST_SKIP() << "cannot make the row's OUT here: " << e.what();
  }
  if (out.empty()) GTEST_SKIP() << "cannot make the row's OUT here";
  const fs::path checked = fs::path(dir_) / c.checked;
  const bool wasLink = fs::is_symlink(path(out));
  const fs::path linkTarget = wasLink ? fs::read_symlink(path(out)) : fs::path();
  const fs::file_type before = fs::symlink_status(checked).type();

  RunOptions options;
  std::string qeltool = QELTOOL_PATH;
  if (c.asUser && isRoot()) {
    // The user must reach the folder, the input, OUT and the program. The
    // build's qeltool may lie under a folder that only root may enter (as
    // mktemp -d makes): setpriv execs it still holding root's capabilities,
    // but valgrind, when it wraps the run, opens it as the user. So the user
    // runs a copy kept here.
    fs::permissions(dir_, fs::perms(0755));
    fs::permissions(path("arrow.bmp"), fs::perms(0644));
    fs::permissions(path("arrow.qel"), fs::perms(0644));
    giveToNobody(checked.string());
    fs::create_directory(path("bin"));
    fs::permissions(path("bin"), fs::perms(0755));
    qeltool = path("bin/") + fs::path(QELTOOL_PATH).filename().string();
    fs::copy_file(QELTOOL_PATH, qeltool);
    fs::permissions(qeltool, fs::perms(0755));
    options.asNobody = true;
    // test(1) asks as the user, having dropped root's capabilities with
    // the exec: a folder above this one may still be closed to it.
    const RunResult reach =
        ::run("test", {"-r", qeltool, "-a", "-x", qeltool, "-a", "-r", path("arrow.bmp")}, options);
    if (reach.status != 0) {
      GTEST_SKIP() << "the user nobody cannot reach " << dir_ << ", where its copy of qeltool is";
    }
  }
  RunResult r;
  std::string read;
  if (std::string(c.name) == "fifo") {
    // A reader at the other end, for as long as the command writes.
    RunOptions readerOptions;
    readerOptions.cwd = dir_;
    Child reader("cat", {out}, readerOptions, false);
    r = run(command, out, options, qeltool);
    read = reader.wait().out;
  } else {
    r = run(command, out, options, qeltool);
  }
  EXPECT_EQ(c.status, r.status) << r.err;
  EXPECT_EQ(c.message[0] ? "qeltool: " + out + ": " + c.message + "\n" : std::string(), r.err);
  if (std::string(c.name) == "standardOutput") {
    // Captured, a text stream's line ends read as LF.
    EXPECT_EQ(command.binary ? expected(true) : std::string(kArrowText), r.out);
  } else if (std::string(c.name) == "fifo") {
    EXPECT_EQ(expected(command.binary), read);
  }
  switch (c.left) {
    case OutCase::Output:
      EXPECT_TRUE(fs::is_regular_file(checked));
      EXPECT_EQ(expected(command.binary), readFile(checked.string()));
      break;
    case OutCase::OldText:
      EXPECT_EQ(kOld, readFile(checked.string()));
      break;
    case OutCase::Same:
      EXPECT_EQ(before, fs::symlink_status(checked).type());
      break;
  }
  if (wasLink) {
    EXPECT_TRUE(fs::is_symlink(path(out)));
    EXPECT_EQ(linkTarget, fs::read_symlink(path(out)));
  }
  // No temporary file stays, here or where a copy in place was made.
  for (const auto &e : fs::recursive_directory_iterator(dir_)) {
    EXPECT_EQ(std::string::npos, e.path().filename().string().find(".qeltool-")) << e.path();
  }
  if (std::string(c.name) == "bindMounted") ::run("umount", {path(out)});
  if (std::string(c.name) == "readOnlyFolder") fs::permissions(path("ro"), fs::perms(0755));
  if (std::string(c.name) == "readOnly") fs::permissions(path("out"), fs::perms(0644));
}

std::vector<OutCase> outCases() {
  return {
      {"regular", Needs::Nothing, [](const std::string &d) { return old(d, "out"); }, 0, "", OutCase::Output,
       "out"},
      {"missing", Needs::Nothing, [](const std::string &) { return std::string("out"); }, 0, "",
       OutCase::Output, "out"},
      {"readOnly", Needs::Nothing,
       [](const std::string &d) {
         old(d, "out");
         fs::permissions(d + "/out", fs::perms(0444));
         return std::string("out");
       },
       1, "is read-only", OutCase::OldText, "out"},
      {"symlink", Needs::LinksAndFifos,
       [](const std::string &d) {
         old(d, "target");
         link("target", d + "/out");
         return std::string("out");
       },
       0, "", OutCase::Output, "target"},
      {"danglingSymlink", Needs::LinksAndFifos,
       [](const std::string &d) {
         link("target", d + "/out");
         return std::string("out");
       },
       0, "", OutCase::Output, "target"},
      {"linkChain", Needs::LinksAndFifos,
       [](const std::string &d) {
         fs::create_directory(d + "/sub");
         old(d, "sub/target");
         link("sub/target", d + "/middle");
         link("middle", d + "/out");
         return std::string("out");
       },
       0, "", OutCase::Output, "sub/target"},
      {"fifo", Needs::LinksAndFifos,
       [](const std::string &d) { return makeFifo(d + "/out") ? std::string("out") : std::string(); }, 0, "",
       OutCase::Same, "out"},
      {"characterDevice", Needs::Root,
       [](const std::string &d) { return fs::path(makeDevice(d, Device::Zero)).filename().string(); }, 0, "",
       OutCase::Same, "zero"},
      {"nullDevice", Needs::Root,
       [](const std::string &d) { return fs::path(makeDevice(d, Device::Null)).filename().string(); }, 0, "",
       OutCase::Same, "null"},
      {"fullDevice", Needs::Root,
       [](const std::string &d) { return fs::path(makeDevice(d, Device::Full)).filename().string(); }, 1,
       "cannot write: No space left on device", OutCase::Same, "full"},
      {"standardOutput", Needs::Nothing, [](const std::string &) { return std::string("-"); }, 0, "",
       OutCase::Same, "arrow.bmp"},
      {"folder", Needs::Nothing,
       [](const std::string &d) {
         fs::create_directory(d + "/out");
         return std::string("out");
       },
       1, "is a folder; name a file", OutCase::Same, "out"},
      {"throughAFile", Needs::Nothing,
       [](const std::string &d) {
         old(d, "file");
         return std::string("file/out");
       },
       1, "cannot create: Not a directory", OutCase::OldText, "file"},
      {"readOnlyFolder", Needs::LinksAndFifos,
       [](const std::string &d) {
         fs::create_directory(d + "/ro");
         old(d, "ro/out");
         fs::permissions(d + "/ro", fs::perms(0555));
         return std::string("ro/out");
       },
       0, "", OutCase::Output, "ro/out", true},
      {"bindMounted", Needs::RootAndMount,
       [](const std::string &d) {
         old(d, "out");
         old(d, "mounted");
         if (run("mount", {"--bind", d + "/mounted", d + "/out"}).status != 0) return std::string();
         return std::string("out");
       },
       0, "", OutCase::Output, "mounted"},
      // Links as the kernel follows them, whatever fs.protected_symlinks
      // says: not another user's in a sticky folder anyone may write, on
      // any name of the path; the folder owner's are followed there.
      {"stickyLinkOfAnother", Needs::Root,
       [](const std::string &d) {
         old(d, "target");
         stickyFolder(d + "/sticky");
         link("../target", d + "/sticky/out");
         giveToNobody(d + "/sticky/out");
         return std::string("sticky/out");
       },
       1, "is another user's link in a sticky folder that anyone may write; it is not followed", OutCase::OldText,
       "target"},
      {"stickyFolderLinkOfAnother", Needs::Root,
       [](const std::string &d) {
         fs::create_directory(d + "/real");
         old(d, "real/out");
         stickyFolder(d + "/sticky");
         link("../real", d + "/sticky/folder");
         giveToNobody(d + "/sticky/folder");
         return std::string("sticky/folder/out");
       },
       1, "is another user's link in a sticky folder that anyone may write; it is not followed", OutCase::OldText,
       "real/out"},
      {"stickyLinkOfTheFolderOwner", Needs::Root,
       [](const std::string &d) {
         old(d, "target");
         stickyFolder(d + "/sticky");
         giveToNobody(d + "/sticky");
         link("../target", d + "/sticky/out");
         giveToNobody(d + "/sticky/out");
         return std::string("sticky/out");
       },
       0, "", OutCase::Output, "target"},
      // The kernel follows 40 links in a path, and no more.
      {"linkChainOf40", Needs::LinksAndFifos, [](const std::string &d) { return linkChain(d, 40); }, 0, "",
       OutCase::Output, "target"},
      {"linkChainOf41", Needs::LinksAndFifos, [](const std::string &d) { return linkChain(d, 41); }, 1,
       "cannot create: Too many levels of symbolic links", OutCase::OldText, "target"},
      // A name of 255 bytes, with no extension: unpack writes a BMP by
      // such a name, and convert takes it (a name of an image it refuses).
      {"name255", Needs::Nothing, [](const std::string &) { return std::string(255, 'n'); }, 0, "",
       OutCase::Output, std::string(255, 'n')},
  };
}

INSTANTIATE_TEST_SUITE_P(
    Outs, OutputKinds,
    testing::Combine(testing::ValuesIn(outCases()),
                     testing::Values(Command{"convert", false}, Command{"unpack", true})),
    [](const auto &info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// Many files at once go by the same rule, each on its own: another user's
// link planted among the OUTs in a sticky folder that anyone may write is
// refused, and the file it names left as it was; the other INs convert.
class ManyOutputs : public ScratchFolder {};

TEST_F(ManyOutputs, GoByTheRuleEachOnItsOwn) {
  if (!isRoot()) GTEST_SKIP() << "this test needs root, to give a link to another user";
  writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  writeFile(path("other.bmp"), asString(exampleBitmap("arrow.bmp")));
  old(dir_, "target");
  stickyFolder(path("sticky"));
  link("../target", path("sticky/arrow.qel"));
  giveToNobody(path("sticky/arrow.qel"));
  const RunResult r = runQeltool({"convert", "-o", "sticky", "arrow.bmp", "other.bmp"}, [&] {
    RunOptions o;
    o.cwd = dir_;
    return o;
  }());
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: sticky/arrow.qel: is another user's link in a sticky folder that anyone may write; it is not "
            "followed\nqeltool: sticky: 1 of 2 icons not converted\n",
            r.err);
  EXPECT_EQ(kOld, readFile(path("target")));
  EXPECT_TRUE(fs::is_symlink(path("sticky/arrow.qel")));
  std::string other = kArrowText;
  for (size_t at; (at = other.find("arrow")) != std::string::npos;) other.replace(at, 5, "other");
  EXPECT_EQ(nativeText(other), readFile(path("sticky/other.qel")));
  EXPECT_EQ((std::vector<std::string>{"arrow.qel", "other.qel"}), [&] {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(path("sticky"))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }());
}

class Signals : public ScratchFolder {};

// Waits until `child` writes its temporary file in `dir`: one with a name,
// or one with none where the system makes such files (and says which
// files a process holds). False if none comes.
bool waitForTemporary(const Child &child, const std::string &dir) {
  for (int wait = 0; wait < 60000; ++wait) {
    if (temporariesIn(dir) + unnamedTemporariesOf(child, dir) > 0) return true;
    sleepMilliseconds(1);
  }
  return false;
}

// Each signal that ends a process removes the temporary file first, and
// OUT is as it was; a temporary file with no name is left by nothing, not
// even SIGKILL, which no process can catch. Where the system makes such
// files, the temporary file is one: it never has a name in the folder.
TEST_F(Signals, RemoveTheTemporaryFile) {
  if (!hasSignals()) GTEST_SKIP() << "this system sends no signals";
  slowBitmap(path("slow.bmp"));
  writeFile(path("out.qel"), kOld);
  const bool nameless = makesUnnamedFiles(dir_);
  std::vector<int> numbers = signalsThatEndAProcess();
  numbers.push_back(9);  // SIGKILL
  for (const int number : numbers) {
    SCOPED_TRACE(number);
    RunOptions options;
    options.cwd = dir_;
    Child child(QELTOOL_PATH, {"convert", "slow.bmp", "out.qel", "slow"}, options);
    // Sent once the temporary file is there, as the text is being written.
    ASSERT_TRUE(waitForTemporary(child, dir_)) << "no temporary file appeared";
    const bool unnamed = unnamedTemporariesOf(child, dir_) > 0;
    if (nameless) {
      EXPECT_TRUE(unnamed && temporariesIn(dir_) == 0) << "a temporary file with a name";
    }
    if (number == 9 && !unnamed) {
      // A named one, which SIGKILL leaves.
      child.signal(number);
      child.wait();
      continue;
    }
    child.signal(number);
    const RunResult r = child.wait();
    EXPECT_EQ(-1, r.status) << r.err;
    EXPECT_EQ(0u, temporariesIn(dir_));
    EXPECT_EQ(kOld, readFile(path("out.qel")));
  }
}

// A limit on the size of a file is a write that fails, and says so, for a
// named OUT and for standard output (here a file, as a shell's redirection
// makes it).
TEST_F(Signals, AFileSizeLimitIsAWriteError) {
  if (!canLimitFileSize()) GTEST_SKIP() << "this system sets no limit on the size of a process's files";
  writeFile(path("big.bmp"), asString(makeBmp(filled(8, 1024, 1024, 200, 256))));
  writeFile(path("out.qel"), kOld);
  for (const char *out : {"out.qel", "-"}) {
    SCOPED_TRACE(out);
    RunOptions options;
    options.cwd = dir_;
    options.fileKiB = 2048;
    const RunResult r = runQeltool({"convert", "big.bmp", out, "big"}, options);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("qeltool: " + std::string(out) + ": cannot write: File too large\n", r.err);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(kOld, readFile(path("out.qel")));
    EXPECT_EQ(0u, temporariesIn(dir_));
  }
}

// Where the system has no /proc (a root of its own without it, as a
// small build root may be), a file with no name cannot be given one: the
// temporary file beside OUT has a name from the start. It is removed all
// the same, when a write fails and when a signal ends the run, and OUT is
// left as it was. Root only.
class NoProc : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    if (!hasSignals() || !makesRootsWithoutProc()) GTEST_SKIP() << "a root of its own needs root, and no emulator";
    root_ = path("root");
    // The program and the libraries it loads, each at its own path.
    const RunResult loaded = ::run("ldd", {QELTOOL_PATH});
    ASSERT_EQ(0, loaded.status) << loaded.err;
    std::vector<std::string> copied;
    std::istringstream words(loaded.out);
    for (std::string word; words >> word;) {
      if (word[0] == '/') copied.push_back(word);
    }
    for (const std::string &library : copied) {
      fs::create_directories(root_ + fs::path(library).parent_path().string());
      fs::copy_file(library, root_ + library);
    }
    fs::copy_file(QELTOOL_PATH, root_ + "/qeltool");
    fs::create_directories(work());
    // chroot's own statuses: it could not enter the root, or start the
    // program there (a scratch folder that runs no program, say).
    const int started = ::run("chroot", inRoot({"--version"})).status;
    if (started >= 125 && started <= 127) GTEST_SKIP() << "qeltool does not start in a root of its own here";
  }
  std::string work() const { return root_ + "/work"; }
  // qeltool with `args`, in the root, from its top (paths as "work/...").
  std::vector<std::string> inRoot(std::vector<std::string> args) const {
    args.insert(args.begin(), {root_, "/qeltool"});
    return args;
  }
  std::string root_;
};

TEST_F(NoProc, ATemporaryFileWithANameIsLeftByNoFailure) {
  writeFile(work() + "/arrow.bmp", asString(exampleBitmap("arrow.bmp")));
  writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  RunOptions options;
  options.cwd = dir_;
  ASSERT_EQ(0, runQeltool({"convert", "arrow.bmp", "arrow.qel", "arrow"}, options).status);
  RunResult r = ::run("chroot", inRoot({"convert", "work/arrow.bmp", "work/arrow.qel", "arrow"}));
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(readFile(path("arrow.qel")), readFile(work() + "/arrow.qel"));

  // A write that fails.
  writeFile(work() + "/big.bmp", asString(makeBmp(filled(8, 1024, 1024, 200, 256))));
  writeFile(work() + "/out.qel", kOld);
  RunOptions limited;
  limited.fileKiB = 2048;
  r = ::run("chroot", inRoot({"convert", "work/big.bmp", "work/out.qel", "big"}), limited);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: work/out.qel: cannot write: File too large\n", r.err);
  EXPECT_EQ(kOld, readFile(work() + "/out.qel"));
  EXPECT_EQ(0u, temporariesIn(work()));

  // A signal, once the temporary file is there by its name.
  slowBitmap(work() + "/slow.bmp");
  Child child("chroot", inRoot({"convert", "work/slow.bmp", "work/out.qel", "slow"}), RunOptions(), false);
  bool named = false;
  for (int wait = 0; wait < 60000 && !named; ++wait) {
    named = temporariesIn(work()) > 0;
    if (!named) sleepMilliseconds(1);
  }
  ASSERT_TRUE(named) << "no temporary file with a name appeared";
  child.signal(15);  // SIGTERM
  r = child.wait();
  EXPECT_EQ(-1, r.status) << r.err;
  EXPECT_EQ(0u, temporariesIn(work()));
  EXPECT_EQ(kOld, readFile(work() + "/out.qel"));
  EXPECT_EQ((std::vector<std::string>{"arrow.bmp", "arrow.qel", "big.bmp", "out.qel", "slow.bmp"}), files(work()));
}

// Four at once, on four threads: a signal removes every one.
TEST_F(NoProc, EveryTemporaryFileWithANameIsRemovedByASignal) {
  std::vector<std::string> args{"convert", "-j", "4", "-o", "work/out"};
  for (int i = 0; i < 4; ++i) {
    const std::string name = "slow" + std::to_string(i) + ".bmp";
    slowBitmap(work() + "/" + name);
    args.push_back("work/" + name);
  }
  fs::create_directory(work() + "/out");
  writeFile(work() + "/out/slow0.qel", kOld);
  Child child("chroot", inRoot(args), RunOptions(), false);
  size_t named = 0;
  for (int wait = 0; wait < 60000 && named < 4; ++wait) {
    named = temporariesIn(work() + "/out");
    if (named < 4) sleepMilliseconds(1);
  }
  ASSERT_EQ(4u, named) << "the four temporary files with names did not appear";
  child.signal(15);  // SIGTERM
  const RunResult r = child.wait();
  EXPECT_EQ(-1, r.status) << r.err;
  EXPECT_EQ(0u, temporariesIn(work() + "/out"));
  EXPECT_EQ(kOld, readFile(work() + "/out/slow0.qel"));
}

}  // namespace

namespace {

// Where OUT is written in place: a file on the test's own file system,
// bind-mounted over OUT, so that no rename can replace OUT (the mount
// point is busy) and the text is copied into the file. Root only.
class InPlace : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    if (!isRoot() || !hasLinksAndFifos()) GTEST_SKIP() << "mounts need root";
  }
  void TearDown() override {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::run("umount", {*it});
    ScratchFolder::TearDown();
  }
  // Mounts `what` (a file or a file system's source) at `at`, with `args`
  // before them; false where it cannot be done here.
  bool mount(const std::vector<std::string> &args) {
    if (::run("mount", args).status != 0) return false;
    mounts_.push_back(args.back());
    return true;
  }
  // OUT, named `out`, as the file `file` mounted over it.
  bool mountOver(const std::string &file, const std::string &out) {
    writeFile(path(out), "");
    return mount({"--bind", file, path(out)});
  }
  std::vector<std::string> mounts_;
};

// The text of NAME for a bitmap of `width` x `height` pixels of index 0.
std::string zeroText(const std::string &dir, int32_t width, int32_t height, const std::string &bmp) {
  BmpLayout s = filled(8, width, 1, 0, 1);
  s.height = height;
  const Bytes head = makeBmp(s);
  writeFile(dir + "/" + bmp, asString(head));
  fs::resize_file(dir + "/" + bmp, head.size() + uint64_t(width) * uint64_t(height - 1));
  return bmp;
}

// A full disk fails before OUT is touched: its room is set aside first
// (tmpfs), or what goes past its old end is written first and cut off
// again (ext2, which sets no room aside).
TEST_F(InPlace, AFullDiskLeavesOutAsItWas) {
  zeroText(dir_, 512, 512, "big.bmp");  // a text of some 520 KB
  struct FileSystem {
    const char *name;
    std::vector<std::string> make;  // what makes its image, if any
    std::vector<std::string> mount;
  };
  const std::string image = path("ext2.img");
  const FileSystem systems[] = {
      {"tmpfs", {}, {"-t", "tmpfs", "-o", "size=256k", "tmpfs"}},
      {"ext2", {"mkfs.ext2", "-q", "-F", "-b", "1024", image, "512"}, {"-o", "loop", image}},
  };
  for (const FileSystem &f : systems) {
    SCOPED_TRACE(f.name);
    const std::string small = path(std::string("small-") + f.name);
    fs::create_directory(small);
    if (!f.make.empty()) {
      std::vector<std::string> rest(f.make.begin() + 1, f.make.end());
      if (::run(f.make[0], rest).status != 0) {
        std::cout << "skipped " << f.name << ": cannot make its image here\n";
        continue;
      }
    }
    std::vector<std::string> args = f.mount;
    args.push_back(small);
    if (!mount(args)) {
      std::cout << "skipped " << f.name << ": cannot mount it here\n";
      continue;
    }
    writeFile(small + "/old.qel", kOld);
    const std::string out = std::string("out-") + f.name + ".qel";
    ASSERT_TRUE(mountOver(small + "/old.qel", out));
    RunOptions options;
    options.cwd = dir_;
    const RunResult r = runQeltool({"convert", "big.bmp", out, "big"}, options);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("qeltool: " + out + ": cannot write: No space left on device\n", r.err);
    EXPECT_EQ(kOld, readFile(path(out)));
    EXPECT_EQ(0u, temporariesIn(dir_));
  }
}

// An OUT with holes in it (a sparse file) takes room where it is written
// over, not only past its end: that room too is set aside before a byte
// is written, so a full disk still leaves OUT as it was, for a text
// shorter than OUT and for one longer, whose part past OUT's old end
// would fit.
TEST_F(InPlace, AFullDiskLeavesOutWithHolesAsItWas) {
  zeroText(dir_, 512, 512, "big.bmp");
  RunOptions options;
  options.cwd = dir_;
  ASSERT_EQ(0, runQeltool({"convert", "big.bmp", "text.qel", "big"}, options).status);
  const uint64_t text = fs::file_size(path("text.qel"));
  ASSERT_GT(text, uint64_t{400} << 10);
  const std::string small = path("small");
  fs::create_directory(small);
  if (!mount({"-t", "tmpfs", "-o", "size=256k", "tmpfs", small})) GTEST_SKIP() << "cannot mount a tmpfs here";
  const struct {
    const char *what;
    uint64_t size;
  } olds[] = {
      {"OUT longer than the text", text + (uint64_t{512} << 10)},
      {"OUT shorter than the text by 128 KiB", text - (uint64_t{128} << 10)},
  };
  int n = 0;
  for (const auto &old : olds) {
    SCOPED_TRACE(old.what);
    const std::string file = small + "/old" + std::to_string(n) + ".qel";
    const std::string out = "out" + std::to_string(n++) + ".qel";
    writeFile(file, kOld);
    fs::resize_file(file, old.size);
    const std::string before = readFile(file);
    ASSERT_TRUE(mountOver(file, out));
    const RunResult r = runQeltool({"convert", "big.bmp", out, "big"}, options);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("qeltool: " + out + ": cannot write: No space left on device\n", r.err);
    EXPECT_TRUE(before == readFile(path(out))) << "OUT was written over";
    EXPECT_EQ(0u, temporariesIn(dir_));
  }
}

// Writers of one OUT in place at the same time follow one another: OUT is
// one of their texts, whole, never a mix of them. Their texts differ in
// every value and in length, so that a mix shows wherever it falls.
TEST_F(InPlace, WritersFollowOneAnother) {
  if (underWrapper()) GTEST_SKIP() << "a wrapper runs 30 conversions too slowly";
  writeFile(path("target.qel"), kOld);
  ASSERT_TRUE(mountOver(path("target.qel"), "out.qel"));
  std::vector<std::pair<std::string, std::vector<std::string>>> commands;
  std::vector<std::string> texts;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "icon" + std::to_string(i);
    writeFile(path(name + ".bmp"), asString(makeBmp(filled(8, 1024, 512 + 16 * i, static_cast<uint8_t>(i), 16))));
    commands.push_back(underTest(QELTOOL_PATH, {"convert", name + ".bmp", "out.qel", name}));
    RunOptions options;
    options.cwd = dir_;
    EXPECT_EQ(0, runQeltool({"convert", name + ".bmp", name + ".qel", name}, options).status);
    texts.push_back(readFile(path(name + ".qel")));
  }
  for (int round = 0; round < 3; ++round) {
    RunOptions options;
    options.cwd = dir_;
    for (const RunResult &r : runTogether(commands, options)) EXPECT_EQ(0, r.status) << r.err;
    const std::string now = readFile(path("out.qel"));
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), now)) << "round " << round << ": a mix of texts";
  }
}

// The lock is the system's own: while another program holds OUT locked,
// a writer in place waits, and writes once the lock is let go.
TEST_F(InPlace, AWriterWaitsForALockOnOut) {
  if (!hasSignals()) GTEST_SKIP() << "a command is left running only where there are signals";
  writeFile(path("icon.bmp"), asString(exampleBitmap("arrow.bmp")));
  RunOptions options;
  options.cwd = dir_;
  ASSERT_EQ(0, runQeltool({"convert", "icon.bmp", "text.qel", "icon"}, options).status);
  writeFile(path("target.qel"), kOld);
  ASSERT_TRUE(mountOver(path("target.qel"), "out.qel"));
  std::unique_ptr<FileLock> lock(new FileLock(path("target.qel")));
  ASSERT_TRUE(lock->held());
  Child child(QELTOOL_PATH, {"convert", "icon.bmp", "out.qel", "icon"}, options);
  // Once it holds OUT open, it is at the lock: given time, it writes nothing.
  bool opened = false;
  for (int wait = 0; wait < 60000 && !opened; ++wait) {
    for (const std::string &open : child.openFiles()) opened = opened || open == path("out.qel");
    if (!opened) sleepMilliseconds(1);
  }
  if (!opened) {
    lock.reset();
    child.wait();
    GTEST_SKIP() << "this system tells no files a process holds open";
  }
  // A writer that did not wait writes a text this small at once, though
  // a loaded machine may take a while to run it.
  bool written = false;
  for (int wait = 0; wait < 100 && !written; ++wait) {
    sleepMilliseconds(10);
    written = readFile(path("target.qel")) != kOld;
  }
  EXPECT_FALSE(written) << "written while OUT was locked";
  lock.reset();
  const RunResult r = child.wait();
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(readFile(path("text.qel")), readFile(path("target.qel")));
}

// A signal that comes while OUT is being written in place waits for the
// copy to be whole: the run ends by it, and OUT holds the whole new text.
TEST_F(InPlace, ASignalWaitsForTheCopy) {
  if (!hasSignals()) GTEST_SKIP() << "this system sends no signals";
  if (underWrapper()) GTEST_SKIP() << "a wrapper writes a text of 134 MB too slowly";
  zeroText(dir_, 8192, 8192, "large.bmp");  // a text of some 134 MB
  writeFile(path("target.qel"), kOld);
  ASSERT_TRUE(mountOver(path("target.qel"), "out.qel"));
  RunOptions options;
  options.cwd = dir_;
  Child child(QELTOOL_PATH, {"convert", "large.bmp", "out.qel", "large"}, options);
  // What goes past OUT's old end is written first: once OUT grows, the
  // copy is under way.
  bool copying = false;
  for (int wait = 0; wait < 200000 && !copying; ++wait) {
    copying = fs::file_size(path("target.qel")) > std::string(kOld).size();
    if (!copying) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_TRUE(copying) << "OUT never grew";
  child.signal(15);  // SIGTERM
  const RunResult r = child.wait();
  EXPECT_EQ(-1, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, runQeltool({"convert", "large.bmp", "again.qel", "large"}, options).status);
  const uintmax_t size = fs::file_size(path("again.qel"));
  EXPECT_EQ(size, fs::file_size(path("target.qel")));
  EXPECT_TRUE(readFile(path("again.qel")) == readFile(path("target.qel"))) << "OUT is not the whole text";
  EXPECT_EQ(0u, temporariesIn(dir_));
}

#if defined(MKQEL_SLOW_WRITES)
// The same in a set, on threads: each OUT written in place when a signal
// comes is whole afterwards, old or new, though its copy lasts far longer
// than any wait with a bound (each megabyte written 0.7 s late), whichever
// signal ends the run. The three signals go to three runs at once.
TEST_F(InPlace, ASignalWaitsForEveryCopyOfASet) {
  if (!hasSignals() || !startsThreads()) GTEST_SKIP() << "this system sends no signals, or starts no threads";
  if (underWrapper()) GTEST_SKIP() << "a wrapper writes a text of 33 MB too slowly";
  zeroText(dir_, 4096, 4096, "a.bmp");  // a text of some 33 MB
  zeroText(dir_, 4096, 4096, "b.bmp");
  RunOptions options;
  options.cwd = dir_;
  ASSERT_EQ(0, runQeltool({"convert", "-j", "2", "-o", "new", "a.bmp", "b.bmp"}, options).status);
  const std::vector<int> signals{15, 2, 1};  // SIGTERM, SIGINT, SIGHUP
  std::vector<std::unique_ptr<Child>> children;
  for (const int signal : signals) {
    const std::string run = "run" + std::to_string(signal);
    for (const char *stem : {"a", "b"}) {
      fs::create_directories(path(run + "/out"));
      writeFile(path(run + "/target-" + stem + ".qel"), kOld);
      ASSERT_TRUE(mountOver(path(run + "/target-" + stem + ".qel"), run + "/out/" + stem + ".qel"));
    }
    children.emplace_back(new Child("env", {"LD_PRELOAD=" MKQEL_SLOW_WRITES, "MKQEL_SLOW_WRITE_MS=700",
                                            QELTOOL_PATH, "convert", "-j", "2", "-o", run + "/out", "a.bmp", "b.bmp"},
                                    options, false));
  }
  for (size_t k = 0; k < signals.size(); ++k) {
    SCOPED_TRACE(signals[k]);
    const std::string run = "run" + std::to_string(signals[k]);
    bool copying = false;
    for (int wait = 0; wait < 600000 && !copying; ++wait) {
      copying = fs::file_size(path(run + "/target-a.qel")) > std::string(kOld).size() ||
                fs::file_size(path(run + "/target-b.qel")) > std::string(kOld).size();
      if (!copying) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_TRUE(copying) << "no OUT grew";
    children[k]->signal(signals[k]);
  }
  for (size_t k = 0; k < signals.size(); ++k) {
    SCOPED_TRACE(signals[k]);
    const std::string run = "run" + std::to_string(signals[k]);
    const RunResult r = children[k]->wait();
    EXPECT_EQ(-1, r.status) << r.err;
    EXPECT_EQ("", r.err);
    for (const char *stem : {"a", "b"}) {
      const std::string left = readFile(path(run + "/target-" + stem + ".qel"));
      EXPECT_TRUE(left == kOld || left == readFile(path(std::string("new/") + stem + ".qel")))
          << stem << ".qel is neither old nor new: " << left.size() << " bytes";
    }
    EXPECT_EQ(0u, temporariesIn(path(run + "/out")));
  }
}
#endif

}  // namespace

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A link in DIR, written through by a set, over every mode bit of DIR
// that the rule reads or might be taken to (sticky, written by its group,
// by others) and every owner of the link (this user, DIR's owner, neither):
// it is refused only where DIR is sticky and anyone may write it and the
// link is neither this user's nor DIR's owner's.
using StickyLinks = ScratchFolder;

TEST_F(StickyLinks, EveryModeBitAndEveryOwner) {
  if (!isRoot() || !hasLinksAndFifos()) GTEST_SKIP() << "links owned by others need root";
  const std::string dir = dir_;
  writeFile(dir + "/arrow.bmp", asString(exampleBitmap("arrow.bmp")));
  RunOptions options;
  options.cwd = dir;
  ASSERT_EQ(0, runQeltool({"convert", "arrow.bmp", "new.qel", "arrow"}, options).status);
  const std::string text = readFile(dir + "/new.qel");
  const uid_t folderOwner = 12346, neither = 12345;
  for (const mode_t bits : {mode_t{0}, mode_t{S_ISVTX}, mode_t{S_IWGRP}, mode_t{S_IWOTH}, mode_t{S_ISVTX | S_IWGRP},
                            mode_t{S_ISVTX | S_IWOTH}, mode_t{S_IWGRP | S_IWOTH}, mode_t{S_ISVTX | S_IWGRP | S_IWOTH}}) {
    for (const uid_t owner : {geteuid(), folderOwner, neither}) {
      SCOPED_TRACE(std::to_string(bits) + " " + std::to_string(owner));
      fs::remove_all(dir + "/out");
      fs::create_directory(dir + "/out");
      ASSERT_EQ(0, chown((dir + "/out").c_str(), folderOwner, 0));
      ASSERT_EQ(0, chmod((dir + "/out").c_str(), 0755 | bits));
      writeFile(dir + "/target.qel", kOld);
      fs::create_symlink("../target.qel", dir + "/out/arrow.qel");
      ASSERT_EQ(0, lchown((dir + "/out/arrow.qel").c_str(), owner, 0));
      const RunResult r = runQeltool({"convert", "-o", "out", "arrow.bmp"}, options);
      const bool refused = (bits & S_ISVTX) != 0 && (bits & S_IWOTH) != 0 && owner == neither;
      EXPECT_EQ(refused ? 1 : 0, r.status);
      EXPECT_EQ(refused ? "qeltool: out/arrow.qel: is another user's link in a sticky folder that anyone may write; "
                          "it is not followed\nqeltool: out: 1 of 1 icon not converted\n"
                        : "",
                r.err);
      EXPECT_EQ(refused ? std::string(kOld) : text, readFile(dir + "/target.qel"));
    }
  }
}

}  // namespace
#endif
