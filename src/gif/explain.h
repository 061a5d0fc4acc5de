// What a GIF file is, for a person, and what convert makes of it.
#ifndef MKQEL_GIF_EXPLAIN_H
#define MKQEL_GIF_EXPLAIN_H

#include <string>

#include "common/explanation.h"
#include "gif/reader.h"
#include "image/compositing.h"
#include "io/source.h"

// Describes the GIF file `in` (memory or a regular file: it is read more
// than once), called `file` in the text: its header (version, screen,
// colour tables), its frames (how many, their tables, interlacing,
// transparency, disposal), its loop, and what qeltool convert says of the
// frame `options` asks for, with `composite`'s background where one is
// given.
Explanation explainGif(ByteSource &in, const std::string &file, const GifReadOptions &options,
                       const CompositeOptions &composite);

#endif
