// The name made from a file's name: one table of cases (tests/data/
// made_names.txt), which tests/made_names.cmake holds mkqel_add_icon's
// rule to as well, for the name rule and for qeltool convert as a user
// runs it; and the C library's names, which mkqel_add_icon keeps a copy of.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "helpers.h"
#include "process.h"
#include "qel/names.h"
#include "scratch.h"

namespace {

struct MadeName {
  std::string file, prefix, made, why;
};

std::vector<MadeName> madeNames() {
  std::ifstream in(MKQEL_TEST_DATA "/made_names.txt", std::ios::binary);
  std::vector<MadeName> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() == 3) fields.emplace_back();
    EXPECT_EQ(4u, fields.size()) << line;
    if (fields.size() == 4) rows.push_back({fields[0], fields[1], fields[2], fields[3]});
  }
  return rows;
}

TEST(MadeNames, FollowTheTable) {
  const std::vector<MadeName> rows = madeNames();
  ASSERT_GT(rows.size(), 20u);
  for (const MadeName &row : rows) {
    EXPECT_EQ(row.made, madeIconName(row.file, row.prefix)) << row.why;
    // Whatever the form, a made name is one the rule takes.
    EXPECT_TRUE(checkIconName(row.made, Form::Direct).ok()) << row.made;
    EXPECT_TRUE(checkIconName(row.made, Form::Indexed).ok()) << row.made;
    // Folders are not part of it.
    EXPECT_EQ(row.made, madeIconName("some.folder/" + row.file, row.prefix)) << row.why;
  }
}

class MadeNamesByCommand : public ScratchFolder {};

// qeltool convert IN: OUT is IN's file name less its extension, with .qel,
// and the icon is named after it, each case as the table says.
TEST_F(MadeNamesByCommand, NameTheIconAndItsFile) {
  const std::string arrow = asString(exampleBitmap("arrow.bmp"));
  for (const MadeName &row : madeNames()) {
    // A file name no system here can hold is the rule's alone.
    if (row.file.size() > 255) continue;
#if defined(_WIN32)
    if (row.file.back() == '.' || row.file.find('\xc3') != std::string::npos) continue;
#endif
    SCOPED_TRACE(row.why);
    const std::string folder = path("case");
    std::filesystem::create_directory(folder);
    writeFile(folder + "/" + row.file, arrow);
    std::vector<std::string> args{"convert"};
    if (!row.prefix.empty()) args.insert(args.end(), {"--prefix", row.prefix});
    args.insert(args.end(), {"--", row.file});
    RunOptions options;
    options.cwd = folder;
    const RunResult r = runQeltool(args, options);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    const size_t dot = row.file.rfind('.');
    const std::string out =
        folder + "/" + (dot == 0 || dot == std::string::npos ? row.file : row.file.substr(0, dot)) + ".qel";
    const std::string head = nativeText("//qel8\n#define " + row.made + "_height 2\n");
    EXPECT_EQ(head, readFile(out).substr(0, head.size()));
    std::filesystem::remove_all(folder);
  }
}

// Standard output takes IN's name; OUT's name wins over IN's.
TEST_F(MadeNamesByCommand, ComeFromOutThenIn) {
  writeFile(path("my-arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  RunOptions options;
  options.cwd = dir_;
  RunResult r = runQeltool({"convert", "my-arrow.bmp", "-"}, options);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(0u, r.out.find("//qel8\n#define my_arrow_height 2\n")) << r.out;
  r = runQeltool({"convert", "--prefix", "ui_", "my-arrow.bmp", "other-name.qel"}, options);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(0u,
            readFile(path("other-name.qel")).find(nativeText("//qel8\n#define ui_other_name_height 2\n")));
  options.input = asString(exampleBitmap("arrow.bmp"));
  options.pipedInput = true;
  r = runQeltool({"convert", "-", "piped.qel"}, options);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(0u, readFile(path("piped.qel")).find(nativeText("//qel8\n#define piped_height 2\n")));
}

// mkqel_add_icon mends made names by the same list of the C library's
// names, and refuses none that qeltool takes: the same words.
TEST(IconNames, MkqelAddIconKnowsTheSameLibraryNames) {
  const std::set<std::string> inCMake = cmakeListIn(MKQEL_ADD_ICON, "_MKQEL_LIBRARY_NAMES");
  const std::vector<std::string> known = iconLibraryNames();
  EXPECT_EQ(known.size(), std::set<std::string>(known.begin(), known.end()).size()) << "a name listed twice";
  EXPECT_EQ(std::set<std::string>(known.begin(), known.end()), inCMake);
  // No name is on both lists: a keyword is told as one.
  const std::vector<std::string> keywords = iconKeywords();
  for (const std::string &k : keywords) EXPECT_EQ(0u, inCMake.count(k)) << k;
}

}  // namespace
