// Icon names: each prefixes the identifiers an icon source file declares.
#ifndef MKQEL_NAMES_H
#define MKQEL_NAMES_H

#include <cstddef>
#include <string>
#include <vector>

// The longest icon name: its identifiers (NAME_height the longest) stay
// within what every compiler takes.
constexpr size_t kMaxIconName = 255;

// Why `name` cannot name an icon in C and C++ ("is not a C identifier",
// "is longer than 255 characters", "is reserved for the compiler and its
// library", "is a C keyword", "is a C++ keyword"), or null when it can.
// convert, unpack and mkqel_add_icon hold names to this one rule.
const char *badIconName(const char *name);

// Every keyword that no icon may be named: C's up to C23, then C++'s up to
// C++20 with the alternative operator names.
std::vector<std::string> iconKeywords();

#endif
