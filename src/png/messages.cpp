// libpng's messages, told in qeltool's words.
#include "png/messages.h"

#include <cstring>

#include "common/text.h"

namespace {

// Turns libpng's message text into phrases for the user by matching prefixes and fragments, where
// the first match wins, so the order of the tests matters. The reader asks for a stop reason when
// a guarded call fails, and for the passed-over phrases once the whole file is read. Text that
// matches nothing is still reported, in libpng's words tidied by plain().
bool startsWith(const char *text, const char *prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// libpng's words, first letter lower, less a trailing " in IHDR".
std::string plain(const char *message) {
  std::string text = message;
  const std::string tail = " in IHDR";
  if (text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
    text.resize(text.size() - tail.size());
  }
  // A second capital marks an acronym or chunk name, which keeps its case: "Invalid bit depth"
  // becomes "invalid bit depth", but "IDAT: x" stays.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string pngStopReason(const char *m, const char *warning, bool cut) {
  // Tested first because readBytes() then raises its own "the input ended", which would otherwise
  // fall through to "not read".
  if (cut) return "the file is cut short: it ends before its IEND chunk";
  if (std::strstr(m, "CRC error") != nullptr) {
    return formatted("the CRC of its %.4s chunk is wrong: the file is damaged", m);
  }
  if (std::strcmp(m, "Invalid IHDR data") == 0 || startsWith(m, "IHDR: ")) {
    return "its IHDR chunk is not valid: " + plain(warning[0] != '\0' ? warning : m);
  }
  if (std::strstr(m, "Missing PLTE") != nullptr)
    return "a palette image with no PLTE chunk before its image data";
  if (std::strstr(m, "issing IHDR") != nullptr) return "it does not begin with an IHDR chunk";
  if (startsWith(m, "Not enough image data")) return "too little image data: it ends before the last row";
  if (std::strstr(m, "filter") != nullptr) return "its image data is damaged: a row has no valid filter type";
  if (startsWith(m, "IDAT: ")) return "its image data is damaged: " + plain(m + 6);
  if (startsWith(m, "PLTE: ")) return "its PLTE chunk is not valid: " + plain(m + 6);
  if (startsWith(m, "tRNS: ")) return "its tRNS chunk is not valid: " + plain(m + 6);
  // Must precede the general "out of place" test, which would match this message too.
  if (startsWith(m, "IEND: out of place")) return "it has no image data: no IDAT chunk comes before IEND";
  if (std::strstr(m, "out of place") != nullptr) return "its chunks are out of order: " + plain(m);
  if (std::strstr(m, "memory") != nullptr) return "out of memory";
  return "not read: " + plain(m);
}

std::string pngPassedOver(const char *warning) {
  if (std::strstr(warning, "CRC error") != nullptr) {
    return formatted("a %.4s chunk whose CRC is wrong (it changes nothing)", warning);
  }
  // The missing first letters let either case match. One shared phrase lets the reader's duplicate
  // check list these warnings once.
  if (std::strstr(warning, "xtra compress") != nullptr || std::strstr(warning, "oo much image data") != nullptr ||
      std::strstr(warning, "oo many IDAT") != nullptr) {
    return "image data beyond what its rows take";
  }
  return "libpng warned: " + plain(warning);
}
