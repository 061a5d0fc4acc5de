// Icon names: each prefixes the identifiers an icon source file declares.
#ifndef MKQEL_NAMES_H
#define MKQEL_NAMES_H

#include <string>
#include <vector>

// Why `name` cannot name an icon in C and C++ ("is not a C identifier",
// "is a C keyword", "is a C++ keyword"), or null when it can.
const char *badIconName(const char *name);

// Every keyword that no icon may be named: C's up to C23, then C++'s up to
// C++20 with the alternative operator names.
std::vector<std::string> iconKeywords();

#endif
