// What explain says of a file: lines for a person, and whether qeltool
// convert converts it. Each reader's room explains its own format.
#ifndef MKQEL_COMMON_EXPLANATION_H
#define MKQEL_COMMON_EXPLANATION_H

#include <string>

struct Explanation {
  std::string text;       // lines for a person, each ended by '\n'
  bool converts = false;  // whether qeltool convert converts the file
};

#endif
