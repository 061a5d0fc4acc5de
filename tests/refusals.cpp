/*
 * Builds the table of refused bitmaps and hands it out in two forms. Each row pairs input bytes
 * with the outcome expected of the strict conversion, the reason text, and what the lenient
 * conversion does with the same bytes. The rows are built once, on the first call of refusals(),
 * and then shared by reference; bitmapRefusals() filters that table into a fresh copy. A row holds
 * its name and reason as bare pointers, so these texts must live as long as the table and any copy
 * of it.
 */
#include "refusals.h"

#include "helpers.h"

namespace {

// Rows of this kind name the field at fault and the value it held. That value is 64 bits wide, so
// byte counts of 2^31 and 2^32 are held exactly.
constexpr auto R = Result::Kind::Refused;
// Rows of this kind carry None and a found of 0; what tells them apart is the reason text.
constexpr auto T = Result::Kind::Truncated;
constexpr auto Refuses = Refusal::RefusesToo;
// A truncation can go with this or with Refuses, depending on where the file ends. Within the
// first 54 bytes both conversions refuse, as with the 53 bytes of cutAtLastHeaderByte; past them
// the lenient one cuts short, as with cutInLongHeader, which has 70 of its 78 header bytes.
constexpr auto Cuts = Refusal::CutsShort;
// Goes with palette counts outside 1 to 256 and with pixel indices past the palette. The edges
// have rows of their own: 257 is the first count too many, and index 2 is the first beyond a
// palette of 2 entries.
constexpr auto Converts = Refusal::Converts;
// The field of a truncation is not looked at.
constexpr auto None = Field::Signature;

// Starts with its own semicolon, as it is appended to the words that name the header found.
const char *const kBmp3 = "; only 40- and 64-byte headers are read: write it with ImageMagick's "
                          "BMP3: prefix";

// Makes the rows afresh at each call, but the composed reason texts only at the first, since they
// are static. They are complete before the table in refusals() is, so they are also destroyed
// after it.
std::vector<Refusal> make() {
  const std::string bmp3 = kBmp3;
  // Static because the row keeps only the c_str() of this text: a plain local would be gone when
  // make() returns, leaving the row with a dangling pointer. The local bmp3 need not be static, as
  // its characters are copied into the sum.
  static const std::string version5 = "version 5 info header (124 bytes)" + bmp3;
  static const std::string version4 = "version 4 info header (108 bytes)" + bmp3;
  static const std::string os2 = "OS/2 1.x info header (12 bytes)" + bmp3;
  static const std::string odd = "info header of 41 bytes" + bmp3;
  const char *const rle =
      "; only uncompressed bitmaps are read: write it with ImageMagick's -compress none and BMP3: "
      "prefix";
  // One side of the + must be a std::string, as two character pointers cannot be added.
  static const std::string rle8 = std::string("run-length compression (RLE8)") + rle;
  static const std::string rle4 = std::string("run-length compression (RLE4)") + rle;
  static const std::string fields = std::string("bit-field compression") + rle;
  // A found signature is the first two bytes read as a little-endian number: 89 50 gives 0x5089,
  // and "MB", 4D 42, gives 0x424D. The buffer rows sit at and past the limit of 2^31 bytes. 65536
  // x 32768 at one byte a pixel is exactly 2^31; 65536 x 65536 is 2^32, which would wrap to 0 in
  // 32 bits and look small. At three bytes a pixel, 32768 x 21846 takes 2147549184 bytes, 65536
  // over the limit, while one row fewer would fit.
  return {
      {"png", fromHex("89 50 4E 47 0D 0A 1A 0A 00 00 00 0D 49 48 44 52"), R, Field::Signature,
       0x5089,
       "not a BMP file (it starts like a PNG file): make a BMP of it with ImageMagick: convert "
       "IN.png -compress none BMP3:OUT.bmp",
       Refuses},
      {"signatureMB", makeBmp(with(sample(8), [](BmpLayout &s) { s.signature = "MB"; })), R,
       Field::Signature, 0x424D, "not a BMP file (it starts with the bytes 4D 42, not \"BM\")",
       Refuses},
      {"bits16", makeBmp(with(sample(8), [](BmpLayout &s) { s.bits = 16; })), R, Field::BitCount,
       16, "16 bits per pixel; 1, 4, 8 and 24 are read: write it at 24 bits with ImageMagick: "
       "convert IN.bmp -type TrueColor -compress none BMP3:OUT.bmp",
       Refuses},
      {"bits32", makeBmp(with(sample(24), [](BmpLayout &s) { s.bits = 32; })), R, Field::BitCount,
       32, "32 bits per pixel; 1, 4, 8 and 24 are read: write it at 24 bits with ImageMagick: "
       "convert IN.bmp -type TrueColor -compress none BMP3:OUT.bmp",
       Refuses},
      {"bits0", makeBmp(with(sample(8), [](BmpLayout &s) { s.bits = 0; })), R, Field::BitCount, 0,
       "0 bits per pixel; 1, 4, 8 and 24 are read", Refuses},
      {"planes0", makeBmp(with(sample(8), [](BmpLayout &s) { s.planes = 0; })), R, Field::Planes, 0,
       "0 planes; only bitmaps of 1 plane are read", Refuses},
      {"planes2", makeBmp(with(sample(8), [](BmpLayout &s) { s.planes = 2; })), R, Field::Planes, 2,
       "2 planes; only bitmaps of 1 plane are read", Refuses},
      {"rle8", makeBmp(with(sample(8), [](BmpLayout &s) { s.compression = 1; })), R,
       Field::Compression, 1, rle8.c_str(), Refuses},
      {"rle4", makeBmp(with(sample(4), [](BmpLayout &s) { s.compression = 2; })), R,
       Field::Compression, 2, rle4.c_str(), Refuses},
      {"bitFields", makeBmp(with(sample(24), [](BmpLayout &s) { s.compression = 3; })), R,
       Field::Compression, 3, fields.c_str(), Refuses},
      {"infoSize12", makeBmp(with(sample(8), [](BmpLayout &s) { s.infoSize = 12; })), R,
       Field::InfoSize, 12, os2.c_str(), Refuses},
      {"infoSize41", makeBmp(with(sample(8), [](BmpLayout &s) { s.infoSize = 41; })), R,
       Field::InfoSize, 41, odd.c_str(), Refuses},
      {"infoSize108", makeBmp(with(sample(8), [](BmpLayout &s) { s.infoSize = 108; })), R,
       Field::InfoSize, 108, version4.c_str(), Refuses},
      {"infoSize124", makeBmp(with(sample(24), [](BmpLayout &s) { s.infoSize = 124; })), R,
       Field::InfoSize, 124, version5.c_str(), Refuses},
      {"widthNegative", makeBmp(with(sample(8), [](BmpLayout &s) { s.width = -3; })), R,
       Field::Width, -3, "width -3; a width cannot be negative", Refuses},
      {"heightMinimum", makeBmp(with(sample(8), [](BmpLayout &s) { s.height = INT32_MIN; })), R,
       Field::Height, INT32_MIN, "height -2147483648, which has no row count", Refuses},
      {"buffer2pow31",
       makeBmp(with(sample(8), [](BmpLayout &s) { s.width = 65536; s.height = 32768; })), R,
       Field::PixelBytes, int64_t{1} << 31,
       "65536 x 32768 pixels take 2147483648 bytes; fewer than 2^31 are read", Refuses},
      {"bufferWrapsToZero",
       makeBmp(with(sample(8), [](BmpLayout &s) { s.width = 65536; s.height = 65536; })), R,
       Field::PixelBytes, int64_t{1} << 32,
       "65536 x 65536 pixels take 4294967296 bytes; fewer than 2^31 are read", Refuses},
      {"bufferWrapsTopDown",
       makeBmp(with(sample(1), [](BmpLayout &s) { s.width = 65536; s.height = -65536; })), R,
       Field::PixelBytes, int64_t{1} << 32,
       "65536 x 65536 pixels take 4294967296 bytes; fewer than 2^31 are read", Refuses},
      {"buffer24Over2pow31",
       makeBmp(with(sample(24), [](BmpLayout &s) { s.width = 32768; s.height = -21846; })), R,
       Field::PixelBytes, int64_t{32768} * 21846 * 3,
       "32768 x 21846 pixels take 2147549184 bytes; fewer than 2^31 are read", Refuses},
      {"paletteOver65536", makeBmp(with(sample(8), [](BmpLayout &s) { s.clrUsed = 65537; })), R,
       Field::PaletteCount, 65537, "a palette of 65537 entries; at most 65536 are read", Refuses},
      {"paletteHuge", makeBmp(with(sample(4), [](BmpLayout &s) { s.clrUsed = 305402420; })), R,
       Field::PaletteCount, 305402420, "a palette of 305402420 entries; at most 65536 are read",
       Refuses},
      {"empty", {}, T, None, 0, "the file is empty", Refuses},
      {"oneByte", firstBytes(makeBmp(sample(8)), 1), T, None, 0,
       "the file ends after 1 byte, inside its headers of 54 bytes", Refuses},
      {"cutInFileHeader", firstBytes(makeBmp(sample(8)), 10), T, None, 0,
       "the file ends after 10 bytes, inside its headers of 54 bytes", Refuses},
      {"cutInInfoHeader", firstBytes(makeBmp(sample(8)), 30), T, None, 0,
       "the file ends after 30 bytes, inside its headers of 54 bytes", Refuses},
      {"cutAtLastHeaderByte", firstBytes(makeBmp(sample(24)), 53), T, None, 0,
       "the file ends after 53 bytes, inside its headers of 54 bytes", Refuses},
      {"cutInLongHeader",
       firstBytes(makeBmp(with(sample(8), [](BmpLayout &s) { s.infoSize = 64; })), 70), T, None, 0,
       "the file ends after 70 bytes, inside its headers of 78 bytes", Cuts},
      {"cutInPalette", firstBytes(makeBmp(sample(4)), 60), T, None, 0,
       "the file is 70 bytes short of the end of its pixel data (it ends inside its palette)", Cuts},
      {"cutInGap", makeBmp(with(sample(8, 2, 1), [](BmpLayout &s) { s.offBits = 2000; })), T, None,
       0, "the file is 922 bytes short of the end of its pixel data (it ends before its pixel data)", Cuts},
      {"cutRows", cutBy(makeBmp(sample(8)), 5), T, None, 0,
       "the file is 5 bytes short of the end of its pixel data", Cuts},
      {"cutPadding", cutBy(exampleBitmap("arrow.bmp"), 1), T, None, 0,
       "the file is 1 byte short of the end of its pixel data", Cuts},
      {"paletteOver256", makeBmp(indexedSquare(300, 1)), R, Field::PaletteRange, 300,
       "a palette count of 300; an icon's palette holds 1 to 256 entries", Converts},
      {"noPalette", makeBmp(indexedSquare(-1, 1)), R, Field::PaletteRange, -1,
       "a palette count of -1; an icon's palette holds 1 to 256 entries", Converts},
      {"indexBeyond", makeBmp(indexedSquare(2, 7)), R, Field::PixelIndex, 7,
       "pixel index 7 is beyond the palette of 2 entries", Converts},
      {"indexAtCount", makeBmp(indexedSquare(2, 2)), R, Field::PixelIndex, 2,
       "pixel index 2 is beyond the palette of 2 entries", Converts},
      {"paletteOf257", makeBmp(indexedSquare(257, 1)), R, Field::PaletteRange, 257,
       "a palette count of 257; an icon's palette holds 1 to 256 entries", Converts},
  };
}

}  // namespace

// The first call fills the table and later ones return the same object, so references to its rows
// stay valid until the program's statics are destroyed. Threads that meet in the first call wait
// for one of them to finish building.
const std::vector<Refusal> &refusals() {
  static const std::vector<Refusal> table = make();
  return table;
}

// Returns a new vector at each call, with the table's order kept. The input bytes are copied, but
// name and reason still point to the texts the table uses.
std::vector<Refusal> bitmapRefusals() {
  std::vector<Refusal> bitmaps;
  for (const Refusal &r : refusals()) {
    // The size is tested first, so the rows of no bytes and of one byte are kept without reading
    // past their end. The png row, which begins 89 50, is the one dropped.
    if (!(r.input.size() >= 4 && r.input[0] == 0x89 && r.input[1] == 'P')) bitmaps.push_back(r);
  }
  return bitmaps;
}
