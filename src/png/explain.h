// What a PNG file is, for a person, and what each command makes of it.
#ifndef MKQEL_PNG_EXPLAIN_H
#define MKQEL_PNG_EXPLAIN_H

#include <string>

#include "common/explanation.h"
#include "image/compositing.h"
#include "io/source.h"
#include "png/reader.h"

// Describes the PNG file `in` (memory or a regular file: it is read more
// than once), called `file` in the text: its size, its header, its pixels
// and their transparency, the chunks that change nothing, what mkqel says
// of it, and what qeltool convert says of it with `options`, and with
// `composite`'s background, where one is given.
Explanation explainPng(ByteSource &in, const std::string &file, const PngReadOptions &options,
                       const CompositeOptions &composite);

#endif
