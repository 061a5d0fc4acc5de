// A fixture for what the commands take: qeltool run in the test's folder
// under a limit on its address space, where such a limit holds (not under
// wine, AddressSanitizer or a wrapper such as valgrind).
#ifndef MKQEL_TESTS_MEMORY_LIMIT_H
#define MKQEL_TESTS_MEMORY_LIMIT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.h"
#include "process.h"
#include "scratch.h"
#include "system.h"

class MemoryLimited : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    if (!canLimitMemory()) GTEST_SKIP() << "no memory limit holds the command here (wine, or AddressSanitizer)";
    if (underWrapper()) GTEST_SKIP() << "address space limits do not work under a wrapper";
  }
  // qeltool under a limit of `mib` MiB, reading `input` through a pipe
  // when given.
  RunResult qeltool(const std::vector<std::string> &args, unsigned long mib,
                    const std::string *input = nullptr) const {
    RunOptions options;
    options.cwd = dir_;
    options.addressSpaceMiB = mib;
    if (input) {
      options.input = *input;
      options.pipedInput = true;
    }
    return runQeltool(args, options);
  }
  // A file whose header claims gigabytes, written as `name`: convert,
  // explain and show each refuse it for `reason` under 32 MiB, from the
  // file and through a pipe, with `options` given each.
  void expectRefusedAtLittleCost(const std::string &name, const std::string &file, const std::string &reason,
                                 const std::vector<std::string> &options = {}) {
    writeFile(path(name), file);
    auto with = [&](std::vector<std::string> args) {
      args.insert(args.begin() + 1, options.begin(), options.end());
      return args;
    };
    for (const bool piped : {false, true}) {
      SCOPED_TRACE(piped ? "through a pipe" : "from the file");
      const std::string in = piped ? "-" : name;
      const std::string *input = piped ? &file : nullptr;
      RunResult r = qeltool(with({"convert", in, "out.qel", "huge"}), 32, input);
      EXPECT_EQ(1, r.status);
      EXPECT_EQ("qeltool: " + in + ": " + reason, r.err);
      r = qeltool(with({"explain", in}), 32, input);
      EXPECT_EQ(1, r.status) << r.err;
      EXPECT_NE(std::string::npos, r.out.find("qeltool convert: refuses it: " + reason)) << r.out;
      r = qeltool(with({"show", in}), 32, input);
      EXPECT_EQ(1, r.status);
      EXPECT_EQ("qeltool: " + in + ": " + reason, r.err);
    }
  }
};

#endif
