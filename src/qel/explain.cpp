// Explaining an icon source: the text read as unpack reads it, what it
// holds, and the text the round trip gives (unpack's image converted again
// with the same name) set against the file's own.
#include "qel/explain.h"

#include <algorithm>
#include <string>

#include "bmp/format.h"
#include "common/text.h"

namespace {

// Only a count of exactly 1 takes the singular, so 0 gives "0 entries".
std::string plural(uint64_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Builds the report in the order its lines appear, and returns early with `converts` false if the
// text is refused or, later, if converting back is. The comparison at the end therefore runs only
// on a text that passed both.
Explanation explainQel(ByteSource &in, const std::string &file, ConvertBack convertBack) {
  uint64_t bytes = 0;
  in.size(&bytes);
  std::string text = fileLine(file, bytes);
  QelIcon icon;
  const Result read = readQel(in, &icon);
  if (!read.ok()) {
    text += "header: a C text, read as an icon source\n";
    const std::string where = read.line != 0 ? "line " + std::to_string(read.line) + ": " : "";
    text += "qeltool unpack: refuses it: " + where + read.describe() + "\n";
    text += "qeltool convert: refuses it: it converts images, not icon sources\n";
    return Explanation{text, false};
  }
  const ImageInfo &info = icon.image.info;
  const bool indexed = info.form == Form::Indexed;
  const std::string type = icon.constant ? "const unsigned char" : "unsigned char";
  const std::string array = indexed ? icon.name + "_bits" : icon.name;
  text += "header: icon source, the " + std::string(indexed ? "indexed" : "direct-colour") +
          " form: " + icon.name + "_height, " + icon.name + "_width and " + type + " " + array + "[]\n";
  text += "size: " + std::to_string(info.width) + " x " + std::to_string(info.height) + " pixels\n";
  // Widened before multiplying: 65536 x 65536 is 4294967296, which 32 bits would wrap to 0.
  const uint64_t pixels = uint64_t{static_cast<uint32_t>(info.width)} * static_cast<uint32_t>(info.height);
  if (indexed) {
    // A first value below -1 gives a negative count, which reads no
    // entries, as a bitmap's does.
    const std::string first = "a first value of " + std::to_string(highestIndexOf(info.paletteCount));
    // Both branches leave a parenthesis open for the shared ")" below to close.
    text += "palette: " +
            (info.paletteCount < 0 ? "none (" + first + ", a palette count of " + std::to_string(info.paletteCount)
                                   : plural(static_cast<uint64_t>(info.paletteCount), "entry", "entries") + " (" + first) +
            ")\n";
    unsigned largest = 0;
    for (size_t i = 0; i < icon.image.pixels.size(); ++i)
      largest = std::max<unsigned>(largest, icon.image.pixels[i]);
    // Three values an entry, so 16 entries give 48. The count comes from the entries held, as
    // `paletteCount` may be negative.
    text += "values: 1, then " + std::to_string(3 * info.palette.size()) + " for the palette, " +
            std::to_string(pixels) + " pixel indices and the closing 0";
    if (pixels > 0) {
      text += "; the largest index " + std::to_string(largest);
      // Compared as signed, so that with a count of 0 or less even index 0 is beyond the palette.
      // With 16 entries, 15 is within and 16 is not.
      if (static_cast<int64_t>(largest) >= info.paletteCount) text += ", beyond the palette";
    }
    text += "\n";
  } else {
    text += "values: red, green and blue for each of " + plural(pixels, "pixel", "pixels") +
            ", and the closing 0\n";
  }
  std::string again;
  const Result back = convertBack(icon, &again);
  // Whether it converts is settled here; a different layout found below doesn't change it.
  Explanation e{text, back.ok()};
  if (!back.ok()) {
    e.text += "qeltool convert of its unpacked image: refuses it: " + back.describe() + "\n";
    return e;
  }
  std::string original(static_cast<size_t>(bytes), '\0');
  // A text convert writes on Windows, in text mode, has CRLF line ends.
  std::string written = again;
#if defined(_WIN32)
  written.clear();
  for (const char c : again) written += c == '\n' ? "\r\n" : std::string(1, c);
#endif
  // The read must come first, as it fills `original` from offset 0 for the comparison. A failed
  // read counts as not the same.
  const bool same = in.readAt(0, &original[0], original.size()).ok() && original == written;
  e.text += same ? "qeltool convert of its unpacked image: gives this text again, byte for byte\n"
                 : "qeltool convert of its unpacked image: gives the same icon in convert's own layout\n";
  return e;
}
