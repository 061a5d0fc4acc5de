// What an SVG file is, for a person, and what convert makes of it.
#ifndef MKQEL_SVG_EXPLAIN_H
#define MKQEL_SVG_EXPLAIN_H

#include <string>

#include "common/explanation.h"
#include "image/compositing.h"
#include "io/source.h"
#include "svg/reader.h"

// Describes the SVG `in` (memory or a regular file), called `file`: its
// size in bytes, the width, height and viewBox it states, its own size
// and the size it is drawn at with `options`, whether it holds text,
// its pixels' transparency, what mkqel says of it, and what qeltool
// convert says of it, with `composite`'s background where one is given.
Explanation explainSvg(ByteSource &in, const std::string &file, const SvgReadOptions &options,
                       const CompositeOptions &composite);

#endif
