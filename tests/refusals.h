// The bitmaps the strict conversion refuses, in one table shared by the
// tests of the conversion and of qeltool: the input, what the outcome
// holds, and the reason a person is told.
#ifndef MKQEL_TESTS_REFUSALS_H
#define MKQEL_TESTS_REFUSALS_H

#include <ostream>
#include <vector>

#include "bmp_builder.h"
#include "bmp/facts.h"

struct Refusal {
  const char *name;
  Bytes input;
  Result::Kind kind;  // under the strict rules: Refused or Truncated
  Field field;         // when refused: the field, and what it held
  int64_t found;
  const char *reason;  // describe()'s text
  // What mkqel's lenient conversion does with it: refuse it too, with an
  // empty output; cut it short; or convert it.
  enum Lenient { RefusesToo, CutsShort, Converts } lenient;
};

const std::vector<Refusal> &refusals();
// Those that qeltool reads as bitmaps: all but the files that begin as PNG
// files do, which its PNG reader reads.
std::vector<Refusal> bitmapRefusals();

inline void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }

#endif
