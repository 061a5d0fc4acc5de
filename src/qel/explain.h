// What explain says of an icon source file: its form, size, palette and
// values, and what converting the image it came from gives.
#ifndef MKQEL_QEL_EXPLAIN_H
#define MKQEL_QEL_EXPLAIN_H

#include <string>

#include "common/explanation.h"
#include "common/result.h"
#include "io/source.h"
#include "qel/reader.h"

// The text qeltool convert writes of the image unpack makes of `icon`,
// with the icon's name (and const where it is), or why it refuses it.
// Converting is the front's job: it gives this.
using ConvertBack = Result (*)(const QelIcon &icon, std::string *text);

// Reads `in` (memory or a regular file), calling it `file`. It converts
// (Explanation::converts) when it reads and the image unpack makes of it
// converts again, by `convertBack`.
Explanation explainQel(ByteSource &in, const std::string &file, ConvertBack convertBack);

#endif
