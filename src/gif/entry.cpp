// The GIF room's entries in the tables of formats: GIF read, screened,
// explained and glanced at through giflib, or, in a build without it, the
// stand-ins (absent.cpp) that say so.
#include <algorithm>

#include "front/formats.h"
#include "gif/explain.h"
#include "gif/reader.h"

namespace {

bool recognisesGif(const unsigned char *first, size_t count) {
  return startsWith(first, count, "GIF87a") || startsWith(first, count, "GIF89a");
}

using Gif = OwnOptions<GifReadOptions, limitAndFrameOf<GifReadOptions>>;

Result gifPalette(ByteSource &in, const ReadOptions &, std::vector<PaletteEntry> *entries) {
  return gifPaletteOf(in, entries);
}

// The bytes of a source read forward from an offset, a block at a time.
class Blocks {
 public:
  explicit Blocks(const ByteSource &in) : in_(in) { in.size(&size_); }
  // The byte at `at`, or -1 past the end.
  int at(uint64_t at) {
    if (at >= size_) return -1;
    if (at < start_ || at >= start_ + held_) {
      start_ = at;
      held_ = static_cast<size_t>(std::min<uint64_t>(sizeof block_, size_ - at));
      if (!in_.readAt(at, block_, held_).ok()) held_ = 0;
      if (held_ == 0) return -1;
    }
    return block_[at - start_];
  }
  unsigned word(uint64_t at) { return static_cast<unsigned>(this->at(at)) | static_cast<unsigned>(this->at(at + 1)) << 8; }

 private:
  const ByteSource &in_;
  uint64_t size_ = 0;
  uint64_t start_ = 0;
  size_t held_ = 0;
  unsigned char block_[4096];
};

// The screen's size, and whether some frame may leave some of it
// transparent: a frame with a transparent index, one that does not cover
// the screen, or one disposed of to the background or to what came before
// it. Told from the blocks, none of whose data is decoded; a file that
// ends or goes wrong on the way may.
Glance glanceGif(const ByteSource &in) {
  Blocks b(in);
  Glance g;
  g.seeThrough = true;
  if (b.at(12) < 0) return g;
  g.width = b.word(6);
  g.height = b.word(8);
  const int flags = b.at(10);
  uint64_t at = 13 + ((flags & 0x80) != 0 ? 3u << ((flags & 7) + 1) : 0);
  bool keyed = false, disposed = false, any = false;
  // Passes over sub-blocks from `at`: false where the file ends first.
  auto passBlocks = [&b](uint64_t *at) {
    for (int n = b.at(*at); n != 0; n = b.at(*at)) {
      if (n < 0) return false;
      *at += static_cast<uint64_t>(n) + 1;
    }
    ++*at;
    return true;
  };
  for (;;) {
    const int introducer = b.at(at);
    if (introducer == 0x3B) break;
    if (introducer == 0x21) {
      if (b.at(at + 1) == 0xF9 && b.at(at + 2) == 4) {
        const int packed = b.at(at + 3);
        keyed = keyed || (packed & 1) != 0;
        disposed = disposed || ((packed >> 2) & 7) == 2 || ((packed >> 2) & 7) == 3;
      }
      at += 2;
      if (!passBlocks(&at)) return g;
    } else if (introducer == 0x2C) {
      if (b.at(at + 9) < 0) return g;
      const uint64_t left = b.word(at + 1), top = b.word(at + 3), width = b.word(at + 5), height = b.word(at + 7);
      const int packed = b.at(at + 9);
      if (left != 0 || top != 0 || width < g.width || height < g.height) return g;
      any = true;
      at += 10 + ((packed & 0x80) != 0 ? 3u << ((packed & 7) + 1) : 0) + 1;
      if (!passBlocks(&at)) return g;
    } else {
      return g;
    }
  }
  g.seeThrough = !any || keyed || disposed;
  return g;
}

// A pipe of a GIF ends with its trailer (0x3B), or where its blocks stop
// being blocks. The walk's states: 0 the screen's header, 1 a block's
// first byte, 2 a sub-block's size.
void reachGif(const unsigned char *held, size_t count, const ReadOptions &, Reach *walk) {
  uint64_t &at = walk->at;
  for (;;) {
    if (walk->state == 0) {
      if (count < 13) break;
      at = 13 + ((held[10] & 0x80) != 0 ? uint64_t{3} << ((held[10] & 7) + 1) : 0);
      walk->state = 1;
    } else if (walk->state == 1) {
      if (at >= count) break;
      const unsigned char b = held[at];
      if (b == 0x21) {
        at += 2;
      } else if (b == 0x2C) {
        if (at + 10 > count) break;
        const unsigned char flags = held[at + 9];
        at += 10 + ((flags & 0x80) != 0 ? uint64_t{3} << ((flags & 7) + 1) : 0) + 1;
      } else {
        at += b == 0x3B ? 1 : 0;
        walk->ends = true;
        return;
      }
      walk->state = 2;
    } else {
      if (at >= count) break;
      const unsigned char n = held[at];
      at += 1 + uint64_t{n};
      if (n == 0) walk->state = 1;
    }
  }
  // What is held ends inside the screen's header: the input ended there.
  if (walk->state == 0) {
    walk->ends = true;
    walk->at = count;
  }
}

}  // namespace

const InputFormat kGifInput{"GIF", gifSupported, kNoGifSupport, kImageJobs, recognisesGif, Gif::reader<readGif>,
                            Gif::explainer<explainGif>, glanceGif, true, nullptr, gifPalette,
                            Gif::screener<screenGif>, true, ".gif", reachGif};
