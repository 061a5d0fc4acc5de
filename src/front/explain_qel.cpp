// The round trip of an icon source for explain, done in memory by the
// front's own jobs: the bitmap unpack writes of the icon, then convert of
// that bitmap with the icon's name (and const where it is).
#include "front/explain_qel.h"

#include <new>

#include "bmp/writer.h"
#include "front/front.h"
#include "io/destination.h"
#include "qel/explain.h"

namespace {

Result convertedBack(const QelIcon &icon, std::string *text) {
  MemoryDestination bitmap;
  bitmap.open(true);
  BmpWriter bmp(bitmap);
  giveImage(icon.image, bmp);
  Result r = bmp.finish();
  if (r.ok()) r = bitmap.commit();
  if (!r.ok()) return r;
  const std::string &bytes = bitmap.bytes();
  ByteSource in(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
  ConvertOptions options;
  options.name = icon.name;
  options.constant = icon.constant;
  MemoryDestination out;
  r = convert(in, options, out);
  // Memory that cannot be had is explain's own failure, not a refusal of
  // the conversion it tells of.
  if (r.kind == Result::Kind::OutOfMemory) {
    if (r.bytes > 0) throw MemoryShortage(static_cast<size_t>(r.bytes));
    throw std::bad_alloc();
  }
  if (r.ok()) *text = out.bytes();
  return r;
}

}  // namespace

Explanation explainIconSource(ByteSource &in, const std::string &file, const ReadOptions &,
                              const CompositeOptions &) {
  return explainQel(in, file, convertedBack);
}
