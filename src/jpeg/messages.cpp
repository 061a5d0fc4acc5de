// libjpeg's messages, told in qeltool's words.
#include "jpeg/messages.h"

#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// libjpeg's words less the prefix of damaged data or of a warning, first
// letter lower but for a name ("Huffman").
std::string plain(const char *message) {
  std::string text = message;
  for (const char *prefix : {"Corrupt JPEG data: ", "Warning: "}) {
    // The prefixes are tried in turn: "Corrupt JPEG data: bad Huffman code" becomes "bad Huffman
    // code". A text shorter than a prefix can't match it.
    if (text.compare(0, std::strlen(prefix), prefix) == 0) text.erase(0, std::strlen(prefix));
  }
  // The second letter must be lower case, so an acronym such as "JFIF" keeps its capitals. The
  // size test comes first, as text[1] is read after it.
  if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z' &&
      text.compare(0, 7, "Huffman") != 0) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

}  // namespace

// A code listed here lets decoding go on with a note; the reader stops at every other warning.
bool jpegWarningPassedOver(int code) {
  return code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM || code == JWRN_BOGUS_ICC;
}

// The code goes unused: the reader keeps only its notes' texts and passes 0.
std::string jpegPassedOver(int, const char *message) { return "libjpeg warned: " + plain(message); }

std::string jpegStopReason(int code, const char *message) {
  switch (code) {
    case JERR_OUT_OF_MEMORY:
      return "out of memory";
    // libjpeg turns to a backing store once max_memory_to_use, set by the reader, is exceeded.
    case JERR_NO_BACKING_STORE:
    case JERR_TFILE_CREATE:
      return "its decoding takes more memory than it is allowed";
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_JPEG_EOF:
      return "its image data is damaged: " + plain(message);
    default:
      return "its data is damaged: " + plain(message);
  }
}
