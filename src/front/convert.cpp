// The conversion: the bitmap reader feeding the icon source writer.
#include "front/convert.h"

#include "qel/writer.h"

Outcome convertBitmap(FILE *in, FILE *out, const char *name, const BmpReadOptions &options) {
  QelWriter writer(out, name);
  Outcome o = readBmp(in, out != nullptr ? &writer : nullptr, options);
  // The pixel text of a reading that stopped on the way is written too.
  if (out != nullptr) o.writeError = writer.finish();
  return o;
}

Outcome convertBitmap(const unsigned char *data, size_t size, FILE *out, const char *name,
                      const BmpReadOptions &options) {
  QelWriter writer(out, name);
  Outcome o = readBmp(data, size, out != nullptr ? &writer : nullptr, options);
  if (out != nullptr) o.writeError = writer.finish();
  return o;
}

int bmp2qel(FILE *in, FILE *out, const char *name) {
  return convertBitmap(in, out, name).converted() ? 1 : 0;
}
