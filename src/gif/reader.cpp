// The GIF reader, through giflib's block by block calls: the frames up to
// the one asked drawn on a screen of red, green, blue and alpha, then the
// screen given in the indexed form where it fits one palette.
#include "gif/reader.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <vector>

#include "common/buffer.h"
#include "common/text.h"
#include "gif/library.h"
#include "image/reading.h"

bool gifSupported() { return true; }

namespace {

// What the read callback shares with the reading.
struct Context {
  ByteSource *in = nullptr;
  uint64_t at = 0;     // bytes read
  int readError = 0;   // the errno of a read that failed
  bool cut = false;    // the input ended
  int last = -1;       // the last byte read
};

int readBytes(GifFileType *gif, GifByteType *dst, int count) {
  Context &c = *static_cast<Context *>(gif->UserData);
  if (count <= 0) return 0;
  const size_t got = c.in->read(dst, static_cast<size_t>(count));
  if (got < static_cast<size_t>(count)) {
    if (c.in->error() != 0) {
      c.readError = c.in->error();
    } else {
      c.cut = true;
    }
  }
  if (got > 0) c.last = dst[got - 1];
  c.at += got;
  return static_cast<int>(got);
}

// The frame's disposal methods as the graphic control extension numbers
// them; 4 to 7 are undefined, and kept as "none" is.
enum Disposal { kNone = 0, kKeep = 1, kBackground = 2, kPrevious = 3 };

// What a graphic control extension says of the frame after it.
struct Control {
  unsigned disposal = kNone;
  int transparent = -1;
};

uint32_t rgba(const GifColorType &c) {
  return uint32_t{c.Red} | uint32_t{c.Green} << 8 | uint32_t{c.Blue} << 16 | uint32_t{0xFF} << 24;
}

// The frame's rows in the order an interlaced frame stores them: every
// 8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
class RowOrder {
 public:
  RowOrder(bool interlaced, uint32_t height) : interlaced_(interlaced), height_(height) {}
  // The row of the next stored line.
  uint32_t next() {
    const uint32_t row = row_;
    if (!interlaced_) {
      ++row_;
      return row;
    }
    static const uint32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    row_ += kStep[pass_];
    while (row_ >= height_ && pass_ < 3) row_ = kStart[++pass_];
    return row;
  }

 private:
  bool interlaced_;
  uint32_t height_;
  uint32_t row_ = 0;
  int pass_ = 0;
};

// Why a screen of this size is not read, before any pixel is: Done when it
// may be.
Result screenRefusal(uint32_t width, uint32_t height, uint64_t maxPixels) {
  if (uint64_t{width} * height > maxPixels) return tooManyPixels(width, height, maxPixels);
  const uint64_t bytes = uint64_t{width} * height * 4;
  if (bytes >= kPixelBytesLimit) return Result::refused(pixelBytesRefusal(width, height, bytes));
  if (width == 0 || height == 0) {
    return Result::refused(formatted("its logical screen is %" PRIu32 " x %" PRIu32 " pixels: it shows nothing",
                                     width, height));
  }
  return Result::done();
}

// The first of `count` indices that is beyond a table of `entries`, in
// their order, the transparent index passed over; -1 where none is.
int beyondTable(const GifPixelType *indices, uint32_t count, unsigned entries, int transparent) {
  if (entries >= 256) return -1;
  unsigned largest = 0;
  for (uint32_t i = 0; i < count; ++i) largest = std::max<unsigned>(largest, indices[i]);
  if (largest < entries) return -1;
  for (uint32_t i = 0; i < count; ++i) {
    if (indices[i] >= entries && indices[i] != transparent) return indices[i];
  }
  return -1;
}

class GifReading : FileReading<GifFacts, GifReadOptions> {
 public:
  GifReading(ByteSource &in, ImageSink *sink, const GifReadOptions &options, bool survey)
      : FileReading(in, sink, options), survey_(survey) {
    context_.in = &in_;
  }
  ~GifReading() {
    if (gif_ != nullptr) giflib().DGifCloseFile(gif_, nullptr);
  }

  Result run();
  // Where a walk is for the palette alone: the global table, else the
  // first local one, and nothing after it read.
  void palette(std::vector<PaletteEntry> *entries) { palette_ = entries; }

 private:
  bool takeTable(const ColorMapObject *table);
  bool failed();
  bool open();
  bool records();
  bool extension();
  bool frame();
  bool skipData();
  bool draw(const ColorMapObject *table, const Control &control);
  void dispose(unsigned disposal);
  bool give();
  void giveWhole();

  bool survey_;  // walk every block, decode nothing
  Context context_;
  GifFileType *gif_ = nullptr;
  std::string where_;  // what was being read, for a message
  Control control_;    // for the next frame
  uint64_t decoded_ = 0;
  // The screen, 4 bytes a pixel, and a frame's area saved for a disposal
  // to the previous state.
  std::vector<uint32_t> screen_;
  std::vector<uint32_t> saved_;
  // Where the frame asked is the first and covers the screen exactly: its
  // indices, row by row, in place of the screen (whole_).
  bool whole_ = false;
  Buffer indices_;
  uint32_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;  // the frame's area, clipped
  const ColorMapObject *table_ = nullptr;                 // the frame asked's
  int transparent_ = -1;
  std::vector<PaletteEntry> *palette_ = nullptr;
};

bool GifReading::takeTable(const ColorMapObject *table) {
  if (table == nullptr) return false;
  for (int i = 0; i < table->ColorCount; ++i) {
    palette_->push_back(PaletteEntry{table->Colors[i].Red, table->Colors[i].Green, table->Colors[i].Blue});
  }
  return true;
}

bool GifReading::failed() {
  const int error = gif_ != nullptr ? gif_->Error : D_GIF_ERR_READ_FAILED;
  if (context_.readError != 0) {
    result_ = Result::readFailed(context_.readError);
    return false;
  }
  if (context_.cut) return refuse("the file is cut short: it ends " + where_);
  switch (error) {
    case D_GIF_ERR_NOT_ENOUGH_MEM:
      result_ = Result::outOfMemory(0);
      return false;
    case D_GIF_ERR_WRONG_RECORD:
      return refuse(formatted("a block of no kind GIF knows (its first byte 0x%02X) comes ", context_.last & 0xFF) +
                    where_ + ": the file is damaged");
    case D_GIF_ERR_IMAGE_DEFECT:
      return refuse("its image data is damaged " + where_ + ": a code beyond those its LZW table holds");
    case D_GIF_ERR_EOF_TOO_SOON:
      return refuse("its image data ends " + where_ + " before its last pixel");
    case D_GIF_ERR_DATA_TOO_BIG:
      return refuse("its image data is damaged " + where_ + ": more pixels than its frame holds");
    case D_GIF_ERR_NO_COLOR_MAP:
      return refuse("it has no colour table " + where_);
    default:
      return refuse("its data is damaged " + where_ + formatted(" (giflib's error %d)", error));
  }
}

bool GifReading::open() {
  result_ = in_.restart();
  if (!result_.ok()) return false;
  where_ = "inside its header";
  int error = 0;
  gif_ = giflib().DGifOpen(&context_, readBytes, &error);
  if (gif_ == nullptr) {
    if (context_.readError != 0) {
      result_ = Result::readFailed(context_.readError);
      return false;
    }
    if (error == D_GIF_ERR_NOT_ENOUGH_MEM) {
      result_ = Result::outOfMemory(0);
      return false;
    }
    if (context_.cut) return refuse("the file is cut short: it ends inside its header");
    if (error == D_GIF_ERR_NOT_GIF_FILE) return refuse("its first 6 bytes are neither GIF87a nor GIF89a");
    return refuse(formatted("its header is damaged (giflib's error %d)", error));
  }
  o_->headerRead = true;
  unsigned char signature[6] = {0};
  in_.first(signature, sizeof signature);
  o_->version.assign(reinterpret_cast<const char *>(signature) + 3, 3);
  o_->width = static_cast<uint32_t>(gif_->SWidth);
  o_->height = static_cast<uint32_t>(gif_->SHeight);
  o_->globalEntries = gif_->SColorMap != nullptr ? static_cast<uint32_t>(gif_->SColorMap->ColorCount) : 0;
  o_->background = static_cast<uint32_t>(gif_->SBackGroundColor);
  if (palette_ != nullptr && takeTable(gif_->SColorMap)) return false;
  if (survey_) return true;
  const Result refusal = screenRefusal(o_->width, o_->height, options_.maxPixels);
  if (!refusal.ok()) {
    result_.code = refusal.code;
    return refuse(refusal.what);
  }
  return true;
}

bool GifReading::extension() {
  int code = 0;
  GifByteType *block = nullptr;
  if (giflib().DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return failed();
  bool first = true;
  bool netscape = false;
  while (block != nullptr) {
    const unsigned length = block[0];
    if (code == GRAPHICS_EXT_FUNC_CODE && first && length >= 4) {
      control_.disposal = (block[1] >> 2) & 7;
      control_.transparent = (block[1] & 1) != 0 ? block[4] : -1;
    } else if (code == APPLICATION_EXT_FUNC_CODE && first) {
      netscape = length == 11 && (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 ||
                                  std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0);
    } else if (netscape && length >= 3 && block[1] == 1) {
      o_->loops = true;
      o_->loopCount = block[2] | unsigned{block[3]} << 8;
      netscape = false;
    }
    first = false;
    if (giflib().DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return failed();
  }
  if (code == COMMENT_EXT_FUNC_CODE) ++o_->comments;
  return true;
}

bool GifReading::skipData() {
  int codeSize = 0;
  GifByteType *block = nullptr;
  if (giflib().DGifGetCode(gif_, &codeSize, &block) == GIF_ERROR) return failed();
  while (block != nullptr) {
    if (giflib().DGifGetCodeNext(gif_, &block) == GIF_ERROR) return failed();
  }
  return true;
}

bool GifReading::draw(const ColorMapObject *table, const Control &control) {
  const GifImageDesc &d = gif_->Image;
  const auto width = static_cast<uint32_t>(d.Width), height = static_cast<uint32_t>(d.Height);
  const uint32_t visible = bottom_ - top_;
  if (visible == 0 || right_ == left_) return skipData();
  std::vector<GifPixelType> line(width);
  RowOrder order(d.Interlace, height);
  const uint64_t most = std::max(options_.decodedMost, options_.maxPixels);
  const auto count = static_cast<unsigned>(table->ColorCount);
  uint32_t drawn = 0;
  for (uint32_t s = 0; s < height && drawn < visible; ++s) {
    decoded_ += width;
    if (decoded_ > most) {
      return refuse(formatted("its frames take more than %" PRIu64 " pixels decoded up to frame %" PRIu64
                              ", the most a reading decodes",
                              most, o_->frames - 1));
    }
    if (whole_) {
      GifPixelType *indices = indices_.data() + size_t{order.next()} * width;
      if (giflib().DGifGetLine(gif_, indices, static_cast<int>(width)) == GIF_ERROR) return failed();
      ++drawn;
      const int beyond = beyondTable(indices, width, count, control.transparent);
      if (beyond >= 0) {
        return refuse(formatted("pixel index %d of frame %" PRIu64 " is beyond its colour table of %u entries",
                                beyond, o_->frames - 1, count));
      }
      continue;
    }
    if (giflib().DGifGetLine(gif_, line.data(), static_cast<int>(width)) == GIF_ERROR) return failed();
    const uint32_t y = order.next() + top_;
    if (y >= bottom_) continue;
    ++drawn;
    uint32_t *row = screen_.data() + size_t{y} * o_->width;
    for (uint32_t x = left_; x < right_; ++x) {
      const unsigned index = line[x - left_];
      if (static_cast<int>(index) == control.transparent) continue;
      if (index >= count) {
        return refuse(formatted("pixel index %u of frame %" PRIu64 " is beyond its colour table of %u entries",
                                index, o_->frames - 1, count));
      }
      row[x] = rgba(table->Colors[index]);
    }
  }
  // The rest of the frame lies below the screen.
  if (drawn < height) {
    GifByteType *block = nullptr;
    do {
      if (giflib().DGifGetCodeNext(gif_, &block) == GIF_ERROR) return failed();
    } while (block != nullptr);
  }
  return true;
}

void GifReading::dispose(unsigned disposal) {
  const uint32_t w = right_ - left_;
  for (uint32_t y = top_; y < bottom_; ++y) {
    uint32_t *row = screen_.data() + size_t{y} * o_->width + left_;
    if (disposal == kBackground) {
      std::fill(row, row + w, 0u);
    } else if (disposal == kPrevious) {
      std::copy(saved_.begin() + size_t{y - top_} * w, saved_.begin() + size_t{y - top_ + 1} * w, row);
    }
  }
}

bool GifReading::frame() {
  where_ = formatted("inside the descriptor of frame %" PRIu64, o_->frames);
  if (giflib().DGifGetImageDesc(gif_) == GIF_ERROR) return failed();
  // giflib keeps a copy of each frame's descriptor for its whole-file
  // calls, which these readings do not use: an animation of a million
  // frames would keep a million.
  giflib().GifFreeSavedImages(gif_);
  gif_->ImageCount = 0;
  const uint64_t index = o_->frames++;
  const Control control = control_;
  control_ = Control();
  const GifImageDesc &d = gif_->Image;
  if (d.ColorMap != nullptr) ++o_->localTables;
  if (d.Interlace) ++o_->interlaced;
  if (control.transparent >= 0) ++o_->transparent;
  ++o_->disposals[control.disposal < 4 ? control.disposal : 0];
  const uint64_t right = uint64_t{static_cast<uint32_t>(d.Left)} + static_cast<uint32_t>(d.Width);
  const uint64_t bottom = uint64_t{static_cast<uint32_t>(d.Top)} + static_cast<uint32_t>(d.Height);
  if (right > o_->width || bottom > o_->height) ++o_->outside;
  where_ = formatted("inside the image data of frame %" PRIu64, index);
  if (palette_ != nullptr && takeTable(d.ColorMap)) return false;
  if (survey_ || index > options_.frame) return skipData();

  const ColorMapObject *table = d.ColorMap != nullptr ? d.ColorMap : gif_->SColorMap;
  if (table == nullptr) {
    return refuse(formatted("frame %" PRIu64 " has no colour table, neither its own nor a global one", index));
  }
  left_ = std::min<uint32_t>(static_cast<uint32_t>(d.Left), o_->width);
  top_ = std::min<uint32_t>(static_cast<uint32_t>(d.Top), o_->height);
  right_ = static_cast<uint32_t>(std::min<uint64_t>(right, o_->width));
  bottom_ = static_cast<uint32_t>(std::min<uint64_t>(bottom, o_->height));
  const bool last = index == options_.frame;
  // The first frame, asked for, drawn on the whole screen: nothing lies
  // under it, so that its indices are the image unless one of them is
  // its transparent index (give()).
  whole_ = last && index == 0 && d.Left == 0 && d.Top == 0 && uint32_t(d.Width) == o_->width &&
           uint32_t(d.Height) == o_->height;
  if (whole_) {
    indices_.resize(size_t{o_->width} * o_->height);
  } else if (screen_.empty()) {
    screen_.assign(size_t{o_->width} * o_->height, 0u);
  }
  if (!last && control.disposal == kPrevious) {
    const uint32_t w = right_ - left_;
    saved_.resize(size_t{w} * (bottom_ - top_));
    for (uint32_t y = top_; y < bottom_; ++y) {
      const uint32_t *row = screen_.data() + size_t{y} * o_->width + left_;
      std::copy(row, row + w, saved_.begin() + size_t{y - top_} * w);
    }
  }
  if (!draw(table, control)) return false;
  if (last) {
    table_ = table;
    transparent_ = control.transparent;
    o_->frameEntries = static_cast<uint32_t>(table->ColorCount);
    o_->frameTransparent = control.transparent;
    return true;
  }
  dispose(control.disposal);
  return true;
}

bool GifReading::records() {
  for (;;) {
    where_ = o_->frames == 0 ? std::string("after its header")
                             : formatted("after frame %" PRIu64, o_->frames - 1);
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (giflib().DGifGetRecordType(gif_, &type) == GIF_ERROR) return failed();
    if (type == EXTENSION_RECORD_TYPE) {
      where_ = "inside an extension block " + where_;
      if (!extension()) return false;
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (!frame()) return false;
      // What comes after the frame asked is not read.
      if (!survey_ && o_->frames == uint64_t{options_.frame} + 1) return give();
    } else if (type == TERMINATE_RECORD_TYPE) {
      o_->trailer = true;
      if (survey_) return true;
      if (o_->frames == 0) return refuse("it has no frame: its trailer comes before any image");
      return refuse(frameCountRefusal(o_->frames));
    }
  }
}

namespace {

// The palette index of each colour of the screen: at most 256 colours,
// looked up once for each pixel, in a table of 1024 slots probed in turn.
// The colour 1 (red 1 and an alpha of 0) is no screen's: it marks a slot
// that is free.
class ColourIndex {
 public:
  ColourIndex() : keys_(kSlots, kFree), values_(kSlots, 0) {}
  // The index of `colour`, or -1.
  int find(uint32_t colour) const {
    for (size_t at = slot(colour);; at = (at + 1) & (kSlots - 1)) {
      if (keys_[at] == colour) return values_[at];
      if (keys_[at] == kFree) return -1;
    }
  }
  // Holds `colour` at `index`, unless it is held already.
  void add(uint32_t colour, int index) {
    size_t at = slot(colour);
    while (keys_[at] != kFree && keys_[at] != colour) at = (at + 1) & (kSlots - 1);
    if (keys_[at] == colour) return;
    keys_[at] = colour;
    values_[at] = index;
  }

 private:
  static constexpr size_t kSlots = 1024;
  static constexpr uint32_t kFree = 1;
  static size_t slot(uint32_t colour) { return (colour * 2654435761u) >> 22; }
  std::vector<uint32_t> keys_;
  std::vector<int> values_;
};

}  // namespace

bool GifReading::give() {
  o_->allRead = true;
  if (sink_ == nullptr) return true;
  const uint32_t width = o_->width, height = o_->height;
  if (whole_) {
    if (transparent_ < 0 || std::memchr(indices_.data(), transparent_, indices_.size()) == nullptr) {
      giveWhole();
      return true;
    }
    // Some pixel is transparent: the screen as draw() makes it.
    screen_.resize(indices_.size());
    for (size_t i = 0; i < indices_.size(); ++i) {
      const unsigned index = indices_[i];
      screen_[i] = static_cast<int>(index) == transparent_ ? 0u : rgba(table_->Colors[index]);
    }
  }
  // The frame's table as it stands, its transparent entry of alpha 0 where
  // some pixel is transparent (an opaque image is given as one, whatever
  // its control extension says), and what else the screen shows after it.
  const bool anyTransparent = std::find(screen_.begin(), screen_.end(), 0u) != screen_.end();
  std::vector<PaletteEntry> palette;
  ColourIndex indexOf;
  for (int i = 0; i < table_->ColorCount; ++i) {
    const GifColorType &c = table_->Colors[i];
    PaletteEntry e{c.Red, c.Green, c.Blue};
    if (i == transparent_ && anyTransparent) {
      e.alpha = 0;
      indexOf.add(0u, i);
    } else {
      indexOf.add(rgba(c), i);
    }
    palette.push_back(e);
  }
  // Each pixel's index, found once, while the palette holds the screen.
  bool fits = true;
  uint32_t lastColour = 1;  // no colour is 1: its alpha is 0
  int lastIndex = 0;
  Buffer indices(screen_.size());
  for (size_t i = 0; i < screen_.size() && fits; ++i) {
    const uint32_t colour = screen_[i];
    if (colour == lastColour) {
      indices[i] = static_cast<unsigned char>(lastIndex);
      continue;
    }
    lastIndex = indexOf.find(colour);
    if (lastIndex < 0) {
      if (palette.size() == 256) {
        fits = false;
        break;
      }
      lastIndex = static_cast<int>(palette.size());
      indexOf.add(colour, lastIndex);
      palette.push_back(colour == 0 ? PaletteEntry{0, 0, 0, 0}
                                    : PaletteEntry{static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                                                   static_cast<int>(colour >> 16 & 0xFF)});
    }
    lastColour = colour;
    indices[i] = static_cast<unsigned char>(lastIndex);
  }
  ImageInfo image;
  image.width = static_cast<int32_t>(width);
  image.height = static_cast<int32_t>(height);
  if (fits) {
    image.form = Form::Indexed;
    image.paletteCount = static_cast<int32_t>(palette.size());
    image.maxValue = static_cast<unsigned>(palette.size() - 1);
    image.alpha = std::any_of(palette.begin(), palette.end(), [](const PaletteEntry &e) { return e.alpha < 255; });
    image.palette = std::move(palette);
  } else {
    image.form = Form::Direct;
    image.alpha = true;
  }
  sink_->needs(image);
  sink_->begin(image);
  Buffer row(fits ? 0 : size_t{width} * 4);
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t *from = screen_.data() + size_t{y} * width;
    if (fits) {
      giveValues(*sink_, indices.data() + size_t{y} * width, width);
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t c = from[x];
      row[4 * size_t{x}] = static_cast<unsigned char>(c);
      row[4 * size_t{x} + 1] = static_cast<unsigned char>(c >> 8);
      row[4 * size_t{x} + 2] = static_cast<unsigned char>(c >> 16);
      row[4 * size_t{x} + 3] = static_cast<unsigned char>(c >> 24);
    }
    giveValues(*sink_, row.data(), row.size());
  }
  sink_->end();
  return true;
}

// The first frame's indices, where it covers the screen and no pixel is
// transparent: the image is its table, opaque, each index made that of
// the first entry of its colour (a table that holds a colour twice gives
// its first entry, as give() finds it).
void GifReading::giveWhole() {
  const uint32_t width = o_->width, height = o_->height;
  const int entries = table_->ColorCount;
  std::vector<PaletteEntry> palette;
  unsigned char first[256];
  bool same = true;
  ColourIndex indexOf;
  for (int i = 0; i < entries; ++i) {
    const GifColorType &c = table_->Colors[i];
    palette.push_back(PaletteEntry{c.Red, c.Green, c.Blue});
    const int held = indexOf.find(rgba(c));
    if (held < 0) indexOf.add(rgba(c), i);
    first[i] = static_cast<unsigned char>(held < 0 ? i : held);
    same = same && first[i] == i;
  }
  ImageInfo image;
  image.width = static_cast<int32_t>(width);
  image.height = static_cast<int32_t>(height);
  image.form = Form::Indexed;
  image.paletteCount = entries;
  image.maxValue = static_cast<unsigned>(entries - 1);
  image.alpha = false;
  image.palette = std::move(palette);
  sink_->needs(image);
  sink_->begin(image);
  for (uint32_t y = 0; y < height; ++y) {
    unsigned char *row = indices_.data() + size_t{y} * width;
    if (!same) {
      for (uint32_t x = 0; x < width; ++x) row[x] = first[row[x]];
    }
    giveValues(*sink_, row, width);
  }
  sink_->end();
}

Result GifReading::run() {
  if (!giflib().failure.empty()) return Result::unsupported(giflib().failure);
  if (open()) records();
  result_.facts = o_;
  return result_;
}

}  // namespace

Result readGif(ByteSource &in, ImageSink *sink, const GifReadOptions &options) {
  GifReading reading(in, sink, options, false);
  return reading.run();
}

Result gifLayoutOf(ByteSource &in) {
  GifReading reading(in, nullptr, GifReadOptions(), true);
  return reading.run();
}

Result gifPaletteOf(ByteSource &in, std::vector<PaletteEntry> *entries) {
  entries->clear();
  GifReading reading(in, nullptr, GifReadOptions(), true);
  reading.palette(entries);
  const Result r = reading.run();
  return entries->empty() ? r : Result::done();
}

Result screenGif(const unsigned char *first, size_t count, const GifReadOptions &options) {
  if (count < 10) return Result::done();
  const uint32_t width = first[6] | uint32_t{first[7]} << 8, height = first[8] | uint32_t{first[9]} << 8;
  Result r = screenRefusal(width, height, options.maxPixels);
  if (r.ok()) return r;
  auto facts = std::make_shared<GifFacts>();
  facts->headerRead = true;
  facts->width = width;
  facts->height = height;
  facts->reason = r.what;
  r.what.clear();
  r.facts = facts;
  return r;
}

const GifFacts *gifFactsOf(const Result &result) { return dynamic_cast<const GifFacts *>(result.facts.get()); }
