#!/usr/bin/env python3
"""Mutation run: small faults put into the sources one at a time, to find
those no test catches.

    python3 tests/mutate.py [--jobs N] [--only TEXT] [--all-tests] [--keep]

Each change below (a file, the text to find in it, its replacement, and
what the fault is) is applied to a copy of the tree; the copy is built
(the commands, the test program and the fuzz replays: what the suite
needs) and the suite is run with `ctest -j`. A change is caught when the
build succeeds and a test fails. Prints one line per change, `caught FILE:
what` or `SURVIVED FILE: what` (or `BROKEN`, for a change that no longer
applies or does not build), then `N caught, M survived`. Exits 1 when any
change survived or is broken.

Copies are made once per worker, in a scratch folder, and changes are
shared out among the workers; with --jobs N there are N / 4 workers (at
least one), each building and testing with 4 jobs. The valgrind, package,
recipe and manual page tests are left out unless --all-tests is given:
they run the same code again more slowly, or test files no change here
touches."""
import argparse
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# (file, text to find, replacement, what the fault is). The text must stand
# in the file exactly once.
CHANGES = [
    # The three faults that once passed every test.
    ("src/bmp/rows.h", "dataStart + row * stride + x * bits / 8;", "dataStart + row * stride;",
     "pieces of a row over 1 MiB all read from the row's start"),
    ("src/bmp/rows.cpp", "if (pixels % 2 && (stored[pixels / 2] >> 4) > largest) largest = stored[pixels / 2] >> 4;",
     "if (pixels % 2 && stored[pixels / 2] > largest) largest = stored[pixels / 2];",
     "the padding nibble of an odd 4-bit row counted in the largest index"),
    ("src/kernels/blocks.h", "(m.digits & d1 & d2 & d3) == 0 &&                             // no 4 digits in a row\n"
                     "         (m.zeros & firstDigit & digitAfter) == 0;",
     "(m.digits & d1 & d2 & d3) == 0 && (firstDigit | digitAfter | 1);",
     "the block reader takes a value with a leading 0"),
    # The BMP geometry.
    ("src/bmp/format.h", "return (width * bits + 31) / 32 * 4;", "return (width * bits + 7) / 8;",
     "stored rows without their padding"),
    ("src/bmp/format.h", "return h.clrUsed != 0 ? h.clrUsed : int32_t{1} << h.bitCount;",
     "return h.clrUsed > 0 ? h.clrUsed : int32_t{1} << h.bitCount;",
     "a negative palette count taken as the depth's"),
    ("src/bmp/format.h", "const uint64_t dataStart = palette + (gap > 0 ? static_cast<uint64_t>(gap) : 0);",
     "const uint64_t dataStart = palette + static_cast<uint32_t>(gap);",
     "an offset before the end of the palette read as a gap"),
    # The input and its field readers.
    ("src/bmp/decoders.cpp", "return lo + 256 * hi;", "return lo + 255 * hi;",
     "rdInt16 weighs the high byte wrong"),
    ("src/io/source.cpp", "    if (!failed_) error_ = errno;", "    if (!failed_) error_ = 0;",
     "a failed read told as the end of input"),
    # The row decoders.
    ("src/bmp/decoders.cpp", "std::memset(buf, 1, static_cast<size_t>(left));",
     "std::memset(buf, 0, static_cast<size_t>(left));", "missing 1-bit pixels stored as 0"),
    ("src/bmp/decoders.cpp", "*buf = 15;  // the first slot", "*buf = 0;  // the first slot",
     "a missing 4-bit pixel stored as 0"),
    ("src/bmp/decoders.cpp", "const uint32_t padding = width % 4;", "const uint32_t padding = (4 - width % 4) % 4;",
     "24-bit rows padded by the wrong count"),
    # The bitmap reader.
    ("src/bmp/reader.cpp", "(count < 1 || count > kIconPaletteMost)", "(count < 1 || count >= kIconPaletteMost)",
     "a palette of 256 entries refused"),
    ("src/bmp/reader.cpp", "facts_->largestIndex >= info_.paletteCount", "facts_->largestIndex > info_.paletteCount",
     "an index equal to the palette count taken"),
    ("src/bmp/reader.cpp", "const uint32_t row = bottomUp(header) ? rows - 1 - r : r;", "const uint32_t row = bottomUp(header) ? r : rows - 1 - r;",
     "rows read forward given in file order"),
    ("src/bmp/reader.cpp", "giveValues(*sink_, stored, static_cast<size_t>(pixels));", "giveValues(*sink_, stored, static_cast<size_t>(pixels) - 1);",
     "a long 8-bit row given short of a pixel"),
    ("src/front/legacy.cpp", "    result.written = writer.finish();\n", "    writer.finish();\n",
     "a failed write of a large text not reported"),
    # What a person is told.
    ("src/bmp/facts.cpp", 'missing == 1 ? "" : "s", where);', 'missing == 1 ? "s" : "", where);',
     "the plural of the missing bytes wrong"),
    ("src/bmp/explain.cpp", "if (bytes > m.neededBytes)", "if (bytes >= m.neededBytes)",
     "explain says bytes follow the rows of an exact file"),
    # The decoded image and the kernels.
    ("src/image/image.cpp", "unpackBits(bits, stored + at / perByte, n, piece);", "unpackBits(bits, stored + at, n, piece);",
     "packed pixels past the first piece read from the wrong byte"),
    ("src/kernels/kernels.cpp", "for (const KernelSet set : {KernelSet::Avx2, KernelSet::Ssse3})",
     "for (const KernelSet set : {KernelSet::Ssse3, KernelSet::Avx2})", "not the fastest kernels chosen"),
    ("src/kernels/kernels.cpp", "const size_t done = lines / 8 * 8;", "const size_t done = lines / 8 * 4;",
     "the AVX2 lines formatted twice in part"),
    # The icon source writer.
    ("src/qel/lines.cpp", "kPairs.entry[(v[i] & 15u) << 4 | (v[i + 1] & 15u)]",
     "kPairs.entry[(v[i + 1] & 15u) << 4 | (v[i] & 15u)]", "pairs of small values written swapped"),
    ("src/qel/lines.cpp", "if (lines > 0 && nibble % 2 == 1) {", "if (lines > 0 && nibble % 2 == 0) {",
     "1-bit rows begun on the wrong nibble"),
    ("src/qel/writer.cpp", "if (onLine >= kValuesPerLine) {", "if (onLine >= kValuesPerLine - 3) {",
     "palette lines of 6 entries"),
    ("src/qel/writer.h", "return onLine_ % (bits == 1 ? 4 : 2) == 0;", "return onLine_ % 2 == 0;",
     "1-bit pixels taken straight from their bytes off a nibble"),
    # The icon source reader.
    ("src/qel/reader.cpp", "height < 0 || height > INT32_MAX", "height < 0 || height >= INT32_MAX",
     "the largest height refused"),
    ("src/qel/reader.cpp", "if (count == 0 || count > kBmpPaletteMost) {", "if (count > kBmpPaletteMost) {",
     "a first value of -1 taken"),
    ("src/bmp/writer.cpp", "top <= 15 ? 4 : 8", "top < 15 ? 4 : 8",
     "an icon of index 15 unpacked at 8 bits"),
    # Names, the platform layer and the commands.
    ("src/qel/names.cpp", '  if (among(kCxxKeywords, name)) return refused("is a C++ keyword");\n', "",
     "C++ keywords taken as icon names"),
    ("src/system/paths-posix.cpp", "  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;", "  return a.st_dev == b.st_dev;",
     "every file on the input's disk taken as the input"),
    ("src/system/files-posix.cpp", "  fchmod(fd, owned == 0 ? st.st_mode & 0777 : st.st_mode & 0700);", "  fchmod(fd, 0644);",
     "a replaced output loses its permissions"),
    ("src/commands/mkqel.cpp", "    return 255;", "    return 1;", "mkqel's status on a failed allocation"),
    ("src/system/output.cpp", "    removeFile(temporary_);\n", "",
     "a failed conversion leaves its temporary file"),
    # The output rule, the input, and what a command may hold.
    ("src/system/output.cpp", '  if (exists && !mayWrite(path_)) return refusal("is read-only");\n', "",
     "a read-only OUT replaced"),
    ("src/system/output.cpp", "    const Result followed = followLinks(path, &path_);", "    path_ = path;\n    const Result followed;",
     "a symbolic link replaced by a file"),
    ("src/system/output.cpp", "      case PathKind::Device:\n      case PathKind::Fifo:", "      case PathKind::Device:\n        break;\n      case PathKind::Fifo:",
     "a device replaced by a file"),
    ("src/system/output.cpp", "  } else if (exists && (createUnnamed(nullptr, binary, &file_).ok() ||", "  } else if (false && (createUnnamed(nullptr, binary, &file_).ok() ||",
     "no copy in place where the folder takes no new file"),
    ("src/system/files-posix.cpp", "  fchmod(fd, owned == 0 ? st.st_mode & 0777 : st.st_mode & 0700);", "  fchmod(fd, st.st_mode & 07777);",
     "a replaced output keeps its setuid bit"),
    ("src/system/signals-posix.cpp", "  std::signal(SIGXFSZ, SIG_IGN);\n", "",
     "a file-size limit kills the run and leaves its temporary file"),
    ("src/io/source.cpp", "    if (stop >= 0) {", "    if (false) {", "a pipe read on past its first NUL"),
    ("src/qel/names.cpp", "if (name[0] == '_' && (name[1] == '_' || (name[1] >= 'A' && name[1] <= 'Z'))) {",
     "if (name[0] == '_' && name[1] == '_') {", "_Pragma and its like taken as names"),
    ("src/qel/names.cpp", "if (text.size() > kIconNameMost)", "if (text.size() > kIconNameMost + 1)",
     "a name of 256 characters taken"),
    # The icon source reader as a C compiler reads.
    ("src/qel/reader.cpp", "    if (r.ok() && t.kind != Token::Kind::End && t.kind != Token::Kind::LineEnd) {", "    if (false) {",
     "two #defines on one line taken"),
    ("src/qel/lexer.cpp", "    } else if (const size_t n = splice()) {\n      p_ += n;\n      ++line_;\n    } else if (c == '/' && more(2) && p_[1] == '/') {",
     "    } else if (c == '/' && more(2) && p_[1] == '/') {", "a line splice between tokens refused"),
    ("src/qel/lexer.cpp", "if (end_ - p_ >= 3 && std::memcmp(p_, \"\\xEF\\xBB\\xBF\", 3) == 0) p_ += 3;", "",
     "a byte-order mark refused"),
    ("src/qel/lexer.cpp", "  if (*p_ == '\\r' && more(2) && p_[1] == '\\n') ++p_;\n", "",
     "CRLF counted as two line ends"),
    ("src/qel/lexer.cpp", "    } else if (c == '\\0') {\n      return nul();\n", "    } else if (c == '\\0') {\n      ++p_;\n",
     "a NUL taken as white space"),
    ("src/qel/reader.cpp", "if (!marker.empty() && (marker == \"//qel24\") != direct) {", "if (false) {",
     "a first line naming the other form taken"),
    ("src/qel/lexer.cpp", "        if (*p_ == '\\n' || *p_ == '\\r') {\n          lineEnd();\n",
     "        if (*p_ == '\\n' || *p_ == '\\r') {\n          lineEnd();\n          ++line_;\n",
     "a line end in a /* */ comment counted twice"),
    ("src/qel/lexer.cpp", "    if (const size_t n = splice()) {\n      p_ += n;\n      ++line_;\n      continue;\n    }\n", "",
     "a line splice within a name or a number ends it"),
    ("src/qel/lexer.cpp", "        if (*p_ == '*' && p_[1] == '/') break;", "        if (*p_ == '*') break;",
     "a /* */ comment ended at any '*'"),
    ("src/qel/lexer.cpp", "          p_ += n;\n          ++line_;\n        } else {\n          ++p_;", "          p_ += n;\n        } else {\n          ++p_;",
     "a splice in a // comment not counted as a line"),
    ("src/qel/lexer.cpp", "p_[1] == '\\r') return p_ + 2 < end_ && p_[2] == '\\n' ? 3 : 2;", "p_[1] == '\\r') return p_ + 2 < end_ && p_[2] == '\\n' ? 3 : 0;",
     "a backslash before a lone CR taken as no splice"),
    ("src/qel/lexer.cpp", "return Result::refused(\"a comment that does not end\", Result::About::Input, startLine);",
     "return Result::refused(\"a comment that does not end\", Result::About::Input, line_);",
     "a comment that does not end named by the line the text ends on"),
    ("src/qel/lexer.cpp", "      if (inDirective_) return Result::done();\n", "",
     "a #define's line end passed over as white space"),
    ("src/qel/lexer.cpp", "token->joined = p_ < end_ && nameChar(*p_);", "token->joined = false;",
     "a number run into a name (12ab) taken"),
    ("src/qel/lexer.cpp", "while (n < shownBytes && shown[n] != '\\n' && shown[n] != '\\r') ++n;", "while (n < shownBytes && shown[n] != '\\n') ++n;",
     "what a refusal quotes runs on past a CR"),
    ("src/qel/reader.cpp", "if (t.text.size() > Lexer::kMaxName) {", "if (false) {",
     "a name of more than 4095 characters taken, cut"),
    ("src/front/formats.cpp", "  if (at + 17 > count) return Result::done();", "  if (at + 1 > count) return Result::done();",
     "a pipe refused from its first bytes with a quote they cut short"),
    ("src/front/formats.cpp", "if (spaced.ok() && (first[at] == '#' || ", "if (spaced.ok() && (",
     "a pipe's first bytes read as a whole icon source even where they begin a #define"),
    ("src/front/formats.cpp", "  lexer.start(0);\n", "",
     "a pipe's byte-order mark taken as the first token"),
    ("src/front/explain_qel.cpp", "  options.constant = icon.constant;\n", "",
     "explain converts a const icon's image back without const"),
    # What a cut file's rows hold, and the bitmap written a chunk at a time.
    ("src/bmp/rows.cpp", "      p.missingValue = 1;", "      p.missingValue = 0;",
     "the rest of a cut 1-bit row written as 0"),
    ("src/bmp/rows.h", "      const unsigned char split[3] = {0xFF, held[1], held[0]};",
     "      const unsigned char split[3] = {held[0], held[1], 0xFF};", "a 24-bit pixel cut in part not swapped"),
    ("src/bmp/writer.cpp", "  const uint64_t at = dataStart_ + (height - rowsGiven_) * stride_;",
     "  const uint64_t at = dataStart_ + (height - rowsGiven_ + 1) * stride_;", "a chunk of rows written a row too far"),
    ("src/bmp/writer.cpp", "  const unsigned last = count >= 1 && count <= kIconPaletteMost ? static_cast<unsigned>(count - 1) : 0;", "  const unsigned last = 0;",
     "a palette longer than the depth indexes"),
    ("src/terminal/writer.cpp", "  factor_ = showScale(width, uint64_t{static_cast<uint32_t>(info.height)}, options_.columns, options_.rows);", "  factor_ = 1;",
     "an image wider than the terminal drawn unscaled"),
    ("src/terminal/writer.cpp", "    colours_[i][0] = in ? static_cast<unsigned>(info.palette[i].red) : 0;",
     "    colours_[i][0] = in ? static_cast<unsigned>(info.palette[i].red) : 255;",
     "show draws an index beyond the palette in a colour"),
    ("src/terminal/writer.cpp", "      if (n > width - x_) n = width - x_;\n", "",
     "show's run of pixels goes on past the end of a row"),
    ("src/terminal/writer.cpp", "return static_cast<unsigned>((v * 5 + 127) / 255);",
     "return static_cast<unsigned>((v * 5 + 140) / 255);", "show's cube levels stepping up at 23, 74, ... not 26, 77, ..."),
    ("src/terminal/writer.cpp", "  n.rowStep = showScale(uint64_t{static_cast<uint32_t>(info.width)}, uint64_t{static_cast<uint32_t>(info.height)},\n                        options_.columns, options_.rows);", "  n.rowStep = 1;",
     "show reads every row of a bitmap it scales"),
    ("src/bmp/explain.cpp", "    case 8: return \"as 0, the first of them as 255\";", "    case 8: return \"as 0\";",
     "explain of a cut 8-bit bitmap leaves out its first missing pixel"),
    ("src/bmp/explain.cpp", "m.fileBytes + padding >= m.neededBytes", "m.fileBytes >= m.neededBytes",
     "explain of a file cut in its last padding says pixels are missing"),
    # The x86 kernels.
    ("src/kernels/x86_ssse3.cpp", "_mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15)",
     "_mm_setr_epi8(0, 1, 2, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15)",
     "SSSE3 swap leaves the first pixel of each step blue, green, red"),
    ("src/kernels/x86_avx2.cpp", "return storeLane<1, 8 * R + 4>(packed, size, out);",
     "return storeLane<1, 8 * R + 3>(packed, size, out);", "AVX2 line breaks one group early"),
    ("src/kernels/x86_digits.h", "const R m10 = V::set16(6554);", "const R m10 = V::set16(6550);",
     "the tens digit of some values wrong"),
    ("src/kernels/x86_avx2.cpp", "      const unsigned key1 = static_cast<unsigned>(nonDigits >> (8 * k + 5)) & 0x7FFu;",
     "      const unsigned key1 = static_cast<unsigned>(nonDigits >> (8 * k + 4)) & 0x7FFu;",
     "the AVX2 block reader's second window keyed a byte off"),
    # PNG: what each kind gives, transparency, and writing one.
    ("src/png/reader.cpp", "unsigned scale16(unsigned v) { return (v * 255 + 32767) / 65535; }",
     "unsigned scale16(unsigned v) { return v >> 8; }", "16-bit samples scaled by their high byte"),
    ("src/image/colour.h", "return (c * a + b * (255 - a) + 127) / 255; }", "return (c * a + b * (255 - a)) / 255; }",
     "mixing on the background rounds down"),
    ("src/png/chunks.cpp", "chunks->anyNotOpaque || chunk[i] != 255;", "chunks->anyNotOpaque || chunk[i] == 0;",
     "palette entries partly transparent taken as opaque"),
    ("src/image/compositing.cpp", "        e.red = static_cast<int>(mix(static_cast<unsigned>(e.red), static_cast<unsigned>(e.alpha), options_.background.red));",
     "        e.red = options_.background.red;", "a palette entry's red put on the background whatever its alpha"),
    ("src/image/compositing.cpp", "    if (notOpaque_ == 0) {\n      // Every pixel opaque", "    if (true) {\n      // Every pixel opaque",
     "a 16-bit grey with a transparent pixel kept indexed"),
    ("src/png/reader.cpp", "    if (largest >= entries) {", "    if (largest > entries) {",
     "a palette index equal to the PLTE count accepted"),
    ("src/png/reader.cpp", "    c.cut = c.readError == 0;", "    c.cut = false;",
     "a cut PNG told in libpng's words"),
    ("src/png/reader.cpp", "      if (chunks_.hasKey && chunks_.key[0] < levels) {",
     "      if (chunks_.hasKey && chunks_.key[0] + 1 < levels) {",
     "the lightest grey as tRNS grey kept, not put on the background"),
    ("src/png/reader.cpp", "  o_->interlaced = interlace != PNG_INTERLACE_NONE;", "  o_->interlaced = false;",
     "an interlaced PNG read a row at a time, as if it were not"),
    ("src/image/compositing.cpp", "const unsigned char grey = ((x / square + y / square) % 2) ? kCheckerLight : kCheckerDark;",
     "const unsigned char grey = ((x / square) % 2) ? kCheckerLight : kCheckerDark;",
     "the checkerboard drawn as stripes"),
    ("src/png/reader.cpp", "const int grey = static_cast<int>(depth == 16 ? i : i * 255 / (levels - 1));",
     "const int grey = static_cast<int>(depth == 16 ? i : i * 256 / levels);",
     "grey palette entries as i x 256 / 2^depth"),
    ("src/png/reader.cpp", "        image_.palette[chunks_.key[0]].alpha = 0;", "        image_.palette[chunks_.key[0]].alpha = 1;",
     "the tRNS grey of few bits taken as almost opaque, not transparent"),
    ("src/image/compositing.cpp", "      notOpaque_ += s[3] != full;", "      notOpaque_ += s[3] == 0;",
     "pixels partly transparent by their alpha sample taken as opaque"),
    ("src/png/reader.cpp", "  png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);\n"
                           "  png_set_chunk_malloc_max(png_, 1 << 20);\n", "",
     "text chunks read into memory at the size they claim"),
    ("src/png/reader.cpp", "&context_, onError, onWarning);", "&context_, onError, nullptr);",
     "libpng's warnings on standard error"),
    # The compositing stage between a reader and a writer.
    ("src/image/compositing.cpp", "notOpaque_ += index < info_.palette.size() && info_.palette[index].alpha != 255;",
     "notOpaque_ += index < info_.palette.size() && info_.palette[index].alpha == 0;",
     "pixels of palette entries partly transparent counted as opaque"),
    ("src/image/compositing.cpp", "  const uint32_t square = options_.checkerSquare;", "  const uint32_t square = options_.checkerSquare + 1;",
     "the checkerboard's squares a pixel wider than asked"),
    ("src/image/compositing.cpp", "  if (options_.hasBackground || options_.checkerSquare == 0) return options_.background;",
     "  if (options_.checkerSquare == 0) return options_.background;",
     "pixels put on the checkerboard where a background is given"),
    ("src/image/compositing.cpp", "  if (ended_ && !pinned() && notOpaque_ > 0) return notOpaqueRefusal(notOpaque_);",
     "  if (ended_ && !pinned() && notOpaque_ > 1) return notOpaqueRefusal(notOpaque_);",
     "an image of one pixel that is not opaque not refused"),
    ("src/image/compositing.cpp", "  const bool refused = !pinned() && notOpaque_ > 0;", "  const bool refused = !pinned() && notOpaque_ > 1;",
     "an image of one pixel that is not opaque given on to the writer"),
    ("src/image/compositing.cpp", "  if (ended_ && !pinned() && notOpaque_ > 0) return notOpaqueRefusal(notOpaque_);",
     "  if (ended_ && !pinned()) return notOpaqueRefusal(notOpaque_);",
     "an image with every pixel opaque refused"),
    ("src/image/compositing.cpp", 'count == 1 ? " is" : "s are"', 'count == 0 ? " is" : "s are"',
     "one pixel that is not opaque told as pixels"),
    ("src/image/compositing.cpp", "  r.code = Result::Code::NotOpaque;\n", "",
     "pixels that are not opaque refused with no code: the command names no fix"),
    ("src/image/compositing.cpp", "      if (options_.hasBackground && e.alpha != 255) {", "      if (options_.hasBackground && e.alpha == 0) {",
     "palette entries partly transparent kept as they are on the background"),
    ("src/image/compositing.cpp", "  if (alpha != 255) {\n    r = mix(", "  if (alpha == 0) {\n    r = mix(",
     "pixels partly transparent not mixed with what is under them"),
    ("src/image/compositing.cpp", "  y_ += static_cast<uint32_t>(run.passed);\n", "",
     "the checkerboard's rows counted without those passed over"),
    ("src/image/compositing.cpp", "  giveValues(*writer_, data, count, passed_);", "  giveValues(*writer_, data, count);",
     "rows passed over not told to the writer"),
    ("src/png/reader.cpp", "  giveValues(*sink_, values, count, passed_);", "  giveValues(*sink_, values, count);",
     "rows a PNG's reader passed over not told to the sink"),
    ("src/image/image.h", "  run.passed = passed;\n", "", "the rows passed over before a run given as none"),
    ("src/image/compositing.cpp", "    if (y % step != 0) {", "    if (false) {",
     "held greys given whole to a writer that takes fewer rows"),
    ("src/image/compositing.cpp", "      if (wide) {\n        for (unsigned &v : s) v = scale16(v);", "      if (false) {\n        for (unsigned &v : s) v = scale16(v);",
     "16-bit values given on unscaled"),
    ("src/image/compositing.cpp", "  if (!info.alpha) return Mode::Through;", "  if (info.form == Form::Indexed && !info.alpha) return Mode::Through;",
     "a direct image with no alpha read as if it had"),
    ("src/image/compositing.cpp", "  return info.greys && !checkered ? Mode::HeldGreys : Mode::Direct;", "  return Mode::Direct;",
     "a 16-bit grey with a tRNS grey given the direct form though every pixel is opaque"),
    ("src/image/compositing.cpp", "  n.firstBeyondPalette = mode == Mode::Drawn;", "  n.firstBeyondPalette = false;",
     "an index beyond the palette named by the largest where show finds the first"),
    ("src/image/image.h", "return form == Form::Direct ? (alpha ? 4 : 3) : 1;", "return form == Form::Direct ? 3 : 1;",
     "an alpha value a pixel not counted"),
    # The PNG reader hands on what the file holds.
    ("src/png/reader.cpp", "        while (row[x] < entries) ++x;", "        while (row[x] < entries && x == 0) ++x;",
     "an index beyond the palette named at the second pixel, not the first beyond it"),
    ("src/png/reader.cpp", "    image_.greys = keyed16Grey;", "    image_.greys = false;",
     "a 16-bit grey with a tRNS grey not told to be greys"),
    ("src/png/reader.cpp", "      if (s[0] == key[0] && s[1] == key[1] && s[2] == key[2]) v[3] = 0;", "      if (false) v[3] = 0;",
     "the tRNS colour taken as opaque"),
    ("src/png/reader.cpp", "      if (s[0] == key[0]) v[3] = 0;", "      if (false) v[3] = 0;",
     "the tRNS grey of 16 bits taken as opaque"),
    ("src/png/reader.cpp", "      v[3] = s[1];", "      v[3] = 65535;", "a grey's alpha sample dropped"),
    ("src/png/chunks.cpp", "      chunks->palette[i].alpha = chunk[i];", "      chunks->palette[i].alpha = 255;",
     "tRNS's alphas not given with the palette"),
    ("src/png/reader.cpp", "    r.code = Result::Code::TooManyPixels;\n", "",
     "too many pixels refused with no code: the command names no fix"),
    ("src/png/explain.cpp", '    passedOver.insert(passedOver.begin() + (l.headerLater ? 1 : 0), "IDAT chunks after the end of its image data");',
     '    passedOver.push_back("IDAT chunks after the end of its image data");',
     "explain tells image data after the stream's end after what it passed over later in the file"),
    # The tables of formats.
    ("src/front/formats.cpp", "  r.code = Result::Code::NotRead;\n", "", "a kind the job does not read refused with no code"),
    ("src/front/formats.cpp", "  r.code = Result::Code::Unavailable;\n", "", "a kind this build lacks refused with no code"),
    ("src/front/formats.cpp", "    if (f->jobs == 0) names.push_back(f->name);", "    if (f->jobs != 0) names.push_back(f->name);",
     "the kinds a job reads named as the kinds only told by name"),
    ("src/front/formats.cpp", "    if (f->jobs & jobBit(job)) names.push_back(f->name);", "    names.push_back(f->name);",
     "every kind named as one a job reads"),
    ("src/png/writer.cpp", "paletteCount <= 16 ? 4 : 8;", "paletteCount < 16 ? 4 : 8;",
     "a palette of 16 written 8 bits deep"),
    ("src/png/writer.cpp", "const int shift = 8 - s.depth * (static_cast<int>(x % perByte) + 1);",
     "const int shift = s.depth * static_cast<int>(x % perByte);", "packed indices written from the low bits"),
    ("src/png/writer.cpp", "(info.paletteCount < 1 || info.paletteCount > kIconPaletteMost)", "(info.paletteCount < 1 || info.paletteCount > kIconPaletteMost + 1)",
     "a palette of 257 given to libpng"),
    ("src/png/explain.cpp", "  Composited onBackground(composite);", "  Composited onBackground{CompositeOptions()};",
     "explain's verdict with a background read without it"),
    ("src/png/explain.cpp", "  if (l.animated) text +=", "  if (false) text +=", "explain says nothing of an animation"),
    ("src/png/format.cpp", "if (count >= 8 && same == 8) return PngSignature::Good;",
     "if (count >= 8 && same >= 7) return PngSignature::Good;", "a signature with one byte wrong taken as good"),
    # The result, the byte source and the destinations.
    ("src/common/result.cpp", "  if (!what.empty()) return error != 0 ? what + \": \" + reasonOf(error) : what;",
     "  if (!what.empty()) return what;", "a system call's reason dropped after what could not be done"),
    ("src/common/result.cpp", 'return bytes != 0 ? "out of memory (" + std::to_string(bytes) + " bytes)" : "out of memory";',
     'return "out of memory";', "out of memory told without its size"),
    ("src/common/limits.cpp", '"is longer than " + std::to_string(kIconNameMost)',
     '"is longer than " + std::to_string(kIconNameMost + 1)', "the longest name told one too long"),
    ("src/io/source.cpp", "          used = static_cast<size_t>(static_cast<const unsigned char *>(at) - held_.data) + 1;",
     "          used = static_cast<size_t>(static_cast<const unsigned char *>(at) - held_.data);",
     "a pipe read up to its first NUL loses the NUL"),
    ("src/io/source.cpp", "  return seekTo(file_, base_);",
     "  return Result::done();", "a second reading of a file starts where the first ended"),
    ("src/io/source.cpp", "  const size_t n = bytes < count ? static_cast<size_t>(bytes) : count;",
     "  const size_t n = count;", "the first bytes of a short file asked for past its end"),
    ("src/io/destination.cpp", "  bytes_ = std::move(pending_);", "  bytes_ += pending_;",
     "a destination in memory keeps what an earlier job wrote"),
    ("src/io/destination.cpp", "Result MemoryDestination::open(bool) {\n  pending_.clear();",
     "Result MemoryDestination::open(bool) {", "a job in memory writes after what a failed one left"),
    # The front and its tables of formats.
    ("src/front/front.cpp", "  if (out != nullptr && out->isSourceOf(in)) {", "  if (false) {",
     "the front never asks whether OUT is IN"),
    ("src/front/front.cpp", "  if (!reading.ok()) return reading;\n  if (!writing.ok()) return writing;",
     "  if (!writing.ok()) return writing;\n  if (!reading.ok()) return reading;",
     "what the writer refused told before what the reader refused"),
    ("src/front/front.cpp", "    if (!output.available()) return unavailable(output, Result::About::Output);",
     "    if (!output.available()) return unavailable(output, Result::About::Input);",
     "unpack's missing PNG support told of the input"),
    ("src/front/front.cpp", "      const uint64_t square = 4 * showScale(g.width, g.height, options.terminal.columns, options.terminal.rows);",
     "      const uint64_t square = 2 * showScale(g.width, g.height, options.terminal.columns, options.terminal.rows);",
     "show's checkerboard in squares of 2 drawn pixels"),
    ("src/front/front.cpp", "      if (g.seeThrough) {", "      if (true) {",
     "show's caption speaks of what is not opaque for every PNG"),
    ("src/front/front.cpp", "    drawing.composite.checkerSquare = options.checkerSquare;\n", "",
     "picture's see-through pixels refused, not put on the checkerboard"),
    ("src/front/front.cpp",
     "    if (options.reading.reduction.any()) writer.reset(new ColourStep(options.reading.reduction, std::move(writer)));\n"
     "    writer = composited(drawing.composite, std::move(writer), drawing.resize);\n    const Result reading",
     "    writer = composited(drawing.composite, std::move(writer), drawing.resize);\n    const Result reading",
     "picture's pixels as they are read, not the colours asked for"),
    ("src/front/front.cpp",
     "  Result r = checkColourOptions(reduction);\n  if (r.ok()) r = checkResize(reading);\n  if (!r.ok()) return r;\n  r = openInput(in, nullptr, -1, Job::Show, &read);",
     "  Result r = checkResize(reading);\n  if (!r.ok()) return r;\n  r = openInput(in, nullptr, -1, Job::Show, &read);",
     "show and picture take colour options convert refuses"),
    ("src/image/picture.cpp", "      pixel(pending_[0], pending_[1], pending_[2]);", "      pixel(pending_[2], pending_[1], pending_[0]);",
     "a picture's direct colours as blue, green, red"),
    ("src/image/picture.cpp", "  const size_t entries = info.palette.size() < 256 ? info.palette.size() : 256;",
     "  const size_t entries = info.palette.size() < 256 ? info.palette.size() - 1 : 256;",
     "a picture's last palette entry drawn black"),
    ("src/front/formats.cpp", "const InputFormat *const kInputs[] = {&kPngInput,  &kBmpInput, &kIconSourceInput,",
     "const InputFormat *const kInputs[] = {&kBmpInput,  &kPngInput, &kIconSourceInput,",
     "a file that starts like a damaged PNG and \"BM\" read as a bitmap"),
    ("src/front/formats.cpp", "    if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != tail[i]) return false;",
     "    if (path[path.size() - n + i] != tail[i]) return false;", "an OUT named .PNG unpacked as a BMP"),
    ("src/front/formats.cpp", "  return job == Job::Show || job == Job::Unpack || job == Job::Palette ? kIconSourceInput : kBmpInput;",
     "  return kBmpInput;",
     "show reads what it does not recognise as a bitmap"),
    ("src/front/formats.cpp", '      missing = " (built without " + std::string(f->name) + " support)";', '      missing = "";',
     "--version of a build without PNG says nothing of it"),
    # The bitmap writer, the terminal writer and the seam.
    ("src/bmp/writer.cpp", "  streaming_ = out_.placeable() && depthKnown(info);", "  streaming_ = depthKnown(info);",
     "rows written at offsets where the destination takes none"),
    ("src/bmp/writer.cpp", "    const uint64_t at = dataStart_ + (height - 1 - r) * stride_;",
     "    const uint64_t at = dataStart_ + r * stride_;", "rows read back bottom first, as if top first"),
    ("src/bmp/writer.cpp", "    note(placed ? out_.writeAt(offset, bytes, size) : out_.write(bytes, size));",
     "    note(out_.write(bytes, size));", "a bitmap held whole written after the rows already placed"),
    ("src/terminal/writer.cpp", "  for (uint64_t rows = run.passed; rows > 0; --rows) nextRow();\n", "",
     "rows a reader passed over not counted by show"),
    ("src/image/image.cpp", "  if (packed) {", "  if (true) {", "packed indices given to a sink that takes a byte each"),
    ("src/image/colour.cpp", "  if (text.size() - from != 6) return false;", "  if (text.size() - from < 6) return false;",
     "a colour of more than six digits taken"),
    # The output rule's held way, and the block readers' loop.
    ("src/system/output.cpp", "      const Result copied = copyOnto(file_, target_);", "      const Result copied = Result::done();",
     "standard output and devices given nothing"),
    ("src/system/output.cpp", "    if (createNamelessTemporary(&file_).ok()) {", "    if (false) {",
     "standard output and devices written before the job is done"),
    ("src/kernels/block_loop.h", "    if (!decode(block, m, around, out + done)) break;", "    decode(block, m, around, out + done);",
     "a value above 255 taken by the block readers"),
    # Icon sets: names made and held to the form, many files at once, the
    # manifest, const arrays, no image written over, and every kind told.
    ("src/qel/names.cpp", "    if (!among(kLibraryNames, id.c_str())) continue;\n", "    continue;\n",
     "main and the C library's names taken for a direct-colour array"),
    ("src/qel/names.cpp", 'const std::string word = std::string(" ") + name + " ";',
     'const std::string word = std::string(name) + " ";', "a word that ends a keyword or a library name taken for it"),
    ("src/qel/names.cpp", 'const std::string word = std::string(" ") + name + " ";',
     'const std::string word = std::string(" ") + name;', "a word that begins a keyword or a library name taken for it"),
    ("src/qel/names.cpp", "  for (const char *w = words + 1; *w != '\\0';) {", "  for (const char *w = words; *w != '\\0';) {",
     "the lists' first words told with a space before them"),
    ("src/image/image.h", "  kept.paletteCount = info.paletteCount;\n", "",
     "an image passed through told as one of no palette entries"),
    ("src/image/image.h", "  kept.height = info.height;\n", "", "an image passed through told with no height"),
    ("src/image/compositing.cpp", "    if (writer_) writer_->begin(mode_ == Mode::Through ? info : given_);",
     "    if (writer_) writer_->begin(mode_ == Mode::Through ? given() : given_);",
     "an image with no alpha given on without its palette"),
    ("src/qel/names.cpp", 'const std::string array = form == Form::Direct ? name : name + "_bits";',
     'const std::string array = name + "_bits";', "a direct-colour array's name checked as an indexed one's"),
    ("src/qel/names.cpp", "    if (!identifierByte(c)) c = '_';\n", "",
     "a made name keeps the bytes that stand in no identifier"),
    ("src/common/paths.cpp", "return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);",
     "return dot == std::string::npos ? file : file.substr(0, dot);", "a leading dot taken as an extension"),
    ("src/qel/names.cpp", "  if (name.size() > kIconNameMost) name.resize(kIconNameMost);\n", "",
     "a made name longer than 255 characters"),
    ("src/qel/names.cpp", "if (name.empty() || (name[0] >= '0' && name[0] <= '9') || reserved",
     "if (name.empty() || reserved", "a made name that starts with a digit"),
    ("cmake/MkqelAddIcon.cmake", "\n      OR name IN_LIST _MKQEL_LIBRARY_NAMES)", ")",
     "mkqel_add_icon makes a library's name"),
    ("src/front/set.cpp", "const auto out = outsSeen.emplace(pathFolded(f.out), i);",
     "const auto out = outsSeen.emplace(f.out, i);", "two OUTs that differ in case alone both written"),
    ("src/front/set.cpp", "    } else if (!named.second) {", "    } else if (false) {",
     "two inputs of one name both converted"),
    ("src/front/set.cpp", "    if (!results[i].result.ok()) done->status = 1;\n", "",
     "-o ends with status 0 when a file failed"),
    ("src/front/set.cpp", "if (done->status != 0 || options.manifest.empty()) return;",
     "if (options.manifest.empty()) return;", "a manifest written when an icon failed"),
    ("src/front/set.cpp", "  if (!p->refused.empty() || options.manifest.empty()) return;",
     "  if (options.manifest.empty()) return;", "a manifest's name refused after a clash is told too"),
    ("src/front/set.cpp", "    if (input.file == \"-\") {", "    if (false) {",
     "-o takes standard input, with no name to make OUT of"),
    ("src/front/set.cpp", "      r.other = out.first->second;\n      r.result = clash(",
     "      r.other = i;\n      r.result = clash(", "a clash names the later file as the one it meets"),
    ("src/front/set.cpp", "  for (const SetResult &r : p.refused) p.status = std::max(p.status, statusOf(r.result));\n", "",
     "a set refused before anything is written ends with status 0"),
    ("src/qel/manifest.cpp", 'h += "#ifndef " + name + "_h\\n#define " + name + "_h\\n\\n#ifdef __cplusplus\\nextern \\"C\\" {\\n#endif\\n\\n";',
     'h += "#ifndef " + name + "_h\\n#define " + name + "_h\\n\\n#ifdef __cplusplus\\n{\\n#endif\\n\\n";',
     "the manifest declares its icons with C++ linkage"),
    ("src/qel/manifest.cpp", '  c += "#include \\"" + name + ".h\\"\\n\\n";\n', "",
     "the manifest's source does not include its header first"),
    ("src/front/front.cpp", '  if (out != nullptr && over != nullptr) {\n    r = holdsAnImage(*out, over);', '  if (false) {\n    r = holdsAnImage(*out, over);',
     "an icon source written over an image"),
    ("src/front/front.cpp", "    refused_ = checkIconName(name_, info.form);", "    refused_ = Result::done();",
     "convert names a direct-colour array main"),
    ("src/front/front.cpp", "    if (!unpackWrites(options.outName)) {", "    if (false) {",
     "unpack writes a BMP named .jpg"),
    ("src/front/told_by_name.cpp", "  for (size_t i = at; i + 4 <= count; ++i) {", "  for (size_t i = at; i + 4 <= at; ++i) {",
     "an SVG after its XML declaration not told"),
    ("src/qel/writer.cpp", 'const char *const type = constant_ ? "const unsigned char " : "unsigned char ";',
     'const char *const type = "unsigned char ";', "--const writes no const"),
    ("src/qel/reader.cpp", '  icon.constant = word == "const";', '  icon.constant = false;',
     "a const icon source refused"),
    ("src/qel/explain.cpp", "in.readAt(0, &original[0], original.size()).ok() && original == written;",
     "in.readAt(0, &original[0], original.size()).ok();", "explain takes convert's own text for another layout"),
    ("src/commands/qeltool.cpp", 'std::string messageLine(const std::string &text) { return "qeltool: " + escapedControls(text) + "\\n"; }',
     'std::string messageLine(const std::string &text) { return "qeltool: " + text + "\\n"; }',
     "a message that quotes a NUL byte loses its line end, and its controls reach the terminal"),
    ("src/system/signals-posix.cpp", "    if (!markStates[i].compare_exchange_strong(expected, kWriting)) continue;\n",
     "    if (i != 0) continue;\n", "one place for every temporary file a signal removes"),
    ("src/system/signals-posix.cpp", "    if (markStates[i].compare_exchange_strong(expected, kSweeping)) unlink(markPaths[i]);",
     "    if (markStates[i].compare_exchange_strong(expected, kSweeping)) break;", "a signal removes no temporary file"),
    # The colour reduction.
    ("src/reduce/nearest.cpp", "(d == bestDistance && m.index < best)", "(d == bestDistance && m.index > best)",
     "a tie for the nearest entry to the highest index"),
    ("src/reduce/nearest.cpp", "++it) {\n    const int s = it->sum - sum;\n    if (s * s > 3 * bestDistance) break;",
     "++it) {\n    const int s = it->sum - sum;\n    if (s * s > bestDistance) break;",
     "the nearest-entry search stops too soon"),
    ("src/reduce/first_use.cpp", "if (palette.size() == most) return false;", "if (palette.size() > most) return false;",
     "an image of one colour too many kept exact"),
    ("src/reduce/first_use.cpp", "while (static_cast<size_t>(to) < ordered.size() && ordered[to] != c) ++to;",
     "to = static_cast<int>(ordered.size());", "equal entries of a reduced palette kept apart"),
    ("src/reduce/histogram.cpp", "++count > most", "++count >= most", "counting stops a colour early"),
    ("src/reduce/histogram.cpp", "while (!countInto(rgb, pixels, h.bits, slotBits, slots)) {",
     "if (!countInto(rgb, pixels, h.bits, slotBits, slots)) {", "an image of too many colours counted at 7 bits"),
    ("src/reduce/nearest.cpp", "if (least <= bound) entries_.push_back", "if (least <= bound / 2) entries_.push_back",
     "a grid cell leaves out entries that may be nearest"),
    ("src/reduce/box_cut.cpp", "if (gain > box.gain) {", "if (gain >= box.gain) {", "a tied cut goes to the last"),
    ("src/reduce/kmeans.cpp", "if (moved == 0) break;", "break;", "one k-means pass only"),
    ("src/reduce/reduce.cpp", "    moveToMeans(sums, r.palette);", "", "no move to the exact mean of the pixels"),
    ("src/reduce/mapping.cpp", "const bool forward = y % 2 == 0;", "const bool forward = true;",
     "dithering scans every row left to right"),
    ("src/reduce/mapping.cpp", "nextRow[here + c] += 5 * e;", "nextRow[here + c] += 3 * e;",
     "dithering loses part of each error"),
    ("src/reduce/mapping.cpp", "4 * d < largeError[a]", "d < largeError[a]",
     "errors halved past the entries' spacing rather than twice it"),
    ("src/reduce/mapping.cpp", "if (d != 0 && 4 * d < largeError[a])", "if (b != a && 4 * d < largeError[a])",
     "a repeated palette entry counted as the nearest other colour in dithering"),
    # Hostile files and paths: PNG memory, PLTE and tRNS, what explain names.
    ("src/png/reader.cpp", "  if (uint64_t{h.width} * h.height > options.maxPixels) {", "  if (false) {",
     "hostile: no limit on a PNG's pixels"),
    ("src/png/reader.cpp", "  return 3 * (row + 1) + 3 * uint64_t{h.width} + (h.interlace != 0 ? row * h.height : 0);",
     "  return 3 * uint64_t{h.width};", "hostile: the rows and the interlaced image not counted"),
    ("src/png/reader.cpp", "  if (rows > kInflateMost * layout_.imageDataBytes) {", "  if (false) {",
     "hostile: image data that cannot fill the rows read on"),
    ("src/png/format.cpp", "  auto rows = [&](uint64_t w, uint64_t h) { return w == 0 ? 0 : h * (1 + (w * bits + 7) / 8); };",
     "  auto rows = [&](uint64_t w, uint64_t h) { return w == 0 ? 0 : h * ((w * bits + 7) / 8); };",
     "hostile: rows counted without their filter bytes"),
    ("src/png/format.cpp", "    if (name == \"IDAT\") {\n      imageData = true;", "    if (name == \"IDAT\" && false) {\n      imageData = true;",
     "hostile: a tRNS after the image data taken"),
    ("src/png/chunks.cpp", '  if (!trns.crcGood) return "the CRC of its tRNS chunk is wrong: the file is damaged";\n', "",
     "hostile: a tRNS with a bad CRC dropped, not refused"),
    ("src/png/chunks.cpp", "    if (trns.length > plte.length / 3) {", "    if (trns.length > 256) {",
     "hostile: a tRNS longer than PLTE taken"),
    ("src/png/chunks.cpp", '  if (trns.length == 0) return "its tRNS chunk is not valid: it is empty";\n', "",
     "hostile: an empty tRNS taken"),
    ("src/png/chunks.cpp", '    if (l.trnsBeforePlte) return "its tRNS chunk is not valid: it comes before PLTE";\n', "",
     "hostile: a tRNS before PLTE taken"),
    ("src/png/chunks.cpp", "    if (v > most) {", "    if (v > most + 1) {", "hostile: a transparent grey one beyond the depth taken"),
    ("src/png/chunks.cpp", '    if (type == 0 || type == 4) return "its PLTE chunk is not valid: a grey image has no palette";\n', "",
     "hostile: a PLTE in a grey image taken"),
    ("src/png/chunks.cpp", "    chunks->entries = l.plte.length / 3;",
     "    chunks->entries = l.plte.length / 3 < (1u << l.bitDepth) ? l.plte.length / 3 : 1u << l.bitDepth;",
     "hostile: a PLTE longer than the depth cut to what it indexes"),
    ("src/png/explain.cpp", '  for (const std::string &what : passedOver) text += "passed over: " + what + "\\n";', "",
     "hostile: explain says nothing of what convert passes over"),
    ("src/png/data_end.cpp", "          } else if (ret != Z_OK) {", "          } else if (ret != Z_OK || true) {",
     "hostile: image data after the stream's end not found"),
    ("src/png/reader.cpp", '  if (layout_.afterEnd > 0) note(counted(layout_.afterEnd, "byte", "bytes") + " after IEND");', "",
     "hostile: bytes after IEND not named"),
    ("src/png/explain.cpp", "  } else if (!l.hasHeader && !l.headerLater) {", "  } else if (!l.hasHeader) {",
     "hostile: explain says there is no IHDR where it comes after another chunk"),
    # The pipe, show, the escapes and trigraphs.
    ("src/io/source.cpp", "    const Result screened = screen(held_.data, used);\n    if (!screened.ok()) return screened;", "",
     "hostile: a pipe read whole before its first bytes are looked at"),
    ("src/front/front.cpp", "    if (!reads(job, format)) return notReadBy(job, format);\n    if (format.screen", "    if (format.screen",
     "hostile: a pipe of a kind the job does not read read whole"),
    ("src/front/front.cpp", "    Result r = openInput(in, nullptr, -1, Job::Palette, &read);",
     "    Result r = openInput(in, nullptr, -1, Job::Palette, nullptr);",
     "hostile: --palette's pipe read whole before its first bytes are looked at"),
    ("src/png/entry.cpp", "  const Result read = readPng(in, &caught, pngOptionsOf(options));",
     "  const Result read = readPng(in, &caught, PngReadOptions());", "hostile: --max-pixels not given to --palette's PNG"),
    ("src/bmp/entry.cpp", "  if (count < 2 || recognisesBmp(first, count)) return Result::done();",
     "  return Result::done();", "hostile: a pipe that is no bitmap read whole"),
    ("src/png/reader.cpp", "  if (!pngHeaderOf(first, count, &header)) return Result::done();", "  return Result::done();",
     "hostile: a PNG's header through a pipe decided only once it is read"),
    ("src/terminal/writer.cpp", "  const uint64_t down = height > pixels ? (height + pixels - 1) / pixels : 1;", "  const uint64_t down = 1;",
     "hostile: show scaled to the terminal's width alone"),
    ("src/commands/qeltool.cpp", "  o.rows = rows > 0 ? rows : lines > 1 ? lines - 1 : 1;", "  o.rows = lines > 1 ? lines - 1 : 1;",
     "hostile: --rows not taken"),
    ("src/commands/qeltool.cpp", "|| dumb ||", "||", "hostile: TERM=dumb given colour escapes"),
    ("src/commands/qeltool.cpp", '  FileDestination out("-");', "  StreamDestination out(stdout);",
     "hostile: show draws before its file is known good"),
    ("src/common/text.cpp", "      if (c < 0x20 || c == 0x7F) {", "      if (c < 0x20) {", "hostile: DEL reaches the terminal"),
    ("src/common/text.cpp", "      if (point <= 0x9F) {", "      if (point < 0x80) {", "hostile: a C1 control in UTF-8 reaches the terminal"),
    ("src/commands/qeltool.cpp", '"qeltool: %s\\nTry \'qeltool --help\'.\\n", escapedControls(problem).c_str());',
     '"qeltool: %s\\nTry \'qeltool --help\'.\\n", problem.c_str());',
     "hostile: arguments quoted in usage errors not escaped (a job's messages: the messageLine change)"),
    ("src/terminal/writer.cpp", "  std::string caption = escapedControls(options_.name) +", "  std::string caption = options_.name +",
     "hostile: show's caption not escaped"),
    ("src/png/explain.cpp", "  std::string text = escapedControls(file) +", "  std::string text = file +",
     "hostile: explain's first line not escaped"),
    ("src/qel/explain.cpp", "  std::string text = escapedControls(file) +", "  std::string text = file +",
     "hostile: explain's first line of an icon source not escaped"),
    ("src/front/colours.cpp", ': "--palette " + escapedControls(options.paletteName)) +', ': "--palette " + options.paletteName) +',
     "hostile: explain names the palette's file unescaped"),
    ("src/qel/lexer.cpp", "    } else if (c == '?' && trigraph()) {\n      return refuseTrigraph();\n", "",
     "hostile: a trigraph between tokens taken"),
    ("src/qel/lexer.cpp", "        if (*p_ == '\\0') return nul();\n        if (*p_ == '?' && trigraph()) return refuseTrigraph();\n        if (const size_t n",
     "        if (*p_ == '\\0') return nul();\n        if (const size_t n", "hostile: a trigraph in a // comment taken"),
    # The output rule: links, temporary files, copies in place.
    ("src/system/paths-posix.cpp", "  return !shared || link.st_uid == geteuid() || link.st_uid == up.st_uid;", "  return true;",
     "hostile: another user's link in a sticky folder followed"),
    ("src/system/paths-posix.cpp", "  return !shared || link.st_uid == geteuid() || link.st_uid == up.st_uid;",
     "  return !shared || link.st_uid == geteuid();", "hostile: the sticky folder owner's link refused"),
    ("src/system/paths-posix.cpp", "    if (++links > kMostLinks) return", "    if (++links > kMostLinks + 5) return",
     "hostile: a chain longer than the kernel follows taken"),
    ("src/system/output.cpp", "  Result beside = createUnnamed(&folder_, binary, &file_);", "  Result beside = Result::writeFailed(ENOSYS);",
     "hostile: the temporary file named from the start"),
    ("src/system/output.cpp", "  r = reserveSpace(out, size);\n  if (!r.ok()) {", "  r = Result::done();\n  if (!r.ok()) {",
     "hostile: no room set aside before a copy in place"),
    ("src/system/output.cpp", "      begun = !setFileSize(out, old).ok();", "      begun = true;",
     "hostile: a copy in place that failed past the old end not cut back"),
    ("src/system/output.cpp", "  if (size > old) {\n    r = copyRange(text, out, old, size, piece);", "  if (false) {\n    r = copyRange(text, out, old, size, piece);",
     "hostile: a copy in place written from its start"),
    ("src/system/output.cpp", "  holdSignals(true);\n  Result failed;", "  Result failed;",
     "hostile: signals not held during a copy in place"),
    ("src/system/files-posix.cpp", "  while (flock(fd, LOCK_EX) != 0) {", "  while (false) {",
     "hostile: writers in place not locked"),
    ("src/system/output.cpp", "  if (!temporary_.empty() && !removeOnInterrupt(temporary_, &mark_).ok()) mark_ = -1;\n", "",
     "a named temporary file left unmarked, for a signal to leave behind"),
    ("src/system/files-posix.cpp", 'return *file ? Result::done() : Result::failed("cannot open", errno, Result::About::Input);',
     'return *file ? Result::done() : Result::failed("cannot open", EIO, Result::About::Input);',
     "an input that cannot be opened told with another reason"),
    ("src/system/signals-posix.cpp", "  if (std::strlen(path.c_str()) >= kMarkPath) return Result::writeFailed(ENAMETOOLONG);\n", "",
     "a path longer than a mark holds written past its place"),
    ("src/system/signals-posix.cpp", "  return Result::writeFailed(ENFILE);", "  return Result::done();",
     "a full table of marks taken to have marked one more"),
    ("src/system/signals-posix.cpp", "  markStates[mark].compare_exchange_strong(expected, kFree);", "",
     "a mark given back never taken again"),
    ("src/reduce/pixels.h", "uint32_t colour(size_t i) const { return colours[indices[i]]; }",
     "uint32_t colour(size_t i) const { return colours[indices[i] & 0xFE]; }",
     "an indexed pixel reduced as the colour of its even neighbour entry"),
    # The colour step and its options.
    ("src/front/colours.cpp", "static_cast<uint32_t>(info.paletteCount) <= *options_.colours;",
     "static_cast<uint32_t>(info.paletteCount) < *options_.colours;", "a palette of exactly N entries not kept"),
    ("src/front/colours.cpp", "options_.colours && distinct_ <= *options_.colours;",
     "options_.colours && distinct_ < *options_.colours;", "an indexed image of N colours reduced, not kept exact"),
    ("src/front/colours.cpp", "p = static_cast<int>(std::find(own.begin(), own.end(), c) - own.begin());",
     "p = static_cast<int>(own.size());", "repeated colours of a palette kept apart in an exact palette"),
    ("src/front/colours.cpp", "colours[i] = Colour{component(e.red), component(e.green), component(e.blue)};",
     "colours[i] = Colour{component(e.blue), component(e.green), component(e.red)};",
     "an indexed image's colours read as blue, green, red"),
    ("src/front/colours.cpp", "    if (options_.dither) {\n      const std::vector<unsigned char> mapped",
     "    if (false) {\n      const std::vector<unsigned char> mapped",
     "--dither left out for an indexed image mapped to a palette"),
    ("src/front/colours.cpp", "mapToPalette(pixels_.data(), width, height, palette, options_.dither);",
     "mapToPalette(pixels_.data(), width, height, palette, false);", "--dither left out with --palette"),
    ("src/front/colours.cpp", "(*options.colours < 2 ||", "(*options.colours < 1 ||", "--colours 1 taken"),
    ("src/front/colours.cpp", "if (options.colours && n > *options.colours) {",
     "if (options.colours && n > *options.colours + 1) {", "a palette of one entry more than --colours N taken"),
    ("src/front/colours.cpp", "if (options.dither && !options.colours && !options.palette) {", "if (false) {",
     "--dither alone taken"),
    ("src/front/colours.cpp", "  if (background.given) lines += \", on the background \" + colourText(background.colour);\n",
     "", "explain leaves out the background the colours were counted on"),
    ("src/png/entry.cpp", "facts != nullptr && facts->colourType == 3", "facts != nullptr",
     "a grey PNG's levels taken as a palette"),
    ("src/bmp/entry.cpp", "const Result read = readBmp(in, &caught, BmpReadOptions());",
     "const Result read = readBmp(in, &caught, BmpReadOptions{true, false});",
     "a palette bitmap read by the strict rules, which refuse a count above 256 in other words"),
    ("src/front/front.cpp", "return write(in, *drawing.format, drawing.read, drawing.composite, showOutput(), write_, out,\n                 options.reading.reduction, drawing.resize);",
     "return write(in, *drawing.format, drawing.read, drawing.composite, showOutput(), write_, out,\n                 ColourOptions(), drawing.resize);", "show draws the image unreduced"),
    ("src/front/options.cpp",
     "    {\"--colors\", nullptr, nullptr, kReading, OptionValue::Number, \"--colors takes a number of colours, N\",\n     takeColours},\n",
     "", "--colors not taken"),
    # The table of options: a spelling, a job, a limit at it and one past it.
    ("src/front/options.cpp", "    if (o.alias != nullptr && valued && arg.size() > 2 && arg.compare(0, 2, o.alias) == 0) {",
     "    if (false) {", "-ofolder, a value joined to a short name, not taken"),
    ("src/front/options.cpp", "arg.compare(0, n, o.name) == 0 && arg[n] == '='", "arg.compare(0, n, o.name) == 0",
     "--prefixui_ taken as --prefix=ui_"),
    ("src/front/options.cpp", '{"--const", nullptr, "const", kConvertJob, OptionValue::None',
     '{"--const", nullptr, "const", kConvertJob | kShowJob, OptionValue::None', "show takes --const"),
    ("src/front/options.cpp", "if (!parseCountTo(count, 99999, &n))", "if (!parseCountTo(count, 99998, &n))",
     "--rows refuses 99999, its largest"),
    ("src/front/options.cpp", "if (!parseCountTo(size, 65536, &n))", "if (!parseCountTo(size, 65537, &n))",
     "the module's checkerboard takes squares of 65537 pixels"),
    ("src/front/options.cpp", "if (n < 1 || n > 128 || *end != '\\0')", "if (n < 1 || n > 129 || *end != '\\0')",
     "-j takes 129 threads"),
    ("src/front/options.cpp", "  if (!parseCount(text, &n) || n > most) return false;", "  if (!parseCount(text, &n) || n >= most) return false;",
     "a count at its limit refused"),
    ("src/front/options.cpp", "if (n == 0 || n > (uint64_t{1} << 62)) return false;", "if (n == 0 || n >= (uint64_t{1} << 62)) return false;",
     "--max-pixels refuses 2^62, its largest"),
    ("src/front/options.cpp", "    if (given.prefixGiven) return badOption(", "    if (false) return badOption(",
     "--prefix taken with NAME given whole"),
    ("src/front/options.cpp", "  r.code = Result::Code::BadOption;\n", "", "a bad option's value carries no code"),
    ("src/front/options.cpp", '  given->fixes = terms == "cmake" ? FixTerms::CMake : FixTerms::Command;',
     "  given->fixes = FixTerms::Command;", "--fixes cmake words fixes as the command's"),
    ("src/front/fixes.cpp", '  return r.describe() + (terms == FixTerms::CMake ? cmakeFix(r) : commandFix(r));',
     "  return r.describe() + commandFix(r);", "CMake told to pass --background"),
    # The status of a result, worked out once.
    ("src/front/front.cpp", "  return r.about == Result::About::Request || r.kind == Result::Kind::Misused ? 2 : 1;",
     "  return r.about == Result::About::Request ? 2 : 1;", "a misused output (the input itself) ends with status 1"),
    ("src/front/front.cpp", "  if (r.ok()) return 0;\n  return r.about", "  return r.about",
     "a job that was done ends with status 1"),
    # The path rule.
    ("src/common/paths.cpp", "  return c == '/' || (style == PathStyle::Windows && (c == '\\\\' || c == ':'));",
     "  return c == '/' || c == '\\\\' || (style == PathStyle::Windows && c == ':');",
     "a backslash separates folders on POSIX, where it is a byte of a name"),
    ("src/common/paths.cpp", "  if (folder.empty() || isPathSeparator(folder.back(), style)) return folder;",
     "  if (folder.empty()) return folder;", "-o out/ writes into out//"),
    ("src/common/paths.cpp", "    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');",
     "    if (c >= 'B' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');", "OUTs that differ in the case of A alone both written"),
    ("src/qel/reader.cpp", "    if (t.minus && t.text.empty() && lex_.left() == 0) {", "    if (false) {",
     "a minus sign at the text's end quoted as the number it lacks"),
    # The help text's kinds of file, from the table, and its lines refilled.
    ("src/commands/qeltool.cpp", '{{"{read}", kindsReadBy(Job::Convert)}, {"{told}", kindsToldByName()}}',
     '{{"{read}", kindsReadBy(Job::Show)}, {"{told}", kindsToldByName()}}', "the help names what show reads as what convert reads"),
    ("src/common/text.cpp", "if (!line.empty() && indent + line.size() + 1 + word.size() > width) {",
     "if (!line.empty() && indent + line.size() + 1 + word.size() >= width) {", "a refilled line one column short of its width"),
    ("src/common/text.cpp", "    if (!filled[i] || lines[i].size() <= width || indent == std::string::npos) {",
     "    if (lines[i].size() <= width || indent == std::string::npos) {", "a long line with no field in it refilled"),
    ("src/common/text.cpp", "    for (; i < lines.size() && indentOf(lines[i]) == indent; ++i)",
     "    for (; i < lines.size(); ++i)", "a paragraph refilled past a line of another indent"),
    ("cmake/MkqelAddIcon.cmake", "    set(${out} --colours \"${ARG_COLOURS}\")", "    set(${out} \"\")",
     "mkqel_add_icon's COLOURS given to no conversion (a package test: --all-tests)"),
    # The resize stage: when it scales, what it holds and gives, its limits.
    ("src/image/resize.cpp", "  return fit.width == width && fit.height == height;", "  return fit.width == width;",
     "an image scaled only in height passed through"),
    ("src/image/resize.cpp", "  n.firstBeyondPalette = info.form == Form::Indexed;", "",
     "an index beyond the palette found as the row's largest"),
    ("src/image/resize.cpp", "  if (outPixels > options_.maxPixels) {", "  if (outPixels >= options_.maxPixels) {",
     "a scaled size of exactly --max-pixels refused"),
    ("src/image/resize.cpp", "  refusal_.code = Result::Code::TooManyPixels;\n", "",
     "the scaled size's refusal carries no code (no --max-pixels fix)"),
    ("src/image/resize.cpp", "  if (inBytes >= kPixelBytesLimit) {", "  if (false) {",
     "an image of 2^31 bytes held"),
    ("src/image/resize.cpp", "  if (outBytes >= kPixelBytesLimit) {", "  if (false) {",
     "a scaled image of 2^31 bytes made"),
    ("src/image/resize.cpp", "  channels_ = info.alpha ? 4 : 3;", "  channels_ = 4;",
     "an image with no alpha given on with alpha"),
    ("src/image/resize.cpp", "return static_cast<unsigned char>(((high << 8 | low) * 255 + 32767) / 65535);",
     "return static_cast<unsigned char>(high + 0 * low);", "16-bit samples cut to their high byte"),
    ("src/image/resize.cpp", "unsigned char component(int c) { return static_cast<unsigned char>(c < 0 ? 0 : c > 255 ? 255 : c); }",
     "unsigned char component(int c) { return static_cast<unsigned char>(c); }", "a palette's missing component taken as 255"),
    ("src/image/resize.cpp", "data[i] < palette.size() ? palette[data[i]] : PaletteEntry{0, 0, 0};",
     "palette[data[i] % palette.size()];", "an index beyond the palette taken as another entry"),
    ("src/image/resize.cpp", "    partFilled_ = static_cast<size_t>(filled % channels_);", "    partFilled_ = 0;",
     "a pixel given in two runs loses its first values"),
    ("src/image/resize.cpp", "  given.greys = given.alpha && info_.form == Form::Direct && info_.greys;",
     "  given.greys = false;", "greys scaled lose the indexed form of greys"),
    ("src/image/resize.cpp", "    if (y % step != 0) {", "    if (false) {", "every scaled row given to a writer that needs every n-th"),
    ("src/image/resize.cpp", "  if (passed > 0) {\n    Run rest;", "  if (false) {\n    Run rest;",
     "rows passed over at the end not told"),
    ("src/image/resample.cpp", "channels == 4 ? 3 : STBIR_ALPHA_CHANNEL_NONE", "STBIR_ALPHA_CHANNEL_NONE",
     "colours not weighted by alpha (dark fringes)"),
    ("src/image/resample.cpp", "STBIR_COLORSPACE_SRGB, nullptr", "STBIR_COLORSPACE_LINEAR, nullptr",
     "the stored values resampled as they are, not in linear light"),
    ("src/image/resample.cpp", "    case ResizeFilter::CatmullRom: return STBIR_FILTER_CATMULLROM;\n", "",
     "--filter catmull-rom resamples with Mitchell"),
    ("src/image/resample.cpp", "    case ResizeFilter::Box: return STBIR_FILTER_BOX;\n", "",
     "--filter box resamples with Mitchell"),
    ("src/image/resize.cpp", "    case ResizeFilter::CubicBSpline: return \"B-spline\";\n", "",
     "explain names the B-spline filter Mitchell"),
    ("cmake/MkqelAddIcon.cmake", "    set(${out} --size \"${ARG_SIZE}\")", "    set(${out} \"\")",
     "mkqel_add_icon's SIZE given to no conversion (a package test: --all-tests)"),
    ("cmake/MkqelAddIcon.cmake", "_mkqel_size_w LESS 65536 AND _mkqel_size_h GREATER 0", "_mkqel_size_w LESS 65537 AND _mkqel_size_h GREATER 0",
     "mkqel_add_icons takes SIZE 65536x4 (a package test: --all-tests)"),
    # The resize stage's place in each job.
    ("src/front/front.cpp", "  return reading.size.any() && !resizeSupported() ? resizeUnavailable() : Result::done();",
     "  return Result::done();", "--size taken by a build that cannot resample"),
    ("src/front/front.cpp", "    writer = composited(compositeOptionsOf(options.reading), std::move(writer), resizeOptionsOf(options.reading));",
     "    writer = composited(compositeOptionsOf(options.reading), std::move(writer));", "convert ignores --size"),
    ("src/front/front.cpp", "                 options.reading.reduction, drawing.resize);", "                 options.reading.reduction);",
     "show ignores --size"),
    ("src/front/front.cpp", "  resize.maxPixels = reading.maxPixels;\n", "", "the scaled size held to no --max-pixels"),
    ("src/front/front.cpp", "      Resizing stage(resize, std::unique_ptr<ImageWriter>(new Compositing(composite, std::move(owned))));",
     "      Resizing stage(ResizeOptions(), std::unique_ptr<ImageWriter>(new Compositing(composite, std::move(owned))));",
     "explain tells the colours of the image unscaled"),
    ("src/front/front.cpp", "  if (box.height != box.width) line += \"x\" + std::to_string(box.height);", "",
     "explain names --size WxH as --size W"),
    ("src/front/front.cpp", "        // convert would refuse it at that size.\n        explanation->converts = false;\n", "",
     "explain's status 0 for an image convert refuses at the size asked"),
    ("src/front/front.cpp", "      if (reading.ok() || explanation->converts) explanation->text += resizeLine(resize, sizing, r);",
     "      if (explanation->converts) explanation->text += resizeLine(resize, sizing, r);",
     "explain tells no size for an image refused for its pixels that are not opaque"),
    ("src/front/front.cpp", "      if (reading.ok() || explanation->converts) explanation->text += resizeLine(resize, sizing, r);",
     "      explanation->text += resizeLine(resize, sizing, r);",
     "explain tells a size for a file that does not read"),
]

SKIPPED_TESTS = "^(package_|readme_recipes|man_page_)"


def copy_tree(to):
    """The tree as it stands: tracked files, and untracked ones not ignored."""
    files = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "-z"], cwd=ROOT,
                           capture_output=True, check=True).stdout.split(b"\0")
    for name in files:
        if not name:
            continue
        source = ROOT / os.fsdecode(name)
        if not source.is_file():
            continue
        target = to / os.fsdecode(name)
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(source, target)


def run(command, cwd, timeout=1800):
    try:
        return subprocess.run(command, cwd=cwd, capture_output=True, timeout=timeout).returncode
    except subprocess.TimeoutExpired:
        return -1


class Worker:
    def __init__(self, base, index, jobs, all_tests):
        self.tree = base / f"tree-{index}"
        self.build = self.tree / "build"
        self.jobs = jobs
        self.all_tests = all_tests
        copy_tree(self.tree)
        status = run(["cmake", "-S", str(self.tree), "-B", str(self.build), "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                      "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"], self.tree)
        if status != 0 or not self.make():
            sys.exit(f"mutate.py: the unchanged tree does not build in {self.tree}")
        if not self.passes():
            sys.exit("mutate.py: the unchanged tree does not pass its tests")

    def make(self):
        return run(["cmake", "--build", str(self.build), "-j", str(self.jobs)], self.tree) == 0

    def passes(self):
        command = ["ctest", "--test-dir", str(self.build), "-j", str(self.jobs), "--stop-on-failure",
                   "--timeout", "600"]
        if not self.all_tests:
            command += ["-LE", "valgrind", "-E", SKIPPED_TESTS]
        return run(command, self.tree) == 0

    def try_change(self, change):
        file, find, replace, _ = change
        path = self.tree / file
        original = path.read_text()
        if original.count(find) != 1:
            return "BROKEN", "no longer applies"
        path.write_text(original.replace(find, replace))
        try:
            if not self.make():
                return "BROKEN", "does not build"
            return ("SURVIVED", "") if self.passes() else ("caught", "")
        finally:
            path.write_text(original)
            # The file's time moves on, so that the next build sees it again.
            os.utime(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    parser.add_argument("--only", help="only the changes whose file or description holds this")
    parser.add_argument("--all-tests", action="store_true")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    args = parser.parse_args()
    changes = [c for c in CHANGES if not args.only or args.only in c[0] or args.only in c[3]]
    workers_wanted = max(1, min(len(changes), args.jobs // 4))
    base = Path(tempfile.mkdtemp(prefix="mkqel-mutate-"))
    start = time.monotonic()
    try:
        with ThreadPoolExecutor(workers_wanted) as pool:
            workers = list(pool.map(lambda i: Worker(base, i, max(1, args.jobs // workers_wanted),
                                                     args.all_tests), range(workers_wanted)))
        pending = queue.Queue()
        for change in changes:
            pending.put(change)
        results = {}

        def drain(worker):
            while True:
                try:
                    change = pending.get_nowait()
                except queue.Empty:
                    return
                verdict, why = worker.try_change(change)
                results[change] = (verdict, why)
                print(f"{verdict} {change[0]}: {change[3]}" + (f" ({why})" if why else ""), flush=True)

        with ThreadPoolExecutor(len(workers)) as pool:
            list(pool.map(drain, workers))
    finally:
        if not args.keep:
            shutil.rmtree(base, ignore_errors=True)
    caught = sum(1 for v, _ in results.values() if v == "caught")
    survived = len(changes) - caught  # a broken change counts as one that survived
    print(f"{len(results)} changes in {time.monotonic() - start:.0f} s")
    print(f"{caught} caught, {survived} survived")
    return 1 if survived else 0


if __name__ == "__main__":
    sys.exit(main())
