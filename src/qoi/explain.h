// What a QOI file is, for a person, and what each command makes of it.
#ifndef MKQEL_QOI_EXPLAIN_H
#define MKQEL_QOI_EXPLAIN_H

#include <string>

#include "common/explanation.h"
#include "image/compositing.h"
#include "io/source.h"
#include "qoi/reader.h"

// Describes the QOI file `in` (memory or a regular file: it is read more
// than once), called `file` in the text: its size, what its header says
// (the image's size, its channels, its colour space), its transparency,
// the bytes after its end marker, what mkqel says of it, and what qeltool
// convert says of it with `options`, and with `composite`'s background,
// where one is given.
Explanation explainQoi(ByteSource &in, const std::string &file, const QoiReadOptions &options,
                       const CompositeOptions &composite);

#endif
