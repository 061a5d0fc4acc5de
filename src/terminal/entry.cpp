// The terminal writer's entry in the table of outputs: what show draws
// with, named among no formats.
#include "front/formats.h"
#include "terminal/writer.h"

namespace {

std::unique_ptr<ImageWriter> terminalWriter(Destination &out, const WriteOptions &options) {
  return std::unique_ptr<ImageWriter>(new TerminalWriter(out, options.terminal));
}

}  // namespace

const OutputFormat kTerminalOutput{"terminal", always, nullptr, false, false, terminalWriter};
