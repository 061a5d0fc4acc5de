// Icon names: each prefixes the identifiers an icon source file declares.
// A name is given, and then held to the rule, or made from a file's name,
// and then always within it.
#ifndef MKQEL_QEL_NAMES_H
#define MKQEL_QEL_NAMES_H

#include <string>
#include <vector>

#include "common/result.h"
#include "image/image.h"

// Whether `name` can name an icon in C and C++: a refusal says why in a
// phrase ("is not a C identifier", "is longer than 255 characters", "is
// reserved for the compiler and its library", "is a C keyword", "is a C++
// keyword"). convert, unpack and mkqel_add_icon hold names to this one
// rule.
Result checkIconName(const std::string &name);
// The same, for an icon of `form`: its identifiers (NAME_height,
// NAME_width, and the array, NAME_bits or, in the direct-colour form, NAME
// alone) must not be main or a name the C standard library declares
// ("would name the direct-colour array time, which the C standard library
// declares").
Result checkIconName(const std::string &name, Form form);

// Every keyword that no icon may be named: C's up to C23, then C++'s up to
// C++20 with the alternative operator names.
std::vector<std::string> iconKeywords();
// main, and every name the C standard library's headers declare or define.
std::vector<std::string> iconLibraryNames();

// The name made from a file's name, when none is given: the rule that
// qeltool, mkqel_add_icon and mkqel_add_icons share, and that the Meson
// and make examples use through qeltool.
//   1. The file's stem, by the path rule (common/paths.h): its name
//      after the last folder separator, less its extension, from its last
//      dot (a name whose only dot is its first, ".icon", has none).
//   2. `prefix` before it, then every byte that is no letter, digit or
//      underscore of ASCII made an underscore ("folder-pictures" gives
//      folder_pictures, "café" caf__).
//   3. A name that is empty, starts with a digit, is a C or C++ keyword,
//      is reserved (__x, _X), is main or a name of the C standard library
//      gets "icon_" before it ("48x48-logo" gives icon_48x48_logo, "int"
//      icon_int, "time" icon_time).
//   4. Cut to its first 255 characters.
// A made name passes checkIconName in either form.
std::string madeIconName(const std::string &path, const std::string &prefix = "");
// Whether `prefix` may start made names: letters, digits and underscores.
bool isNamePrefix(const std::string &prefix);

#endif
