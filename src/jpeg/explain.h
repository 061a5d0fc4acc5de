// What a JPEG file is, for a person, and what each command makes of it.
#ifndef MKQEL_JPEG_EXPLAIN_H
#define MKQEL_JPEG_EXPLAIN_H

#include <string>

#include "common/explanation.h"
#include "image/compositing.h"
#include "io/source.h"
#include "jpeg/reader.h"

// Describes the JPEG file `in` (memory or a regular file: it is read more
// than once), called `file` in the text: its size, its header (size,
// coding, components and their colour space and sampling, orientation),
// what mkqel says of it, and what qeltool convert says of it with
// `options`, and with `composite`'s background, where one is given.
Explanation explainJpeg(ByteSource &in, const std::string &file, const JpegReadOptions &options,
                        const CompositeOptions &composite);

#endif
