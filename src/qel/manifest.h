// The manifest of a set of icon sources: a header that declares every
// icon, for any translation unit of C or C++, and a source file that
// includes every icon source once, to be compiled once.
//
//   icons.h                                  icons.c
//   #ifndef icons_h                          #include "icons.h"
//   #define icons_h                          #include "arrow.qel"
//   extern "C" { (C++ only)                  #include "logo.qel"
//   #define arrow_height 2                   const struct icons_icon
//   #define arrow_width 11                       icons[icons_count] = {
//   extern unsigned char arrow_bits[];         {"arrow", 11, 2, icons_indexed, arrow_bits},
//   ...                                        {"logo", ...},
//   struct icons_icon { name, source,        };
//     width, height, form, data, bytes,     ...
//     key, key_index };
//   enum { icons_indexed, icons_direct,
//          icons_count = 2 };
//   extern const struct icons_icon icons[icons_count];
//
// Its #defines are those of the icon sources, word for word, so that C
// takes the two definitions as one. The source includes the header first:
// compiled as C++, a const array that the header declares extern keeps
// the linkage it declares.
#ifndef MKQEL_QEL_MANIFEST_H
#define MKQEL_QEL_MANIFEST_H

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "image/image.h"

// An icon as a manifest tells it: its name, the file name of its icon
// source (as the source file includes it, from the same folder), its
// size and form; the file name of the image it was made from, and the
// bytes of its array.
struct ManifestIcon {
  std::string name;
  std::string file;
  int32_t width = 0;
  int32_t height = 0;
  Form form = Form::Indexed;
  std::string source;
  uint64_t bytes = 0;
  // Its key colour (--key) as 0xRRGGBB, and the key's palette index (in
  // the direct form, -1); both -1 for an icon with no key.
  long key = -1;
  int keyIndex = -1;
};

struct ManifestTexts {
  std::string header;  // NAME.h
  std::string source;  // NAME.c
};

// The texts of manifest `name` for `icons`, in their order, declared
// const when `constant`. Refuses (misused, of the request) a name that
// the icon name rule refuses for a direct-colour icon (the table takes
// it), a name whose identifiers are an icon's too, two icons of one name,
// and an icon source's file name that an #include cannot hold.
Result manifestTexts(const std::string &name, const std::vector<ManifestIcon> &icons, bool constant,
                     ManifestTexts *texts);

#endif
