// The compositing stage: what is not opaque put on a background or a
// checkerboard, counted, or refused.
#include "image/compositing.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <utility>

#include "common/limits.h"
#include "common/text.h"

namespace {

// Takes an image with alpha and gives it on without, or counts what stands in the way. begin() has
// plan() pick a mode from the image and the options; values() then forwards runs, gathers them
// into rows for row(), or holds them, and end() settles what was held. Modes whose final form
// depends on the pixels themselves start the writer only in end(), the others in begin().
// notOpaque_ grows as values arrive and, with no background, checkerboard or key, makes finish()
// refuse. The writer may be null, and then only the counts and the described image are produced.
constexpr unsigned char kCheckerDark = 0x66, kCheckerLight = 0x99;

// Rounds to nearest and keeps half alpha on the same side at both depths: 32767 gives 127 and
// 32768 gives 128. 65534 already gives 255, so opacity has to be judged on the unscaled value.
unsigned scale16(unsigned v) { return (v * 255 + 32767) / 65535; }

// Below half alpha: of `full` (255 or 65535), 2 x alpha below it.
bool belowHalf(unsigned alpha, unsigned full) { return 2 * alpha < full; }

void putColour(unsigned char *at, const Rgb &c) {
  at[0] = c.red;
  at[1] = c.green;
  at[2] = c.blue;
}

void put(unsigned char *at, unsigned r, unsigned g, unsigned b, unsigned alpha, const Rgb &under) {
  if (alpha != 255) {
    r = mix(r, alpha, under.red);
    g = mix(g, alpha, under.green);
    b = mix(b, alpha, under.blue);
  }
  at[0] = static_cast<unsigned char>(r);
  at[1] = static_cast<unsigned char>(g);
  at[2] = static_cast<unsigned char>(b);
}

// The direct form of 8 bits a value and no alpha, as a writer takes it.
void makeDirect(ImageInfo *info) {
  info->form = Form::Direct;
  info->paletteCount = 0;
  info->palette.clear();
  info->maxValue = 255;
  info->alpha = false;
  info->sampleBytes = 1;
  info->greys = false;
}

}  // namespace

Result notOpaqueRefusal(uint64_t count) {
  Result r = Result::refused(formatted("%" PRIu64 " pixel%s not opaque", count, count == 1 ? " is" : "s are"));
  r.code = Result::Code::NotOpaque;
  r.count = count;
  return r;
}

Compositing::Compositing(const CompositeOptions &options, std::unique_ptr<ImageWriter> writer)
    : options_(options), writer_(std::move(writer)) {}

// Changes no member, so needs() and begin() reach the same mode for the same image. In Through
// mode `given` is left untouched.
Compositing::Mode Compositing::plan(const ImageInfo &info, ImageInfo *given) const {
  if (!info.alpha) return Mode::Through;  // given as it is, with no copy
  *given = info;
  const bool checkered = options_.checkerSquare > 0 && !options_.hasBackground && !options_.hasKey;
  if (info.form == Form::Indexed) {
    if (checkered) {
      makeDirect(given);
      return Mode::Drawn;
    }
    given->alpha = false;
    bool anyBelowHalf = false;
    for (PaletteEntry &e : given->palette) {
      // Has to read the alpha before the end of the loop body sets it to 255; the mix below needs
      // it too. Red 200 at alpha 128 on a background red of 0 becomes (25600 + 127) / 255 = 100.
      anyBelowHalf = anyBelowHalf || belowHalf(static_cast<unsigned>(e.alpha), 255);
      if (options_.hasBackground && e.alpha != 255) {
        e.red = static_cast<int>(mix(static_cast<unsigned>(e.red), static_cast<unsigned>(e.alpha), options_.background.red));
        e.green = static_cast<int>(mix(static_cast<unsigned>(e.green), static_cast<unsigned>(e.alpha), options_.background.green));
        e.blue = static_cast<int>(mix(static_cast<unsigned>(e.blue), static_cast<unsigned>(e.alpha), options_.background.blue));
      }
      e.alpha = 255;
    }
    // With a key but no entry below half alpha, no pixel can take the key, so the indices need not
    // be held.
    return options_.hasKey && anyBelowHalf ? Mode::KeyedIndexed : Mode::Indexed;
  }
  makeDirect(given);
  if (options_.hasKey) return Mode::KeyedDirect;
  return info.greys && !checkered ? Mode::HeldGreys : Mode::Direct;
}

Needs Compositing::needs(const ImageInfo &info) {
  ImageInfo given;
  const Mode mode = plan(info, &given);
  if (mode == Mode::Through) return writer_ ? writer_->needs(info) : Needs();
  // `packed` stays false whatever the writer would take, since values() reads one index or sample
  // byte at a time.
  Needs n;
  // Held greys are given on whole at the end, each row the writer needs.
  if (writer_ && mode != Mode::HeldGreys && mode != Mode::KeyedIndexed && mode != Mode::KeyedDirect) n.rowStep = writer_->needs(given).rowStep;
  n.firstBeyondPalette = mode == Mode::Drawn;
  return n;
}

void Compositing::begin(const ImageInfo &info) {
  mode_ = plan(info, &given_);
  // Passed through, the image's palette is the writer's to look at.
  info_ = mode_ == Mode::Through ? withoutEntries(info) : info;
  giving_ = writer_ != nullptr;
  if (mode_ == Mode::Through || mode_ == Mode::Indexed) {
    if (writer_) writer_->begin(mode_ == Mode::Through ? info : given_);
    return;
  }
  const auto width = static_cast<size_t>(static_cast<uint32_t>(info.width));
  in_.resize(static_cast<size_t>(info.rowBytes()));
  filled_ = 0;
  y_ = 0;
  passed_ = 0;
  if (mode_ == Mode::KeyedIndexed) {
    // Covers every value a byte can have, so values() can look up an index in these tables without
    // a bounds check. Alphas come from `info`, as plan() has set those in given_ to 255, while the
    // key's colour is sought in given_, after any background was mixed in.
    for (size_t i = 0; i < 256; ++i) {
      const bool held = i < info.palette.size();
      entryKeyed_[i] = held && belowHalf(static_cast<unsigned>(info.palette[i].alpha), 255);
      entryKeyColoured_[i] = held && !entryKeyed_[i] && given_.palette[i].red == options_.key.red &&
                             given_.palette[i].green == options_.key.green &&
                             given_.palette[i].blue == options_.key.blue;
    }
    if (writer_) held_.resize(width * static_cast<uint32_t>(info.height));
    heldAt_ = 0;
    return;
  }
  if (mode_ == Mode::HeldGreys) {
    if (writer_) {
      const size_t pixels = width * static_cast<uint32_t>(info.height);
      greys_.resize(pixels);
      alphas_.resize(pixels);
    }
    return;
  }
  const uint64_t bytes = given_.values();
  // Checked before the output buffers are sized and before the writer begins. The refusal makes
  // values() and end() return at once, and finish() reports it.
  if (bytes >= kPixelBytesLimit) {
    refusal_ = Result::refused(pixelBytesRefusal(width, static_cast<uint32_t>(info.height), bytes));
    giving_ = false;
    return;
  }
  out_.resize(3 * width);
  if (mode_ == Mode::KeyedDirect) {
    if (writer_) held_.resize(static_cast<size_t>(bytes));
    return;
  }
  if (writer_) writer_->begin(given_);
}

Rgb Compositing::under(uint32_t x, uint32_t y) const {
  // Returning here also keeps a square of 0 out of the divisions below. With squares of 8, pixel
  // (9, 3) has column 1 and row 0, an odd sum, so it is light.
  if (options_.hasBackground || options_.checkerSquare == 0) return options_.background;
  const uint32_t square = options_.checkerSquare;
  const unsigned char grey = ((x / square + y / square) % 2) ? kCheckerLight : kCheckerDark;
  return {grey, grey, grey};
}

void Compositing::give(const unsigned char *data, size_t count) {
  giveValues(*writer_, data, count, passed_);
  passed_ = 0;
}

void Compositing::values(const Run &run) {
  if (!refusal_.ok()) return;
  if (mode_ == Mode::Through) {
    if (writer_) writer_->values(run);
    return;
  }
  if (mode_ == Mode::KeyedIndexed) {
    for (size_t i = 0; i < run.count; ++i) {
      const unsigned index = run.data[i];
      notOpaque_ += index < info_.palette.size() && info_.palette[index].alpha != 255;
      keyed_ += entryKeyed_[index];
      keyColoured_ += entryKeyColoured_[index];
    }
    if (writer_) {
      // Never copies past the width x height bytes reserved in begin(), whatever the runs add up
      // to.
      const size_t n = std::min(run.count, held_.size() - heldAt_);
      if (n > 0) std::memcpy(held_.data() + heldAt_, run.data, n);
      heldAt_ += n;
    }
    return;
  }
  if (mode_ == Mode::Indexed) {
    for (size_t i = 0; i < run.count; ++i) {
      const unsigned index = run.data[i];
      notOpaque_ += index < info_.palette.size() && info_.palette[index].alpha != 255;
    }
    // The run that holds the first such pixel still goes out; giving stops with the next one.
    if (giving_) writer_->values(run);
    if (!pinned() && notOpaque_ > 0) giving_ = false;
    return;
  }
  // Rows passed over come between whole rows.
  y_ += static_cast<uint32_t>(run.passed);
  passed_ += run.passed;
  for (size_t at = 0; at < run.count;) {
    // Runs may end inside a row or a pixel. With rows of 400 bytes and in_ empty, a run of 1000
    // completes two rows and leaves 200 bytes in in_ for the next run.
    const size_t n = std::min(run.count - at, in_.size() - filled_);
    std::memcpy(in_.data() + filled_, run.data + at, n);
    filled_ += n;
    at += n;
    if (filled_ == in_.size()) {
      row();
      filled_ = 0;
      ++y_;
    }
  }
}

void Compositing::keyRow(const unsigned char *p) {
  const auto width = static_cast<uint32_t>(info_.width);
  const bool wide = info_.sampleBytes == 2;
  const unsigned full = wide ? 65535 : 255;
  const size_t step = wide ? 8 : 4;
  const size_t first = size_t{y_} * width;
  // With a writer each pixel goes straight to its place in held_; without one the same three bytes
  // of out_ are overwritten, just for the comparison with the key.
  unsigned char *out = writer_ ? held_.data() + 3 * first : out_.data();
  for (uint32_t x = 0; x < width; ++x, p += step, out += writer_ ? 3 : 0) {
    unsigned s[4];
    for (int c = 0; c < 4; ++c) s[c] = wide ? (unsigned{p[2 * c]} << 8 | p[2 * c + 1]) : p[c];
    notOpaque_ += s[3] != full;
    if (belowHalf(s[3], full)) {
      ++keyed_;
      putColour(out, options_.key);
      continue;
    }
    if (wide) {
      for (unsigned &v : s) v = scale16(v);
    }
    put(out, s[0], s[1], s[2], options_.hasBackground ? s[3] : 255, options_.background);
    if (out[0] != options_.key.red || out[1] != options_.key.green || out[2] != options_.key.blue) continue;
    ++keyColoured_;
    if (!writer_) continue;
    if (keyColouredAt_.empty()) keyColouredAt_.assign(held_.size() / 3, false);
    // Only marked here: whether the pixel must move depends on some pixel taking the key, which
    // endKeyed() knows.
    keyColouredAt_[first + x] = true;
  }
}

void Compositing::row() {
  const auto width = static_cast<uint32_t>(info_.width);
  const unsigned char *p = in_.data();
  unsigned char *out = out_.data();
  if (mode_ == Mode::KeyedDirect) {
    keyRow(p);
    return;
  }
  if (mode_ == Mode::Drawn) {
    for (uint32_t x = 0; x < width; ++x) {
      const unsigned i = p[x];
      // An index beyond the palette is drawn as opaque black: the entry's alpha defaults to 255.
      const PaletteEntry e = i < info_.palette.size() ? info_.palette[i] : PaletteEntry{0, 0, 0};
      notOpaque_ += e.alpha != 255;
      put(out + 3 * size_t{x}, static_cast<unsigned>(e.red), static_cast<unsigned>(e.green),
          static_cast<unsigned>(e.blue), static_cast<unsigned>(e.alpha), under(x, y_));
    }
  } else {
    const bool wide = info_.sampleBytes == 2;
    const unsigned full = wide ? 65535 : 255;
    const size_t step = wide ? 8 : 4;
    for (uint32_t x = 0; x < width; ++x, p += step) {
      unsigned s[4];
      for (int c = 0; c < 4; ++c) s[c] = wide ? (unsigned{p[2 * c]} << 8 | p[2 * c + 1]) : p[c];
      notOpaque_ += s[3] != full;
      if (wide) {
        for (unsigned &v : s) v = scale16(v);
      }
      if (mode_ == Mode::HeldGreys) {
        if (writer_) {
          const size_t i = size_t{y_} * width + x;
          greys_[i] = static_cast<unsigned char>(s[0]);
          alphas_[i] = static_cast<unsigned char>(s[3]);
        }
        continue;
      }
      // With nothing to put them on, such pixels refuse the image: their
      // colour is given as it is, into a text that will not be kept.
      put(out + 3 * size_t{x}, s[0], s[1], s[2], pinned() ? s[3] : 255, under(x, y_));
    }
    if (mode_ == Mode::HeldGreys) return;
  }
  if (giving_) give(out, 3 * size_t{width});
  if (!pinned() && notOpaque_ > 0) giving_ = false;
}

void Compositing::giveHeld() {
  const auto width = static_cast<size_t>(static_cast<uint32_t>(info_.width));
  const auto height = static_cast<uint32_t>(info_.height);
  // Asked only now because the form in given_ was open until end(); needs() told the reader to
  // give every row.
  uint64_t step = writer_->needs(given_).rowStep;
  if (step == 0) step = 1;
  writer_->begin(given_);
  const bool indexed = given_.form == Form::Indexed;
  if (!indexed) out_.resize(3 * width);
  for (uint32_t y = 0; y < height; ++y) {
    // With a step of 3 and 8 rows, rows 0, 3 and 6 are given; rows 3 and 6 each report 2 passed
    // over, and endWriter() reports the last 1.
    if (y % step != 0) {
      ++passed_;
      continue;
    }
    const unsigned char *grey = greys_.data() + width * y;
    if (indexed) {
      give(grey, width);
      continue;
    }
    const unsigned char *alpha = alphas_.data() + width * y;
    for (size_t x = 0; x < width; ++x) {
      // Getting here means some pixel is not opaque and a background is set: without one end()
      // refuses, and a checkerboard or key selects another mode.
      put(out_.data() + 3 * x, grey[x], grey[x], grey[x], alpha[x], options_.background);
    }
    give(out_.data(), 3 * width);
  }
}

// Gives `data`, held whole, a row of `rowBytes` at a time, each row the
// writer needs.
void Compositing::giveRowsHeld(const unsigned char *data, size_t rowBytes) {
  const auto height = static_cast<uint32_t>(info_.height);
  uint64_t step = writer_->needs(given_).rowStep;
  if (step == 0) step = 1;
  writer_->begin(given_);
  for (uint32_t y = 0; y < height; ++y) {
    if (y % step != 0) {
      ++passed_;
      continue;
    }
    give(data + rowBytes * y, rowBytes);
  }
}

void Compositing::endKeyed() {
  const auto width = static_cast<size_t>(static_cast<uint32_t>(info_.width));
  if (keyed_ > 0) {
    given_.keyed = true;
    given_.key = options_.key;
  }
  if (mode_ == Mode::KeyedIndexed) {
    if (keyed_ == 0) {
      if (writer_) giveRowsHeld(held_.data(), width);
      return;
    }
    // The key at entry 0, then every entry not below half alpha, in order.
    std::vector<PaletteEntry> palette{PaletteEntry{options_.key.red, options_.key.green, options_.key.blue}};
    // Maps old indices to new. Entries A (opaque), B (alpha 0), C (opaque) become key, A, C, so 0,
    // 1, 2 map to 1, 0, 2. At least one of the 256 entries is dropped here, so the new palette has
    // at most 256 and its indices fit a byte.
    unsigned char to[256];
    const Rgb beside = besideKey(options_.key);
    for (size_t i = 0; i < 256; ++i) {
      if (entryKeyed_[i]) {
        to[i] = 0;
      } else if (i < given_.palette.size()) {
        to[i] = static_cast<unsigned char>(palette.size());
        palette.push_back(entryKeyColoured_[i] ? PaletteEntry{beside.red, beside.green, beside.blue}
                                               : given_.palette[i]);
      } else {
        // Past the palette (which no reader gives): past it still.
        to[i] = static_cast<unsigned char>(std::min<size_t>(i, palette.size()));
      }
    }
    given_.palette = palette;
    given_.paletteCount = static_cast<int32_t>(palette.size());
    given_.keyIndex = 0;
    if (!writer_) return;
    // Renumbering can change the largest index, so it is found again before giveRowsHeld() shows
    // given_ to the writer.
    unsigned most = 0;
    for (size_t i = 0; i < held_.size(); ++i) {
      held_[i] = to[held_[i]];
      most = std::max<unsigned>(most, held_[i]);
    }
    given_.maxValue = most;
    giveRowsHeld(held_.data(), width);
    return;
  }
  if (!writer_) return;
  if (keyed_ > 0 && keyColoured_ > 0) {
    const Rgb beside = besideKey(options_.key);
    for (size_t i = 0; i < keyColouredAt_.size(); ++i) {
      if (keyColouredAt_[i]) putColour(held_.data() + 3 * i, beside);
    }
  } else if (keyed_ == 0 && notOpaque_ == 0 && info_.greys) {
    // Every pixel opaque: the indexed form of 256 greys, as with no key.
    given_.form = Form::Indexed;
    given_.paletteCount = 256;
    given_.palette.clear();
    for (int i = 0; i < 256; ++i) given_.palette.push_back({i, i, i});
    // Packs in place from three bytes a pixel to one: 3 x i is never below i, so no byte is
    // overwritten before it is read. held_ keeps its size, and giveRowsHeld() reads just the first
    // third.
    for (size_t i = 0; i < held_.size() / 3; ++i) held_[i] = held_[3 * i];
    giveRowsHeld(held_.data(), width);
    return;
  }
  giveRowsHeld(held_.data(), 3 * width);
}

void Compositing::end() {
  if (!refusal_.ok()) return;
  // Stays false when a reader stops early, so finish() then does not refuse on a partial count.
  ended_ = true;
  if (mode_ == Mode::KeyedIndexed || mode_ == Mode::KeyedDirect) {
    endKeyed();
    if (writer_) endWriter();
    return;
  }
  const bool refused = !pinned() && notOpaque_ > 0;
  if (mode_ == Mode::HeldGreys) {
    if (notOpaque_ == 0) {
      // Every pixel opaque: the indexed form of 256 greys.
      given_.form = Form::Indexed;
      given_.paletteCount = 256;
      given_.palette.clear();
      for (int i = 0; i < 256; ++i) given_.palette.push_back({i, i, i});
      given_.maxValue = 255;
    }
    if (refused || !writer_) return;
    // Checked here rather than in begin() because the size depends on the form: width x height
    // values when indexed, three times that when direct.
    const uint64_t bytes = given_.values();
    if (bytes >= kPixelBytesLimit) {
      refusal_ = Result::refused(
          pixelBytesRefusal(static_cast<uint32_t>(info_.width), static_cast<uint32_t>(info_.height), bytes));
      return;
    }
    giveHeld();
  }
  if (refused || !writer_) return;
  endWriter();
}

// Ends the writer, after the rows passed over at the end.
void Compositing::endWriter() {
  // A run with no values, only the count, since no later row is left to carry it.
  if (passed_ > 0) {
    Run rest;
    rest.passed = passed_;
    passed_ = 0;
    writer_->values(rest);
  }
  writer_->end();
}

Result Compositing::finish() {
  // The writer is finished in every case, but its result gives way to this stage's refusals.
  const Result written = writer_ ? writer_->finish() : Result::done();
  if (!refusal_.ok()) return refusal_;
  if (ended_ && !pinned() && notOpaque_ > 0) return notOpaqueRefusal(notOpaque_);
  return written;
}
