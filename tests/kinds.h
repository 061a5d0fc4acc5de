// The kinds of image this build reads, in the order qeltool names them,
// for the tests of the texts that name them: each kind read through a
// library is named only where the build has that library.
#ifndef MKQEL_TESTS_KINDS_H
#define MKQEL_TESTS_KINDS_H

#include <string>
#include <vector>

#include "gif/reader.h"
#include "jpeg/reader.h"
#include "png/reader.h"
#include "qoi/reader.h"
#include "svg/reader.h"
#include "webp/reader.h"

struct KindOfBuild {
  const char *name;
  bool read;
};

// In qeltool's order; the icon source (read by show and --palette, not by
// convert) where `withSource`.
inline std::vector<KindOfBuild> kindsOfBuild(bool withSource) {
  return {{"BMP", true},
          {"PNG", pngSupported()},
          {"GIF", gifSupported()},
          {"JPEG", jpegSupported()},
          {"WebP", webpSupported()},
          {"QOI", qoiSupported()},
          {"SVG", svgSupported()},
          {"icon source", withSource}};
}

// "A", "A and B", "A, B and C", with `last` before the last.
inline std::string joinedKinds(const std::vector<std::string> &names, const std::string &last = " and ") {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? last : ", ";
    text += names[i];
  }
  return text;
}

// The kinds read, joined: "BMP, PNG and GIF".
inline std::string kindsRead(bool withSource, const std::string &last = " and ") {
  std::vector<std::string> names;
  for (const KindOfBuild &k : kindsOfBuild(withSource)) {
    if (k.read) names.push_back(k.name);
  }
  return joinedKinds(names, last);
}

// What --version says this build reads: "BMP, PNG, icon source", then
// " (built without GIF and QOI support)" for the libraries it lacks; of a
// qeltool built as this one but without the kinds `without` too.
inline std::string versionReads(const std::vector<std::string> &without = {}) {
  std::vector<std::string> lacking;
  std::string text;
  for (const KindOfBuild &k : kindsOfBuild(true)) {
    bool read = k.read;
    for (const std::string &w : without) read = read && w != k.name;
    if (read) {
      text += std::string(text.empty() ? "" : ", ") + k.name;
    } else {
      lacking.push_back(k.name);
    }
  }
  return lacking.empty() ? text : text + " (built without " + joinedKinds(lacking) + " support)";
}

#endif
