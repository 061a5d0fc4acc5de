// A fixture that gives each test a folder of its own, removed afterwards.
#ifndef MKQEL_TESTS_SCRATCH_H
#define MKQEL_TESTS_SCRATCH_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "system.h"

class ScratchFolder : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = makeScratchFolder("mkqel-test");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  // The names in the folder (or in `folder`), sorted.
  std::vector<std::string> files(const std::string &folder = "") const {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(folder.empty() ? dir_ : folder)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};

#endif
