// The colour step: the image held, then its indexed form made by the
// reduction room (reduce/reduce.h) and given to the writer. An image in
// the indexed form is held as its indices, and worked on through its
// palette where that is enough; only a reduction or dithering, which look
// at each pixel, spell its colours out.
#include "front/colours.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "common/limits.h"
#include "common/text.h"
#include "reduce/reduce.h"

namespace {

// The reduced image goes to the writer in runs of this many values.
constexpr size_t kRunValues = size_t{1} << 16;

std::string paletteCalled(const ColourOptions &options) {
  return options.paletteName.empty() ? "the palette given" : "--palette " + options.paletteName;
}

std::string entriesText(size_t n) { return std::to_string(n) + (n == 1 ? " entry" : " entries"); }

std::vector<Colour> coloursOf(const std::vector<Rgb> &palette) {
  std::vector<Colour> colours;
  colours.reserve(palette.size());
  for (const Rgb &c : palette) colours.push_back(Colour{c.red, c.green, c.blue});
  return colours;
}

std::vector<PaletteEntry> entriesOf(const std::vector<Colour> &colours) {
  std::vector<PaletteEntry> entries;
  entries.reserve(colours.size());
  for (const Colour &c : colours) entries.push_back(PaletteEntry{c.red, c.green, c.blue});
  return entries;
}

unsigned char component(int value) {
  return static_cast<unsigned char>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// The key of a keyed image as the reduction takes it: in `palette`, its
// first entry of the key's colour; else entry 0.
KeyEntry keyEntryOf(const ImageInfo &info, const std::vector<Colour> *palette = nullptr) {
  KeyEntry key;
  key.colour = Colour{info.key.red, info.key.green, info.key.blue};
  if (palette != nullptr)
    key.index = static_cast<unsigned>(std::find(palette->begin(), palette->end(), key.colour) - palette->begin());
  return key;
}

}  // namespace

Result checkColourOptions(const ColourOptions &options, const KeyColour &key) {
  const auto misused = [](const std::string &what) { return Result::misused(what, Result::About::Request); };
  if (options.colours && (*options.colours < 2 || *options.colours > kIconPaletteMost)) {
    return misused("--colours takes a number of colours from 2 to 256, not " +
                   std::to_string(*options.colours));
  }
  if (options.palette) {
    const size_t n = options.palette->size();
    if (n == 0) return misused(paletteCalled(options) + " has no entries");
    if (n > static_cast<size_t>(kIconPaletteMost)) {
      return misused(paletteCalled(options) + " has " + std::to_string(n) +
                     " entries; a palette holds at most 256");
    }
    if (options.colours && n > *options.colours) {
      return misused(paletteCalled(options) + " has " + std::to_string(n) + " entries, more than --colours " +
                     std::to_string(*options.colours));
    }
  }
  if (options.palette && key.given) {
    size_t ofKey = 0;
    for (const Rgb &c : *options.palette) ofKey += sameColour(c, key.colour);
    const std::string colour = colourText(key.colour);
    if (ofKey == 0) {
      return misused(paletteCalled(options) + " has no entry " + colour +
                     ", the --key colour: the key must be in the palette; add it, or give a --key it holds");
    }
    if (ofKey == options.palette->size()) {
      return misused(paletteCalled(options) + " holds no colour but " + colour +
                     ", the --key colour: the other pixels need one");
    }
  }
  if (options.dither && !options.colours && !options.palette) {
    return misused("--dither needs --colours N or --palette FILE");
  }
  return Result::done();
}

ColourStep::ColourStep(const ColourOptions &options, std::unique_ptr<ImageWriter> writer)
    : options_(options), writer_(std::move(writer)) {}

bool ColourStep::keeps(const ImageInfo &info) const {
  return options_.colours && !options_.palette && info.form == Form::Indexed && info.paletteCount >= 1 &&
         static_cast<uint32_t>(info.paletteCount) <= *options_.colours;
}

Needs ColourStep::needs(const ImageInfo &info) {
  // Held, the image is taken whole, a byte each value.
  return writer_ && keeps(info) ? writer_->needs(info) : Needs();
}

void ColourStep::begin(const ImageInfo &info) {
  passing_ = writer_ && keeps(info);
  info_ = passing_ ? withoutEntries(info) : info;
  if (passing_) {
    writer_->begin(info);
    return;
  }
  pixels_.resize(static_cast<size_t>(info.values()));
  held_ = 0;
}

void ColourStep::values(const Run &run) {
  if (passing_) {
    writer_->values(run);
    return;
  }
  const size_t room = pixels_.size() - held_;
  const size_t n = run.count < room ? run.count : room;
  if (run.bits == 8) {
    if (n > 0) std::memcpy(pixels_.data() + held_, run.data, n);
  } else {
    unpackBits(run.bits, run.data, n, pixels_.data() + held_);
  }
  held_ += n;
}

void ColourStep::end() {
  ended_ = true;
  if (passing_) {
    writer_->end();
    return;
  }
  // A reader gives every value before its end; were one short, the rest
  // would be 0, as a bitmap's decoders leave them, never what the buffer
  // held before.
  std::fill(pixels_.begin() + static_cast<std::ptrdiff_t>(held_), pixels_.end(), 0);
  held_ = pixels_.size();
  if (uint64_t{static_cast<uint32_t>(info_.width)} * static_cast<uint32_t>(info_.height) == 0) {
    // No pixels, and no colours: --palette writes its palette, as for any
    // image; an indexed image whose palette fits --colours keeps it; any
    // other is written with its colours in the order of first use, which
    // are none, in the palette of one entry, black, the least a palette
    // holds.
    distinct_ = 0;
    outcome_ = options_.palette ? ColourOutcome::Mapped : keeps(info_) ? ColourOutcome::Kept : ColourOutcome::Exact;
    if (!writer_) return;
    if (outcome_ == ColourOutcome::Kept) {
      giveImage(Image{info_, std::move(pixels_)}, *writer_);
    } else {
      giveIndexed(options_.palette ? entriesOf(coloursOf(*options_.palette)) : std::vector<PaletteEntry>{{0, 0, 0}},
                  nullptr, 0);
    }
    return;
  }
  if (info_.form == Form::Indexed) {
    fromIndexed();
  } else {
    fromDirect();
  }
}

Result ColourStep::finish() { return writer_ ? writer_->finish() : Result::done(); }

void ColourStep::giveIndexed(const std::vector<PaletteEntry> &palette, const unsigned char *indices,
                             size_t pixels) {
  ImageInfo out;
  out.form = Form::Indexed;
  out.width = info_.width;
  out.height = info_.height;
  out.paletteCount = static_cast<int32_t>(palette.size());
  out.palette = palette;
  out.maxValue = static_cast<unsigned>(palette.size() - 1);
  if (info_.keyed) {
    out.keyed = true;
    out.key = info_.key;
    out.keyIndex = static_cast<int>(keyIndex_);
  }
  // Every row is given: the writer takes those it did not ask for too.
  writer_->needs(out);
  writer_->begin(out);
  for (size_t at = 0; at < pixels; at += kRunValues) {
    giveValues(*writer_, indices + at, std::min(kRunValues, pixels - at));
  }
  writer_->end();
}

void ColourStep::fromIndexed() {
  const size_t pixels = held_;
  unsigned char *indices = pixels_.data();
  // Each index's colour; an index beyond the palette (which no reader
  // gives) is black.
  std::vector<Colour> colours(256, Colour{0, 0, 0});
  for (size_t i = 0; i < info_.palette.size() && i < colours.size(); ++i) {
    const PaletteEntry &e = info_.palette[i];
    colours[i] = Colour{component(e.red), component(e.green), component(e.blue)};
  }
  // The distinct colours of the entries in use, and, in the order of first
  // use, each entry's place in the image's own palette.
  int place[256];
  for (int &p : place) p = -1;
  std::vector<Colour> own;
  const KeyEntry key = keyEntryOf(info_);
  const KeyEntry *keyed = info_.keyed ? &key : nullptr;
  // The key first, whatever entry it has: no other has its colour.
  if (keyed != nullptr) own.push_back(key.colour);
  for (size_t i = 0; i < pixels; ++i) {
    int &p = place[indices[i]];
    if (p >= 0) continue;
    const Colour c = colours[indices[i]];
    p = static_cast<int>(std::find(own.begin(), own.end(), c) - own.begin());
    if (static_cast<size_t>(p) == own.size()) own.push_back(c);
  }
  distinct_ = own.size();
  const bool exact = !options_.palette && options_.colours && distinct_ <= *options_.colours;
  outcome_ = options_.palette ? ColourOutcome::Mapped
             : keeps(info_)   ? ColourOutcome::Kept
             : exact          ? ColourOutcome::Exact
                              : ColourOutcome::Reduced;
  if (!writer_) return;
  if (exact) {
    for (size_t i = 0; i < pixels; ++i) indices[i] = static_cast<unsigned char>(place[indices[i]]);
    giveIndexed(entriesOf(own), indices, pixels);
    return;
  }
  const uint32_t width = static_cast<uint32_t>(info_.width), height = static_cast<uint32_t>(info_.height);
  if (options_.palette) {
    const std::vector<Colour> palette = coloursOf(*options_.palette);
    const KeyEntry inPalette = keyEntryOf(info_, &palette);
    keyed = info_.keyed ? &inPalette : nullptr;
    keyIndex_ = inPalette.index;
    if (options_.dither) {
      const std::vector<unsigned char> mapped =
          mapIndexedToPalette(indices, colours, width, height, palette, true, keyed);
      std::copy(mapped.begin(), mapped.end(), indices);
    } else {
      // Undithered, an entry's nearest is each of its pixels': the 256
      // entries mapped as an image of a row.
      unsigned char every[256];
      for (int i = 0; i < 256; ++i) every[i] = static_cast<unsigned char>(i);
      const std::vector<unsigned char> nearest =
          mapIndexedToPalette(every, colours, 256, 1, palette, false, keyed);
      for (size_t i = 0; i < pixels; ++i) indices[i] = nearest[indices[i]];
    }
    giveIndexed(entriesOf(palette), indices, pixels);
    return;
  }
  const Reduction r = reduceIndexed(indices, colours, width, height, *options_.colours, options_.dither, keyed);
  Buffer().swap(pixels_);
  giveIndexed(entriesOf(r.palette), r.indices.data(), pixels);
}

void ColourStep::fromDirect() {
  const uint32_t width = static_cast<uint32_t>(info_.width), height = static_cast<uint32_t>(info_.height);
  const size_t pixels = held_ / 3;
  if (!writer_) {
    distinct_ = ::countColours(pixels_.data(), pixels, pixels);
    outcome_ = options_.palette                                     ? ColourOutcome::Mapped
               : options_.colours && distinct_ <= *options_.colours ? ColourOutcome::Exact
                                                                    : ColourOutcome::Reduced;
    return;
  }
  const KeyEntry key = keyEntryOf(info_);
  if (options_.palette) {
    const std::vector<Colour> palette = coloursOf(*options_.palette);
    const KeyEntry inPalette = keyEntryOf(info_, &palette);
    keyIndex_ = inPalette.index;
    const std::vector<unsigned char> indices =
        mapToPalette(pixels_.data(), width, height, palette, options_.dither, info_.keyed ? &inPalette : nullptr);
    Buffer().swap(pixels_);
    outcome_ = ColourOutcome::Mapped;
    giveIndexed(entriesOf(palette), indices.data(), pixels);
    return;
  }
  const Reduction r =
      reduceColours(pixels_.data(), width, height, *options_.colours, options_.dither, info_.keyed ? &key : nullptr);
  Buffer().swap(pixels_);
  outcome_ = r.exact ? ColourOutcome::Exact : ColourOutcome::Reduced;
  giveIndexed(entriesOf(r.palette), r.indices.data(), pixels);
}

std::string colourLines(const ColourOptions &options, const ColourStep &step, const Background &background) {
  const uint64_t n = step.distinctColours();
  std::string lines = "colours: " + std::to_string(n) + (n == 1 ? " distinct colour" : " distinct colours");
  if (background.given) lines += ", on the background " + colourText(background.colour);
  lines += "\n";
  const std::string dithered = options.dither ? ", dithered" : "";
  if (step.keyed()) {
    // The key's entry: its first in the palette given, else entry 0.
    const Rgb key = step.keyColour();
    size_t at = 0;
    while (options.palette && at < options.palette->size() && !sameColour((*options.palette)[at], key)) ++at;
    lines += "key " + colourText(key) + ": palette entry " + std::to_string(at) +
             (options.palette ? ", kept there" : ", counted among the colours, never merged or moved") + "\n";
  }
  if (options.palette) {
    lines += "qeltool convert " +
             std::string(options.paletteName.empty() ? "with the palette given"
                                                     : "--palette " + escapedControls(options.paletteName)) +
             ": maps each pixel to the nearest of the palette's " + entriesText(options.palette->size()) +
             dithered + ", and writes that palette as it is\n";
    return lines;
  }
  const std::string asked = "qeltool convert --colours " + std::to_string(*options.colours) + ": ";
  switch (step.outcome()) {
    case ColourOutcome::Kept:
      lines += asked + "keeps its palette of " + entriesText(static_cast<size_t>(step.paletteCount())) +
               " as it is\n";
      break;
    case ColourOutcome::Exact:
      if (n == 0) {
        lines += asked + "has no pixels, and writes the palette of one entry, black\n";
        break;
      }
      lines += asked + "writes its " + std::to_string(n) +
               " colours as the palette, in the order the pixels first use them, no pixel changed\n";
      break;
    default:
      lines +=
          asked + "reduces it to at most " + std::to_string(*options.colours) + " colours" + dithered + "\n";
      break;
  }
  return lines;
}
