// GIF files made by giflib's encoder, and a frame as a viewer shows it,
// worked out from giflib's whole-file reading.
#include "gif_builder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace {

// giflib's output callback: `UserData` is the string that makeGif hands to EGifOpen. The full
// count goes back because giflib takes a shorter one as a failed write.
int writeTo(GifFileType *gif, const GifByteType *data, int count) {
  auto *out = static_cast<std::string *>(gif->UserData);
  out->append(reinterpret_cast<const char *>(data), static_cast<size_t>(count));
  return count;
}

// Splits each 0xRRGGBB by shifts, the casts keeping the low 8 bits: 0x102030 gives 0x10, 0x20,
// 0x30. The length must be a power of 2, as GifMakeMapObject returns null for other lengths, and
// null here stands for no table. The caller frees the result.
ColorMapObject *tableOf(const std::vector<uint32_t> &colours) {
  if (colours.empty()) return nullptr;
  std::vector<GifColorType> entries;
  for (uint32_t c : colours) {
    entries.push_back(GifColorType{static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                                   static_cast<GifByteType>(c)});
  }
  return GifMakeMapObject(static_cast<int>(entries.size()), entries.data());
}

// A read position in a borrowed string, which must outlive the giflib handle reading it.
struct Reading {
  const std::string *file;
  size_t at = 0;
};

// Hands over at most what is left, so `at` never passes the end. In a file cut short the count
// falls below what was asked, which giflib reports as a read error.
int readFrom(GifFileType *gif, GifByteType *dst, int count) {
  auto &r = *static_cast<Reading *>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(count), r.file->size() - r.at);
  std::memcpy(dst, r.file->data() + r.at, n);
  r.at += n;
  return static_cast<int>(n);
}

}  // namespace

// `pixels` must hold width * height indices, since makeGif slices it by rows.
GifFramePlan gifFrame(int left, int top, int width, int height, std::vector<uint8_t> pixels) {
  GifFramePlan f;
  f.left = left, f.top = top, f.width = width, f.height = height;
  f.pixels = std::move(pixels);
  return f;
}

// Writes the blocks in file order: screen, loop, then each frame's control extension, descriptor
// and rows. Once `good` is false nothing more is put, but the handle is still closed.
std::string makeGif(const GifPlan &plan) {
  std::string out;
  int error = 0;
  GifFileType *gif = EGifOpen(&out, writeTo, &error);
  if (gif == nullptr) return "";
  // Must come before EGifPutScreenDesc, which writes the version.
  EGifSetGifVersion(gif, plan.gif89);
  bool good = true;
  ColorMapObject *global = tableOf(plan.global);
  good = EGifPutScreenDesc(gif, plan.width, plan.height, 8, plan.background, global) == GIF_OK;
  // giflib keeps its own copy of the table, so this one can go; null is accepted.
  GifFreeMapObject(global);
  if (good && plan.loops >= 0) {
    // Sub-block 1, then the count with its low byte first: 300 gives 0x2C, 0x01. Two bytes hold at
    // most 65535.
    const unsigned char loop[3] = {1, static_cast<unsigned char>(plan.loops & 0xFF),
                                   static_cast<unsigned char>(plan.loops >> 8)};
    good = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
  }
  for (const GifFramePlan &f : plan.frames) {
    if (!good) break;
    if (f.control) {
      GraphicsControlBlock gcb;
      gcb.DisposalMode = f.disposal;
      gcb.UserInputFlag = false;
      gcb.DelayTime = 10;
      // The plan's default of -1 is giflib's NO_TRANSPARENT_COLOR, which leaves the transparency
      // flag clear.
      gcb.TransparentColor = f.transparent;
      GifByteType extension[4];
      const size_t length = EGifGCBToExtension(&gcb, extension);
      good = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK;
    }
    ColorMapObject *local = tableOf(f.table);
    // giflib drops the table of the frame before without freeing it when
    // this one has none.
    if (local == nullptr && gif->Image.ColorMap != nullptr) {
      GifFreeMapObject(gif->Image.ColorMap);
      // Without this, closing would free the table again when an earlier failure skips
      // EGifPutImageDesc.
      gif->Image.ColorMap = nullptr;
    }
    good = good && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local) == GIF_OK;
    GifFreeMapObject(local);
    // An interlaced frame's rows go in the order it stores them.
    std::vector<int> rows;
    if (f.interlaced) {
      // For 9 rows the passes give 0 8, then 4, then 2 6, then 1 3 5 7.
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = start[pass]; y < f.height; y += step[pass]) rows.push_back(y);
      }
    } else {
      for (int y = 0; y < f.height; ++y) rows.push_back(y);
    }
    for (int y : rows) {
      if (!good) break;
      // A copy, because EGifPutLine takes a line it may modify and the plan is const.
      std::vector<GifPixelType> line(f.pixels.begin() + static_cast<ptrdiff_t>(y) * f.width,
                                     f.pixels.begin() + static_cast<ptrdiff_t>(y + 1) * f.width);
      good = EGifPutLine(gif, line.data(), f.width) == GIF_OK;
    }
  }
  // Closes after a failure too, to release the handle; on success this also writes the trailer.
  if (EGifCloseFile(gif, &error) != GIF_OK) good = false;
  // The version the plan asks for, whatever the blocks need.
  if (good && out.size() >= 6) out.replace(3, 3, plan.gif89 ? "89a" : "87a");
  return good ? out : "";
}

// Replays frames 0 to `frame` on one screen, disposing of each before the next. DGifSlurp decodes
// the whole file first, so damage in a later frame fails an earlier one too. `screen` is left
// alone on failure.
bool gifScreen(const std::string &file, int frame, std::vector<uint32_t> *screen, int *width, int *height,
               int *frames, std::string *why) {
  Reading reading{&file};
  int error = 0;
  GifFileType *gif = DGifOpen(&reading, readFrom, &error);
  if (gif == nullptr) {
    *why = GifErrorString(error);
    return false;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    *why = GifErrorString(gif->Error);
    // Closing frees `gif`, so its error is read first.
    DGifCloseFile(gif, &error);
    return false;
  }
  *width = gif->SWidth, *height = gif->SHeight, *frames = gif->ImageCount;
  if (frame >= gif->ImageCount) {
    *why = "no such frame";
    DGifCloseFile(gif, &error);
    return false;
  }
  const int w = gif->SWidth, h = gif->SHeight;
  screen->assign(static_cast<size_t>(w) * h, 0);
  std::vector<uint32_t> before;
  for (int i = 0; i <= frame; ++i) {
    const SavedImage &image = gif->SavedImages[i];
    GraphicsControlBlock gcb;
    // DGifSavedExtensionToGCB leaves the block untouched for a frame without a control extension,
    // so these defaults then hold.
    gcb.DisposalMode = 0;  // giflib's "none given", where no control extension says
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &gcb);
    const GifImageDesc &d = image.ImageDesc;
    const ColorMapObject *table = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    // Taken before drawing, since DISPOSE_PREVIOUS brings back this state.
    before = *screen;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int sx = d.Left + x, sy = d.Top + y;
        // Clips to the screen: a 3 x 3 frame at (2, 1) on a 4 x 2 screen draws only its first two
        // pixels.
        if (sx >= w || sy >= h) continue;
        // DGifSlurp has already put interlaced rows in top-down order.
        const int index = image.RasterBits[static_cast<size_t>(y) * d.Width + x];
        if (index == gcb.TransparentColor) continue;
        const GifColorType &c = table->Colors[index];
        (*screen)[static_cast<size_t>(sy) * w + sx] = 0xFF000000u | uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
      }
    }
    // The frame asked is shown as drawn, before its own disposal.
    if (i == frame) break;
    for (int y = d.Top; y < d.Top + d.Height && y < h; ++y) {
      for (int x = d.Left; x < d.Left + d.Width && x < w; ++x) {
        const size_t at = static_cast<size_t>(y) * w + x;
        // Back to transparent, not to the file's background colour, and only within the frame's
        // rectangle.
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) (*screen)[at] = 0;
        if (gcb.DisposalMode == DISPOSE_PREVIOUS) (*screen)[at] = before[at];
      }
    }
  }
  DGifCloseFile(gif, &error);
  return true;
}
