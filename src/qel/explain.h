// What explain says of an icon source file: its form, size, palette and
// values, and what converting the image it came from gives.
#ifndef MKQEL_QEL_EXPLAIN_H
#define MKQEL_QEL_EXPLAIN_H

#include <string>

#include "common/explanation.h"
#include "io/source.h"

// Reads `in` (memory or a regular file), calling it `file`. It converts
// (Explanation::converts) when it reads and the bitmap unpack writes of it
// converts again.
Explanation explainQel(ByteSource &in, const std::string &file);

#endif
