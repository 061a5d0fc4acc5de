// The terminal writer: the sums of each drawn pixel, and the cells drawn
// from them.
#include "terminal/writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/text.h"

namespace {

// The upper half block, in UTF-8.
const char *const kHalfBlock = "\xE2\x96\x80";
// Shades from dark to light, for a terminal without colour.
const char kShades[] = " .:-=+*#%@";

// The 256-colour cube's level of a component: 0 to 5.
unsigned cubeLevel(uint64_t v) { return static_cast<unsigned>((v * 5 + 127) / 255); }

}  // namespace

uint64_t showScale(uint64_t width, uint64_t height, unsigned columns, unsigned rows) {
  const uint64_t cells = columns > 0 ? columns : 1;
  const uint64_t across = width > cells ? (width + cells - 1) / cells : 1;
  if (rows == 0) return across;
  const uint64_t pixels = 2 * uint64_t{rows};
  const uint64_t down = height > pixels ? (height + pixels - 1) / pixels : 1;
  return across > down ? across : down;
}

TerminalWriter::TerminalWriter(Destination &out, const TerminalOptions &options)
    : out_(out), options_(options) {}

Needs TerminalWriter::needs(const ImageInfo &info) {
  Needs n;
  n.rowStep = showScale(uint64_t{static_cast<uint32_t>(info.width)}, uint64_t{static_cast<uint32_t>(info.height)},
                        options_.columns, options_.rows);
  return n;
}

void TerminalWriter::begin(const ImageInfo &info) {
  info_ = info;
  const auto width = uint64_t{static_cast<uint32_t>(info.width)};
  factor_ = showScale(width, uint64_t{static_cast<uint32_t>(info.height)}, options_.columns, options_.rows);
  drawnWidth_ = (width + factor_ - 1) / factor_;
  sums_.assign(static_cast<size_t>(drawnWidth_ * 8), 0);
  sum_ = sums_.data();
  // An index beyond the palette is drawn black.
  for (size_t i = 0; i < 256; ++i) {
    const bool in = i < info.palette.size();
    colours_[i][0] = in ? static_cast<unsigned>(info.palette[i].red) : 0;
    colours_[i][1] = in ? static_cast<unsigned>(info.palette[i].green) : 0;
    colours_[i][2] = in ? static_cast<unsigned>(info.palette[i].blue) : 0;
  }
}

void TerminalWriter::values(const Run &run) {
  // Whole rows, passed over between rows given.
  for (uint64_t rows = run.passed; rows > 0; --rows) nextRow();
  const unsigned char *values = run.data;
  size_t count = run.count;
  if (info_.form == Form::Indexed) {
    // A run at a time: the pixels of one drawn pixel on one row.
    const auto width = uint64_t{static_cast<uint32_t>(info_.width)};
    while (count > 0) {
      uint64_t n = factor_ - acrossCell_;
      if (n > width - x_) n = width - x_;
      if (n > count) n = count;
      uint64_t red = 0, green = 0, blue = 0;
      for (uint64_t i = 0; i < n; ++i) {
        const unsigned *c = colours_[values[i]];
        red += c[0];
        green += c[1];
        blue += c[2];
      }
      sum_[0] += red;
      sum_[1] += green;
      sum_[2] += blue;
      sum_[3] += n;
      values += n;
      count -= static_cast<size_t>(n);
      x_ += n;
      acrossCell_ += n;
      if (acrossCell_ == factor_) {
        acrossCell_ = 0;
        sum_ += 4;
      }
      if (x_ == width) {
        x_ = 0;
        acrossCell_ = 0;
        nextRow();
      }
    }
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    pending_[component_++] = values[i];
    if (component_ == 3) {
      component_ = 0;
      addPixel(pending_[0], pending_[1], pending_[2]);
    }
  }
}

// Counted without a division per pixel: the place in the drawn pixel
// across, and in the drawn row down, is kept as it goes.
void TerminalWriter::addPixel(unsigned red, unsigned green, unsigned blue) {
  sum_[0] += red;
  sum_[1] += green;
  sum_[2] += blue;
  sum_[3] += 1;
  if (++acrossCell_ == factor_) {
    acrossCell_ = 0;
    sum_ += 4;
  }
  if (++x_ < static_cast<uint32_t>(info_.width)) return;
  x_ = 0;
  acrossCell_ = 0;
  nextRow();
}

void TerminalWriter::nextRow() {
  ++y_;
  if (++downCell_ == factor_) {
    downCell_ = 0;
    lower_ = !lower_;
    if (!lower_) drawLine();
  }
  sum_ = sums_.data() + (lower_ ? drawnWidth_ * 4 : 0);
}

void TerminalWriter::cell(const uint64_t *upper, const uint64_t *lower) {
  uint64_t u[3], l[3];
  for (int c = 0; c < 3; ++c) {
    u[c] = upper[3] ? upper[c] / upper[3] : 0;
    l[c] = lower && lower[3] ? lower[c] / lower[3] : 0;
  }
  char text[96];
  switch (options_.colours) {
    case Colours::TrueColour:
      if (lower) {
        snprintf(text, sizeof text, "\x1b[38;2;%u;%u;%u;48;2;%u;%u;%um%s", unsigned(u[0]), unsigned(u[1]),
                 unsigned(u[2]), unsigned(l[0]), unsigned(l[1]), unsigned(l[2]), kHalfBlock);
      } else {
        snprintf(text, sizeof text, "\x1b[38;2;%u;%u;%u;49m%s", unsigned(u[0]), unsigned(u[1]),
                 unsigned(u[2]), kHalfBlock);
      }
      break;
    case Colours::Cube: {
      const unsigned up = 16 + 36 * cubeLevel(u[0]) + 6 * cubeLevel(u[1]) + cubeLevel(u[2]);
      const unsigned down = 16 + 36 * cubeLevel(l[0]) + 6 * cubeLevel(l[1]) + cubeLevel(l[2]);
      if (lower) {
        snprintf(text, sizeof text, "\x1b[38;5;%u;48;5;%um%s", up, down, kHalfBlock);
      } else {
        snprintf(text, sizeof text, "\x1b[38;5;%u;49m%s", up, kHalfBlock);
      }
      break;
    }
    case Colours::Plain: {
      // The light of the cell's pixels, the upper and the lower together.
      uint64_t light = 2126 * u[0] + 7152 * u[1] + 722 * u[2];
      if (lower) light = (light + 2126 * l[0] + 7152 * l[1] + 722 * l[2]) / 2;
      text[0] = kShades[light * (sizeof kShades - 2) / (255 * 10000)];
      text[1] = '\0';
      break;
    }
  }
  line_ += text;
}

void TerminalWriter::drawLine() {
  // The lower row of the last line of an odd image has no pixel.
  bool lower = false;
  for (uint64_t x = 0; x < drawnWidth_; ++x)
    lower = lower || sums_[static_cast<size_t>((drawnWidth_ + x) * 4 + 3)] > 0;
  for (uint64_t x = 0; x < drawnWidth_; ++x) {
    cell(&sums_[static_cast<size_t>(x * 4)],
         lower ? &sums_[static_cast<size_t>((drawnWidth_ + x) * 4)] : nullptr);
  }
  line_ += options_.colours == Colours::Plain ? "\n" : "\x1b[0m\n";
  std::fill(sums_.begin(), sums_.end(), 0);
  // Once a write has failed, nothing more is written.
  if (written_.ok()) written_ = out_.write(line_.data(), line_.size());
  line_.clear();
}

void TerminalWriter::end() {
  if (y_ % (2 * factor_) != 0) drawLine();
  std::string caption = escapedControls(options_.name) + ": " + std::to_string(info_.width) + " x " +
                        std::to_string(info_.height) + " pixels, ";
  if (info_.form == Form::Indexed) {
    caption += "indexed, " + std::to_string(info_.paletteCount) +
               (info_.paletteCount == 1 ? " palette entry" : " palette entries");
  } else {
    caption += "direct colour, 24 bits";
  }
  if (factor_ > 1) caption += ", drawn at 1/" + std::to_string(factor_);
  if (!options_.note.empty()) caption += ", " + options_.note;
  caption += "\n";
  if (written_.ok()) written_ = out_.write(caption.data(), caption.size());
}
