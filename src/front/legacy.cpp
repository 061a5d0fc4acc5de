// mkqel's job: a bitmap read by the old rules into the icon source
// writer, kept apart from the rest of the front so that mkqel links no
// reader but the bitmap's.
#include "bmp/reader.h"
#include "front/front.h"
#include "qel/writer.h"

LegacyResult convertAsMkqel(ByteSource &in, Destination &out, const std::string &name) {
  LegacyResult result;
  result.read = withMemoryChecked([&] {
    QelWriter writer(out, name);
    const Result read = readBmp(in, &writer);
    // The pixel text of a reading that stopped on the way is written too.
    result.written = writer.finish();
    return read;
  });
  return result;
}

int bmp2qel(FILE *in, FILE *out, const char *name) {
  ByteSource source(in);
  StreamDestination destination(out);
  return convertAsMkqel(source, destination, name).read.ok() ? 1 : 0;
}
