// What a WebP file is, for a person, and what convert makes of it.
#ifndef MKQEL_WEBP_EXPLAIN_H
#define MKQEL_WEBP_EXPLAIN_H

#include <string>

#include "common/explanation.h"
#include "image/compositing.h"
#include "io/source.h"
#include "webp/reader.h"

// Describes the WebP file `in` (memory or a regular file: it is read more
// than once), called `file` in the text: its size, what its header says
// (size, lossy or lossless, alpha, an animation's frames and loops), its
// transparency, what mkqel says of it, and what qeltool convert says of
// it with `options` (the frame among them) and `composite`'s background,
// where one is given.
Explanation explainWebp(ByteSource &in, const std::string &file, const WebpReadOptions &options,
                        const CompositeOptions &composite);

#endif
