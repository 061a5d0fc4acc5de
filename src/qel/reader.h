// The icon source reader: the text the icon source writer writes
// (qel_writer.h) read back into its icon name and its image.
//
// The text is C: two #defines, then one array. The array's first value,
// in the indexed form, is the palette count less one; then come the
// palette (red, green, blue), the pixels and one closing 0. Comments, the
// form's own "//qel8" line among them, count as white space: which form
// the text is comes from the array's name, the icon's name alone (direct
// colour) or with "_bits" (indexed). Any line ends, any white space
// between tokens and C comments are read; a value outside 0 to 255 (the
// text of a failed conversion) is refused.
#ifndef MKQEL_QEL_READER_H
#define MKQEL_QEL_READER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/error.h"
#include "image/image.h"
#include "kernels/kernels.h"

struct QelIcon {
  std::string name;  // the identifiers' prefix
  Image image;
};

// Reads the `size` bytes of text at `text` into `icon`. Sizes are checked
// against the text's length before anything is allocated for them.
// Returns false with `err` (its line and what) when the text is no such
// icon. Values in the shape the writer writes them are read by `blocks`'s
// block reader, or, when it is null, one at a time like any others.
bool readQel(const char *text, size_t size, QelIcon *icon, Error *err,
             const Kernels *blocks = &kernels());
// The same for a regular file of `size` bytes, read a window at a time. A
// read that fails sets `err`'s code.
bool readQel(FILE *in, uint64_t size, QelIcon *icon, Error *err,
             const Kernels *blocks = &kernels());

// The same, with the image given to `sink` as it is read (so that what it
// costs is what the sink keeps): begin once the palette is read, the
// pixel values in runs, end once the whole text is read. An image the sink
// does not accept is read no further.
bool readQelInto(const char *text, size_t size, ImageSink &sink, Error *err);
bool readQelInto(FILE *in, uint64_t size, ImageSink &sink, Error *err);

#endif
