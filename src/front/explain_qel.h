// Explaining an icon source in the front: the icon source's own explainer
// (qel/explain.h), given the front's convert for what qeltool convert of
// its unpacked image gives.
#ifndef MKQEL_FRONT_EXPLAIN_QEL_H
#define MKQEL_FRONT_EXPLAIN_QEL_H

#include <string>

#include "common/explanation.h"
#include "front/formats.h"
#include "io/source.h"

Explanation explainIconSource(ByteSource &in, const std::string &file, const ReadOptions &options,
                              const CompositeOptions &composite);

#endif
