// JPEG files made with libjpeg's own encoder, for the reader's tests: any
// colour space it stores, baseline, progressive or arithmetic coded, its
// own scan script, and APP1 segments (EXIF) made as bytes; and a decoding
// of a file with libjpeg alone, as it stores its samples.
#ifndef MKQEL_TESTS_JPEG_BUILDER_H
#define MKQEL_TESTS_JPEG_BUILDER_H

#include <cstdio>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>

#include <string>
#include <vector>

#include "bmp_builder.h"

struct JpegPlan {
  int width = 8, height = 8;
  int components = 3;  // of the samples given
  J_COLOR_SPACE given = JCS_RGB;
  J_COLOR_SPACE stored = JCS_YCbCr;
  bool progressive = false;
  bool arithmetic = false;
  int h = 2, v = 2;  // the first component's sampling factors
  int quality = 90;
  bool adobe = true;  // the APP14 segment libjpeg writes for CMYK and YCCK
  bool jfif = true;   // the JFIF segment it writes for grey and YCbCr
  std::vector<Bytes> app1;             // APP1 segments' data, in order
  std::vector<jpeg_scan_info> scans;   // a scan script of its own, else libjpeg's
};

// The JPEG of `samples` (width x height x components, rows top first).
Bytes encodeJpeg(const JpegPlan &plan, const std::vector<unsigned char> &samples);

// An Exif APP1 segment's data whose first directory holds the
// orientation `value` (a SHORT), in big-endian ("MM") or little-endian
// ("II") order.
Bytes exifOrientationSegment(unsigned value, bool little = false);

// The samples libjpeg gives for `jpeg` in the colour space `out` (its
// CMYK as stored), with its width and height; empty where it fails.
std::vector<unsigned char> decodeJpeg(const Bytes &jpeg, J_COLOR_SPACE out, int *width, int *height);

#endif
