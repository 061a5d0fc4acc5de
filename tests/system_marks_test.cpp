// The marks of the temporary files that a signal removes before the
// process ends: which paths the table takes, how many at once, and a place
// given back taken again.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "system/signals.h"

namespace {

// A path of `length` characters in a folder that does not exist, told
// apart by `tag`: a signal during the test has nothing to remove.
std::string markedPath(size_t length, int tag) {
  std::string path = "/no-such-folder-of-qeltool/" + std::to_string(tag) + "-";
  path.resize(length > path.size() ? length : path.size(), 'x');
  return path;
}

TEST(Marks, TakeAPathUpToTheLongestATableEntryHolds) {
#if defined(_WIN32)
  const bool limited = false;  // the table holds each path as a string
#else
  const bool limited = true;  // 4,096 bytes an entry, with its NUL
#endif
  struct Case {
    size_t length;
    bool taken;
  };
  for (const Case c : {Case{30, true}, Case{4095, true}, Case{4096, !limited}, Case{70000, !limited}}) {
    int mark = -1;
    const Result marked = removeOnInterrupt(markedPath(c.length, 0), &mark);
    EXPECT_EQ(marked.ok(), c.taken) << c.length << " characters";
    if (marked.ok()) {
      EXPECT_GE(mark, 0) << c.length << " characters";
      keepOnInterrupt(mark);
    } else {
      EXPECT_EQ(mark, -1) << c.length << " characters";
    }
  }
}

TEST(Marks, HoldTwoHundredAndFiftySixAtOnceAndTakeAGivenBackPlaceAgain) {
  std::vector<int> marks;
  for (int i = 0; i < 256; ++i) {
    int mark = -1;
    ASSERT_TRUE(removeOnInterrupt(markedPath(40, i), &mark).ok()) << "mark " << i;
    marks.push_back(mark);
  }
  EXPECT_EQ(std::set<int>(marks.begin(), marks.end()).size(), marks.size()) << "each file a place of its own";
  int full = -1;
  EXPECT_FALSE(removeOnInterrupt(markedPath(40, 256), &full).ok()) << "a 257th mark";
  EXPECT_EQ(full, -1);
  keepOnInterrupt(marks[100]);
  int again = -1;
  EXPECT_TRUE(removeOnInterrupt(markedPath(40, 257), &again).ok());
  EXPECT_EQ(again, marks[100]);
  marks[100] = again;
  for (const int mark : marks) keepOnInterrupt(mark);
}

}  // namespace
