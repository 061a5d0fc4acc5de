// The command's words for the fix of each refusal with a code.
#include "front/fixes.h"

// Chooses the advice that follows a refusal by its code, in the command's terms or CMake's; the
// count decides only between "it" and "them". Each fix begins with "; " or is empty, so it can be
// appended to describe() unconditionally.
std::string commandFix(const Result &r) {
  switch (r.code) {
    case Result::Code::NotOpaque:
      return std::string("; pass --background RRGGBB to put ") + (r.count == 1 ? "it" : "them") + " on a colour";
    case Result::Code::TooManyPixels:
      return "; pass --max-pixels N to raise it";
    case Result::Code::Folder:
      return "; pass -o DIR to convert the images in it (convert -o DIR FOLDER)";
    default:
      return "";
  }
}

std::string describedForCommand(const Result &r) { return r.describe() + commandFix(r); }

std::string cmakeFix(const Result &r) {
  // Codes that commandFix() answers, such as TooManyPixels, get no advice here.
  if (r.code != Result::Code::NotOpaque) return "";
  return std::string("; give BACKGROUND RRGGBB to put ") + (r.count == 1 ? "it" : "them") + " on a colour";
}

std::string describedFor(const Result &r, FixTerms terms) {
  return r.describe() + (terms == FixTerms::CMake ? cmakeFix(r) : commandFix(r));
}
