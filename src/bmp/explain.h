// What a bitmap is, for a person, and what each command makes of it.
#ifndef MKQEL_BMP_EXPLAIN_H
#define MKQEL_BMP_EXPLAIN_H

#include <string>

#include "common/explanation.h"
#include "io/source.h"

// Describes the bitmap read from `in` (memory or a regular file: it is
// read twice), called `file` in the text: its size, its header, its pixels
// and where they lie, its largest pixel index, what mkqel writes or why it
// refuses or cuts it short, and what the strict conversion says of it.
Explanation explainBmp(ByteSource &in, const std::string &file);

#endif
