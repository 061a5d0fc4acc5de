// Icon names: the one rule for what may prefix an icon's identifiers.
#include "qel/names.h"

#include <cctype>
#include <cstring>
#include <iterator>

#include "common/limits.h"

namespace {

// C up to C23, and C++ up to C++20, with the alternative operator names.
const char *const kCKeywords[] = {"_Alignas",
                                  "_Alignof",
                                  "_Atomic",
                                  "_BitInt",
                                  "_Bool",
                                  "_Complex",
                                  "_Decimal128",
                                  "_Decimal32",
                                  "_Decimal64",
                                  "_Generic",
                                  "_Imaginary",
                                  "_Noreturn",
                                  "_Static_assert",
                                  "_Thread_local",
                                  "alignas",
                                  "alignof",
                                  "auto",
                                  "bool",
                                  "break",
                                  "case",
                                  "char",
                                  "const",
                                  "constexpr",
                                  "continue",
                                  "default",
                                  "do",
                                  "double",
                                  "else",
                                  "enum",
                                  "extern",
                                  "false",
                                  "float",
                                  "for",
                                  "goto",
                                  "if",
                                  "inline",
                                  "int",
                                  "long",
                                  "nullptr",
                                  "register",
                                  "restrict",
                                  "return",
                                  "short",
                                  "signed",
                                  "sizeof",
                                  "static",
                                  "static_assert",
                                  "struct",
                                  "switch",
                                  "thread_local",
                                  "true",
                                  "typedef",
                                  "typeof",
                                  "typeof_unqual",
                                  "union",
                                  "unsigned",
                                  "void",
                                  "volatile",
                                  "while"};

const char *const kCxxKeywords[] = {
    "and",      "and_eq",           "asm",       "bitand",      "bitor",     "catch",    "char16_t",
    "char32_t", "char8_t",          "class",     "co_await",    "co_return", "co_yield", "compl",
    "concept",  "const_cast",       "consteval", "constinit",   "decltype",  "delete",   "dynamic_cast",
    "explicit", "export",           "friend",    "mutable",     "namespace", "new",      "noexcept",
    "not",      "not_eq",           "operator",  "or",          "or_eq",     "private",  "protected",
    "public",   "reinterpret_cast", "requires",  "static_cast", "template",  "this",     "throw",
    "try",      "typeid",           "typename",  "using",       "virtual",   "wchar_t",  "xor",
    "xor_eq"};

template <size_t N>
bool among(const char *const (&words)[N], const char *name) {
  for (const char *w : words) {
    if (std::strcmp(w, name) == 0) return true;
  }
  return false;
}

}  // namespace

namespace {

// Why `text` names no icon; empty when it can.
std::string whyNot(const std::string &text) {
  const char *name = text.c_str();
  const auto *p = reinterpret_cast<const unsigned char *>(name);
  if (!(std::isalpha(*p) && *p < 128) && *p != '_') return "is not a C identifier";
  for (; *p; ++p) {
    if (!((std::isalnum(*p) && *p < 128) || *p == '_')) return "is not a C identifier";
  }
  if (text.size() != std::strlen(name)) return "is not a C identifier";  // a NUL inside
  if (text.size() > kIconNameMost) return nameTooLong();
  if (among(kCKeywords, name)) return "is a C keyword";
  if (among(kCxxKeywords, name)) return "is a C++ keyword";
  // Names that begin with two underscores, or one and a capital, belong to
  // the compiler and its library (__func__, __LINE__, _Pragma).
  if (name[0] == '_' && (name[1] == '_' || (name[1] >= 'A' && name[1] <= 'Z'))) {
    return "is reserved for the compiler and its library";
  }
  return "";
}

}  // namespace

Result checkIconName(const std::string &name) {
  const std::string why = whyNot(name);
  return why.empty() ? Result::done() : Result::misused(why, Result::About::Request);
}

std::vector<std::string> iconKeywords() {
  std::vector<std::string> words(std::begin(kCKeywords), std::end(kCKeywords));
  words.insert(words.end(), std::begin(kCxxKeywords), std::end(kCxxKeywords));
  return words;
}
