// What a set's run came to, in one line, where a file failed: how many of
// its icons were not converted, and what of the manifest was not written.
#ifndef MKQEL_FRONT_SUMMARY_H
#define MKQEL_FRONT_SUMMARY_H

#include <string>

#include "front/set.h"

// "3 of 30 icons not converted; icons.h and icons.c not written", or ""
// where every file converted.
std::string setSummary(const SetPlan &plan, const SetOptions &options, const SetOutcome &done);

#endif
