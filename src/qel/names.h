// Icon names: each prefixes the identifiers an icon source file declares.
#ifndef MKQEL_QEL_NAMES_H
#define MKQEL_QEL_NAMES_H

#include <string>
#include <vector>

#include "common/result.h"

// Whether `name` can name an icon in C and C++: a refusal says why in a
// phrase ("is not a C identifier", "is longer than 255 characters", "is
// reserved for the compiler and its library", "is a C keyword", "is a C++
// keyword"). convert, unpack and mkqel_add_icon hold names to this one
// rule.
Result checkIconName(const std::string &name);

// Every keyword that no icon may be named: C's up to C23, then C++'s up to
// C++20 with the alternative operator names.
std::vector<std::string> iconKeywords();

#endif
