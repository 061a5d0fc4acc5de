// The icon source reader: the text the icon source writer writes
// (qel_writer.h) read back into its icon name and its image.
//
// The text is C: two #defines, then one array, of unsigned char or const
// unsigned char. The array's first value,
// in the indexed form, is the palette count less one; then come the
// palette (red, green, blue), the pixels and one closing 0. Comments, the
// form's own "//qel8" line among them, count as white space: which form
// the text is comes from the array's name, the icon's name alone (direct
// colour) or with "_bits" (indexed). Any line ends, any white space
// between tokens and C comments are read; a value outside 0 to 255 (the
// text of a failed conversion) is refused.
#ifndef MKQEL_QEL_READER_H
#define MKQEL_QEL_READER_H

#include <string>

#include "common/result.h"
#include "image/image.h"
#include "io/source.h"
#include "kernels/kernels.h"

struct QelIcon {
  std::string name;       // the identifiers' prefix
  bool constant = false;  // the array is const unsigned char
  Image image;
};

// Reads the text of `in` (memory or a regular file; a file is read a
// window at a time) into `icon`. Sizes are checked against the text's
// length before anything is allocated for them. A text that is no such
// icon is refused, with the line where it stops being one. Values in the
// shape the writer writes them are read by `blocks`'s block reader, or,
// when it is null, one at a time like any others.
Result readQel(ByteSource &in, QelIcon *icon, const Kernels *blocks = &kernels());

// The same, with the image given to `sink` as it is read (so that what it
// costs is what the sink keeps): begin once the palette is read, the
// pixel values in runs, end once the whole text is read.
Result readQelInto(ByteSource &in, ImageSink &sink);

// The most values the head of a text (its #defines and the array's
// opening, in the first `count` bytes) calls for, with the largest palette
// a first value may give; 0 where those bytes hold no such head.
uint64_t qelValuesCalledFor(const unsigned char *first, size_t count);

#endif
