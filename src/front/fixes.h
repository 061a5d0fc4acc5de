// How the command says to fix a refusal that carries a code: the library's
// words (Result::describe()) say what was found, and the command adds the
// option that mends it. Other fronts word the same codes in their own
// terms (the page its controls, the CMake functions their keywords).
#ifndef MKQEL_FRONT_FIXES_H
#define MKQEL_FRONT_FIXES_H

#include <string>

#include "common/result.h"

// "; pass --background RRGGBB to put them on a colour" for pixels that
// are not opaque, "; pass --max-pixels N to raise it" for too many
// pixels, "; pass -o DIR ..." for a folder given as convert's one IN, ""
// for a result with no fix the command names.
std::string commandFix(const Result &r);

// describe() and the command's fix after it.
std::string describedForCommand(const Result &r);

// Whose terms a fix is worded in: the command's options, or the keywords
// of mkqel_add_icon and mkqel_add_icons, which run the command with
// --fixes cmake. (The page words its own, by the code, after describe().)
enum class FixTerms { Command, CMake };
// "; give BACKGROUND RRGGBB to put them on a colour" for pixels that are
// not opaque, in CMake's terms; the functions have no keyword for the
// limit of pixels, and name none.
std::string cmakeFix(const Result &r);
// describe() and the fix in `terms` after it.
std::string describedFor(const Result &r, FixTerms terms);

#endif
