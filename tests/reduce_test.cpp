// The colour reduction: counting colours, the exact palette and its order,
// reduction within stated error bounds, mapping to a given palette with
// ties to the lowest index, dithering, and the same bytes on every
// platform (golden checksums, run under each emulator in CI).
#include "reduce/reduce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "reduce/first_use.h"

namespace {

struct Pixels {
  uint32_t width = 0, height = 0;
  std::vector<unsigned char> rgb;

  Pixels(uint32_t w, uint32_t h) : width(w), height(h), rgb(size_t{w} * h * 3) {}
  size_t count() const { return size_t{width} * height; }
  Colour at(size_t i) const { return Colour{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}; }
  void set(size_t i, Colour c) {
    rgb[3 * i] = c.red;
    rgb[3 * i + 1] = c.green;
    rgb[3 * i + 2] = c.blue;
  }
};

// std::mt19937's numbers are the same everywhere (its distributions are
// not, so none is used).
unsigned char randomByte(std::mt19937 &rng) { return static_cast<unsigned char>(rng() >> 24); }

Colour randomColour(std::mt19937 &rng) {
  const uint32_t v = rng();
  return Colour{static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                static_cast<unsigned char>(v >> 8)};
}

// `distinct` distinct colours, each pixel one of them at random, and each
// colour used at least once.
Pixels ofColours(unsigned distinct, uint32_t width, uint32_t height, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Colour> colours;
  std::set<uint32_t> seen;
  while (colours.size() < distinct) {
    const Colour c = randomColour(rng);
    if (seen.insert(uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue).second) colours.push_back(c);
  }
  Pixels p(width, height);
  for (size_t i = 0; i < p.count(); ++i) p.set(i, colours[i < distinct ? i : rng() % distinct]);
  // The first `distinct` pixels hold each colour once; scatter them.
  for (size_t i = 0; i < distinct; ++i) {
    const size_t j = rng() % p.count();
    const Colour a = p.at(i), b = p.at(j);
    p.set(i, b);
    p.set(j, a);
  }
  return p;
}

int distance(Colour a, Colour b) {
  const int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
  return dr * dr + dg * dg + db * db;
}

// The nearest entry by brute force, ties to the lowest index.
unsigned nearestByHand(Colour c, const std::vector<Colour> &palette) {
  unsigned best = 0;
  for (unsigned k = 1; k < palette.size(); ++k) {
    if (distance(c, palette[k]) < distance(c, palette[best])) best = k;
  }
  return best;
}

double psnr(const Pixels &image, const std::vector<Colour> &palette,
            const std::vector<unsigned char> &indices) {
  double squares = 0;
  for (size_t i = 0; i < image.count(); ++i) squares += distance(image.at(i), palette[indices[i]]);
  const double mse = squares / (3.0 * image.count());
  return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

// The checks every reduction must pass: a palette of 1 to `colours`
// distinct entries, each used, and every index within it.
void expectWellFormed(const Reduction &r, const Pixels &image, unsigned colours) {
  ASSERT_EQ(image.count(), r.indices.size());
  ASSERT_GE(r.palette.size(), 1u);
  ASSERT_LE(r.palette.size(), colours);
  std::vector<bool> used(r.palette.size(), false);
  for (unsigned char index : r.indices) {
    ASSERT_LT(index, r.palette.size());
    used[index] = true;
  }
  for (size_t k = 0; k < used.size(); ++k) EXPECT_TRUE(used[k]) << "entry " << k << " is never used";
  for (size_t a = 0; a < r.palette.size(); ++a) {
    for (size_t b = a + 1; b < r.palette.size(); ++b) EXPECT_NE(r.palette[a], r.palette[b]);
  }
}

// FNV-1a of 64 bits over the palette, then the indices.
uint64_t fnv(const std::vector<Colour> &palette, const std::vector<unsigned char> &indices) {
  uint64_t h = 0xcbf29ce484222325u;
  const auto add = [&h](unsigned char byte) { h = (h ^ byte) * 0x100000001b3u; };
  for (const Colour &c : palette) {
    add(c.red);
    add(c.green);
    add(c.blue);
  }
  for (unsigned char i : indices) add(i);
  return h;
}

// A photograph's kind of content: smooth shading in each component,
// noise, and a flat disc.
Pixels photoLike(uint32_t width, uint32_t height, uint32_t seed) {
  std::mt19937 rng(seed);
  Pixels p(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const int dx = static_cast<int>(x) - static_cast<int>(width / 3), dy = static_cast<int>(y) - 40;
      Colour c;
      if (dx * dx + dy * dy < 900) {
        c = Colour{200, 40, 30};
      } else {
        const int noise = static_cast<int>(rng() % 9) - 4;
        const auto component = [noise](int v) {
          return static_cast<unsigned char>(v + noise < 0 ? 0 : v + noise > 255 ? 255 : v + noise);
        };
        c = Colour{component(static_cast<int>(x * 255 / width)),
                   component(static_cast<int>(y * 255 / height)),
                   component(static_cast<int>((x + y) * 127 / (width + height)) + 64)};
      }
      p.set(size_t{y} * width + x, c);
    }
  }
  return p;
}

TEST(CountColours, CountsAndStopsOnceMoreThanTheMostAreFound) {
  const Pixels five = ofColours(5, 7, 3, 1);
  const Pixels many = ofColours(70000, 300, 300, 2);  // past the small set, into the bitmap
  struct Case {
    const Pixels &image;
    size_t most, expected;
  } cases[] = {
      {five, 256, 5},          {five, 5, 5},         {five, 4, 5},         {five, 2, 3},     {five, 0, 1},
      {many, SIZE_MAX, 70000}, {many, 70000, 70000}, {many, 69999, 70000}, {many, 256, 257},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.expected, countColours(c.image.rgb.data(), c.image.count(), c.most)) << "most " << c.most;
  }
  EXPECT_EQ(0u, countColours(nullptr, 0, 10));
  const Pixels one = ofColours(1, 40, 40, 3);
  EXPECT_EQ(1u, countColours(one.rgb.data(), one.count(), 256));
}

TEST(ExactPalette, ColoursInTheOrderTheyFirstAppear) {
  const Colour a{10, 20, 30}, b{0, 0, 0}, c{255, 255, 255};
  Pixels p(3, 2);
  const Colour pixels[] = {c, a, c, b, a, b};
  for (size_t i = 0; i < 6; ++i) p.set(i, pixels[i]);
  for (bool dither : {false, true}) {
    const Reduction r = reduceColours(p.rgb.data(), 3, 2, 3, dither);
    EXPECT_TRUE(r.exact);
    EXPECT_EQ((std::vector<Colour>{c, a, b}), r.palette);
    EXPECT_EQ((std::vector<unsigned char>{0, 1, 0, 2, 1, 2}), r.indices);
  }
}

TEST(ExactPalette, EveryPixelKeptUpToTheCount) {
  struct Case {
    unsigned distinct, colours;
    uint32_t width, height;
  } cases[] = {{1, 2, 9, 5},      {1, 1, 4, 4},       {2, 2, 17, 3},      {16, 16, 20, 20},
               {16, 256, 20, 20}, {255, 256, 64, 64}, {256, 256, 64, 64}, {256, 256, 16, 16}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.distinct << " colours, at most " << c.colours);
    const Pixels p = ofColours(c.distinct, c.width, c.height, c.distinct);
    for (bool dither : {false, true}) {
      const Reduction r = reduceColours(p.rgb.data(), c.width, c.height, c.colours, dither);
      EXPECT_TRUE(r.exact);
      ASSERT_EQ(c.distinct, r.palette.size());
      ASSERT_EQ(p.count(), r.indices.size());
      std::vector<Colour> firstSeen;
      for (size_t i = 0; i < p.count(); ++i) {
        ASSERT_EQ(p.at(i), r.palette[r.indices[i]]) << "pixel " << i;
        bool known = false;
        for (const Colour &s : firstSeen) known = known || s == p.at(i);
        if (!known) firstSeen.push_back(p.at(i));
      }
      EXPECT_EQ(firstSeen, r.palette);
    }
  }
}

TEST(ExactPalette, OneColourMoreIsReduced) {
  for (unsigned colours : {2u, 16u, 256u}) {
    const Pixels p = ofColours(colours + 1, 40, 30, colours);
    for (bool dither : {false, true}) {
      const Reduction r = reduceColours(p.rgb.data(), 40, 30, colours, dither);
      EXPECT_FALSE(r.exact) << colours;
      expectWellFormed(r, p, colours);
    }
  }
}

TEST(ExactPalette, NoPixelsGiveNoPalette) {
  const Reduction r = reduceColours(nullptr, 0, 5, 16, false);
  EXPECT_TRUE(r.exact);
  EXPECT_TRUE(r.palette.empty());
  EXPECT_TRUE(r.indices.empty());
}

// A reduced palette as the pixels first use it: entries no pixel uses
// dropped, and an entry equal to one used before it merged into that one.
TEST(Reduction, PaletteInTheOrderOfFirstUse) {
  const Colour a{1, 2, 3}, b{200, 0, 0}, c{0, 0, 0}, unused{9, 9, 9};
  std::vector<Colour> palette = {a, unused, b, a, c};
  std::vector<unsigned char> indices = {2, 3, 4, 0, 2, 3};
  orderByFirstUse(palette, indices.data(), indices.size());
  EXPECT_EQ((std::vector<Colour>{b, a, c}), palette);
  EXPECT_EQ((std::vector<unsigned char>{0, 1, 2, 1, 0, 1}), indices);
}

TEST(Reduction, CountsOutsideOneTo256AreRefused) {
  const Pixels p = ofColours(3, 2, 2, 4);
  EXPECT_THROW(reduceColours(p.rgb.data(), 2, 2, 0, false), std::invalid_argument);
  EXPECT_THROW(reduceColours(p.rgb.data(), 2, 2, 257, false), std::invalid_argument);
  EXPECT_THROW(mapToPalette(p.rgb.data(), 2, 2, {}, false), std::invalid_argument);
  EXPECT_THROW(mapToPalette(p.rgb.data(), 2, 2, std::vector<Colour>(257), false), std::invalid_argument);
}

// A grey ramp of 256 levels to 16: the best palette is 16 levels 16 apart,
// so no pixel should be more than 8 steps off and the PSNR is near that of
// uniform steps of 16 (34.8 dB); the bounds leave a little room.
TEST(Reduction, GreyRampToSixteenLevels) {
  Pixels p(256, 4);
  for (size_t i = 0; i < p.count(); ++i) {
    const unsigned char v = static_cast<unsigned char>(i % 256);
    p.set(i, Colour{v, v, v});
  }
  const Reduction r = reduceColours(p.rgb.data(), p.width, p.height, 16, false);
  expectWellFormed(r, p, 16);
  EXPECT_EQ(16u, r.palette.size());
  for (size_t i = 0; i < p.count(); ++i) {
    const Colour got = r.palette[r.indices[i]];
    EXPECT_EQ(got.red, got.green);
    EXPECT_EQ(got.red, got.blue);
    EXPECT_LE(std::abs(got.red - p.at(i).red), 9) << "level " << i % 256;
  }
  EXPECT_GE(psnr(p, r.palette, r.indices), 34.5);
}

// Two tones, each with noise of up to 3 steps a component, to 2 colours:
// each tone's mean, so that no pixel is off by more than 4 steps.
TEST(Reduction, TwoTonesWithNoise) {
  std::mt19937 rng(7);
  Pixels p(64, 64);
  const Colour tones[2] = {{40, 120, 200}, {220, 60, 20}};
  for (size_t i = 0; i < p.count(); ++i) {
    const Colour t = tones[((i % 64) / 32) ^ ((i / 64) / 32)];  // four squares
    const auto noisy = [&rng](unsigned char v) {
      return static_cast<unsigned char>(v + static_cast<int>(rng() % 7) - 3);
    };
    p.set(i, Colour{noisy(t.red), noisy(t.green), noisy(t.blue)});
  }
  const Reduction r = reduceColours(p.rgb.data(), 64, 64, 2, false);
  expectWellFormed(r, p, 2);
  ASSERT_EQ(2u, r.palette.size());
  for (size_t i = 0; i < p.count(); ++i) {
    const Colour got = r.palette[r.indices[i]], want = p.at(i);
    EXPECT_LE(std::abs(got.red - want.red), 4);
    EXPECT_LE(std::abs(got.green - want.green), 4);
    EXPECT_LE(std::abs(got.blue - want.blue), 4);
  }
}

// Reductions of a photograph-like image and of one of a million random
// colours (more than the histogram holds at full precision: counted at
// fewer bits), with the PSNR each must reach, a little below what was
// measured: the photograph 25.2, 31.4 and 37.5 dB at 16, 64 and 256
// colours; the random colours 26.7 dB, where a cubic lattice of 256 cells
// (steps of about 40) would give 26.8.
TEST(Reduction, WithinTheirBounds) {
  const Pixels photo = photoLike(160, 120, 11);
  std::mt19937 rng(12);
  Pixels noise(1024, 1024);
  for (unsigned char &v : noise.rgb) v = randomByte(rng);
  struct Case {
    const Pixels &image;
    unsigned colours;
    double least;  // dB
  } cases[] = {{photo, 16, 25}, {photo, 64, 31}, {photo, 256, 37}, {noise, 256, 26.5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.image.width << " x " << c.image.height << " to " << c.colours);
    const Reduction r = reduceColours(c.image.rgb.data(), c.image.width, c.image.height, c.colours, false);
    EXPECT_FALSE(r.exact);
    expectWellFormed(r, c.image, c.colours);
    EXPECT_EQ(c.colours, r.palette.size());
    EXPECT_GE(psnr(c.image, r.palette, r.indices), c.least);
  }
}

TEST(MapToPalette, EachPixelToItsNearestEntry) {
  std::mt19937 rng(21);
  Pixels p(50, 40);
  for (unsigned char &v : p.rgb) v = randomByte(rng);
  for (unsigned entries : {1u, 2u, 7u, 64u, 256u}) {
    std::vector<Colour> palette;
    for (unsigned k = 0; k < entries; ++k) palette.push_back(randomColour(rng));
    const std::vector<Colour> given = palette;
    const std::vector<unsigned char> indices = mapToPalette(p.rgb.data(), p.width, p.height, palette, false);
    ASSERT_EQ(p.count(), indices.size());
    for (size_t i = 0; i < p.count(); ++i) {
      ASSERT_EQ(nearestByHand(p.at(i), palette), indices[i]) << entries << " entries, pixel " << i;
    }
  }
}

// Ties go to the lowest index, and the palette is taken as given: its
// order, and a duplicate entry (which the first of the two wins).
TEST(MapToPalette, TiesToTheLowestIndex) {
  const Colour black{0, 0, 0}, ten{10, 0, 0}, grey{5, 5, 5};
  struct Case {
    Colour pixel;
    std::vector<Colour> palette;
    unsigned expected;
  } cases[] = {
      {{5, 0, 0}, {black, ten}, 0},
      {{5, 0, 0}, {ten, black}, 0},
      {{5, 0, 0}, {grey, ten, black}, 1},  // 50 from grey, 25 from each of the others
      {{10, 0, 0}, {black, ten, ten}, 1},
      {{10, 0, 0}, {ten, black, ten}, 0},
      {{9, 1, 0}, {black, grey, ten, ten}, 2},
      {{255, 255, 255}, {black, grey, ten}, 1},
      {{3, 3, 3}, {black, black, grey, grey}, 2},
  };
  for (const Case &c : cases) {
    Pixels p(1, 1);
    p.set(0, c.pixel);
    for (bool dither : {false, true}) {
      EXPECT_EQ(std::vector<unsigned char>{static_cast<unsigned char>(c.expected)},
                mapToPalette(p.rgb.data(), 1, 1, c.palette, dither));
    }
  }
}

// The last entry of a palette of 256 is reached, and each entry of a
// palette with repeated colours that is the first of its colour.
TEST(MapToPalette, EveryEntryOfTheGivenPaletteCanBeChosen) {
  std::vector<Colour> palette;
  for (unsigned k = 0; k < 256; ++k) palette.push_back(Colour{static_cast<unsigned char>(k), 0, 0});
  Pixels p(256, 1);
  for (size_t i = 0; i < 256; ++i) p.set(i, palette[255 - i]);
  const std::vector<unsigned char> indices = mapToPalette(p.rgb.data(), 256, 1, palette, false);
  for (size_t i = 0; i < 256; ++i) EXPECT_EQ(255 - i, indices[i]);

  const std::vector<Colour> repeated = {{9, 9, 9}, {200, 0, 0}, {9, 9, 9}, {0, 200, 0}, {200, 0, 0}};
  Pixels q(3, 1);
  q.set(0, Colour{0, 190, 0});
  q.set(1, Colour{190, 0, 0});
  q.set(2, Colour{10, 10, 10});
  EXPECT_EQ((std::vector<unsigned char>{3, 1, 0}), mapToPalette(q.rgb.data(), 3, 1, repeated, false));
}

// Flat areas of a colour between entries: undithered each pixel takes its
// nearest; dithered the area's mean lies within one step of the colour,
// with entries close together or far apart (black and white).
TEST(Dithering, AFlatAreaMixesToItsColour) {
  const std::vector<Colour> greys = {{80, 80, 80}, {120, 120, 120}, {0, 0, 255}};
  const std::vector<Colour> blackAndWhite = {{0, 0, 0}, {255, 255, 255}};
  struct Case {
    Colour flat;
    const std::vector<Colour> &palette;
    bool reached;  // by a mix of the entries
  } cases[] = {
      {{100, 100, 100}, greys, true},        {{90, 90, 90}, greys, true},
      {{113, 113, 113}, greys, true},        {{60, 60, 124}, greys, true},
      {{64, 64, 64}, blackAndWhite, true},   {{128, 128, 128}, blackAndWhite, true},
      {{250, 20, 99}, blackAndWhite, false},
  };
  for (const Case &c : cases) {
    const Colour flat = c.flat;
    const std::vector<Colour> &palette = c.palette;
    SCOPED_TRACE(testing::Message() << int{flat.red} << "," << int{flat.green} << "," << int{flat.blue});
    Pixels p(128, 96);
    for (size_t i = 0; i < p.count(); ++i) p.set(i, flat);
    const std::vector<unsigned char> plain = mapToPalette(p.rgb.data(), p.width, p.height, palette, false);
    const std::vector<unsigned char> dithered = mapToPalette(p.rgb.data(), p.width, p.height, palette, true);
    const auto meanError = [&](const std::vector<unsigned char> &indices) {
      double sum[3] = {0, 0, 0};
      for (unsigned char k : indices) {
        sum[0] += palette[k].red;
        sum[1] += palette[k].green;
        sum[2] += palette[k].blue;
      }
      const double n = static_cast<double>(indices.size());
      return std::sqrt(std::pow(sum[0] / n - flat.red, 2) + std::pow(sum[1] / n - flat.green, 2) +
                       std::pow(sum[2] / n - flat.blue, 2));
    };
    const unsigned nearest = nearestByHand(flat, palette);
    for (unsigned char k : plain) ASSERT_EQ(nearest, k);
    EXPECT_LT(meanError(dithered), meanError(plain));
    if (c.reached) {
      EXPECT_LE(meanError(dithered), 1.0);
    }
  }
}

// A palette that holds a colour more than once dithers as it would with
// each colour once: a copy is never chosen over the first (ties go to the
// lowest index) and does not change where error goes. A flat grey 128 on
// black and white then still has a mean within one step of 128.
TEST(Dithering, RepeatedEntriesChangeNothing) {
  const Colour black{0, 0, 0}, white{255, 255, 255}, grey{128, 128, 128};
  const std::vector<Colour> once = {black, white};
  const std::vector<std::vector<Colour>> repeated = {
      {black, white, black}, {black, white, white}, {black, black, white}, {white, black, black, white}};
  const std::vector<Colour> ramp = {black, {85, 85, 85}, {170, 170, 170}, white};
  const std::vector<Colour> rampRepeated = {black, {85, 85, 85}, black, {170, 170, 170}, white, {85, 85, 85}};
  Pixels flat(64, 48);
  for (size_t i = 0; i < flat.count(); ++i) flat.set(i, grey);
  Pixels gradient(256, 16);
  for (size_t i = 0; i < gradient.count(); ++i) {
    const unsigned char v = static_cast<unsigned char>(i % 256);
    gradient.set(i, Colour{v, v, static_cast<unsigned char>(255 - v)});
  }
  const auto coloursOf = [](const Pixels &p, const std::vector<Colour> &palette) {
    std::vector<uint32_t> colours;
    for (unsigned char k : mapToPalette(p.rgb.data(), p.width, p.height, palette, true)) {
      colours.push_back(uint32_t{palette[k].red} << 16 | uint32_t{palette[k].green} << 8 | palette[k].blue);
    }
    return colours;
  };
  const std::vector<uint32_t> expected = coloursOf(flat, once);
  double mean = 0;
  for (uint32_t c : expected) mean += c & 0xFF;
  EXPECT_NEAR(128.0, mean / static_cast<double>(expected.size()), 1.0);
  for (size_t k = 0; k < repeated.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(expected, coloursOf(flat, repeated[k]));
    EXPECT_EQ(coloursOf(gradient, once), coloursOf(gradient, repeated[k]));
  }
  EXPECT_EQ(coloursOf(gradient, ramp), coloursOf(gradient, rampRepeated));
}

// A ramp reduced to 4 colours: dithered, the mean of each 8 x 8 block
// whose colours lie between the outermost entries (a mix of entries can
// make no colour beyond them) is far nearer the ramp's than undithered.
TEST(Dithering, ReductionKeepsTheLocalMean) {
  Pixels p(256, 32);
  for (size_t i = 0; i < p.count(); ++i) {
    const unsigned char v = static_cast<unsigned char>(i % 256);
    p.set(i, Colour{v, static_cast<unsigned char>(255 - v), 128});
  }
  const auto blockError = [&p](const Reduction &r, int least, int most) {
    double total = 0;
    for (uint32_t by = 0; by < p.height; by += 8) {
      for (uint32_t bx = 0; bx < p.width; bx += 8) {
        if (static_cast<int>(bx) < least || static_cast<int>(bx) + 7 > most) continue;
        double d[3] = {0, 0, 0};
        for (uint32_t y = by; y < by + 8; ++y) {
          for (uint32_t x = bx; x < bx + 8; ++x) {
            const size_t i = size_t{y} * p.width + x;
            const Colour got = r.palette[r.indices[i]], want = p.at(i);
            d[0] += got.red - want.red;
            d[1] += got.green - want.green;
            d[2] += got.blue - want.blue;
          }
        }
        total += (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / (64.0 * 64.0);
      }
    }
    return total;
  };
  const Reduction plain = reduceColours(p.rgb.data(), p.width, p.height, 4, false);
  const Reduction dithered = reduceColours(p.rgb.data(), p.width, p.height, 4, true);
  expectWellFormed(dithered, p, 4);
  int least = 255, most = 0;
  for (const Colour &c : dithered.palette) {
    least = std::min<int>(least, c.red);
    most = std::max<int>(most, c.red);
  }
  ASSERT_GT(most - least, 128);
  EXPECT_LT(blockError(dithered, least, most), blockError(plain, least, most) / 50);
}

// An image in the indexed form gives what the same pixels spelt out in red,
// green and blue give, on every path: exact, reduced, dithered, mapped;
// its palette may repeat colours, and an index past it is black.
TEST(IndexedForm, ReducesAsItsColoursWould) {
  std::mt19937 rng(77);
  std::vector<Colour> colours;
  for (unsigned k = 0; k < 200; ++k)
    colours.push_back(k % 7 == 0 && k > 0 ? colours[k - 1] : randomColour(rng));
  const uint32_t width = 37, height = 23;
  std::vector<unsigned char> indices(size_t{width} * height);
  for (unsigned char &i : indices) i = static_cast<unsigned char>(rng() % 203);
  Pixels spelt(width, height);
  for (size_t i = 0; i < indices.size(); ++i)
    spelt.set(i, indices[i] < 200 ? colours[indices[i]] : Colour{0, 0, 0});
  std::vector<Colour> fixed;
  for (unsigned k = 0; k < 12; ++k) fixed.push_back(randomColour(rng));
  for (bool dither : {false, true}) {
    for (unsigned n : {2u, 16u, 171u, 256u}) {
      const Reduction a = reduceIndexed(indices.data(), colours, width, height, n, dither);
      const Reduction b = reduceColours(spelt.rgb.data(), width, height, n, dither);
      EXPECT_EQ(b.palette, a.palette) << n << " " << dither;
      EXPECT_EQ(b.indices, a.indices) << n << " " << dither;
      EXPECT_EQ(b.exact, a.exact) << n << " " << dither;
    }
    EXPECT_EQ(mapToPalette(spelt.rgb.data(), width, height, fixed, dither),
              mapIndexedToPalette(indices.data(), colours, width, height, fixed, dither));
  }
  EXPECT_THROW(reduceIndexed(indices.data(), std::vector<Colour>(257), width, height, 16, false),
               std::invalid_argument);
}

// The same bytes on every platform: checksums of the palette and indices
// of fixed images, taken once and held here. A platform that differs
// fails these (CI runs them under wine and qemu too).
TEST(Determinism, GoldenChecksums) {
  const Pixels photo = photoLike(200, 150, 31);
  std::mt19937 rng(32);
  Pixels noise(1024, 800);  // 819200 random colours: counted at fewer bits
  for (unsigned char &v : noise.rgb) v = randomByte(rng);
  std::vector<Colour> fixed;
  for (unsigned k = 0; k < 40; ++k) fixed.push_back(randomColour(rng));
  struct Case {
    const char *what;
    const Pixels &image;
    unsigned colours;  // 0: mapped to `fixed`
    bool dither;
    uint64_t expected;
  } cases[] = {
      {"photo to 16", photo, 16, false, 0xdcbfb951330b4266u},
      {"photo to 16, dithered", photo, 16, true, 0x54116570f9f931d0u},
      {"photo to 64, dithered", photo, 64, true, 0x7f1d2823f33611a6u},
      {"photo to 256", photo, 256, false, 0x62af91af48ebbaa6u},
      {"photo to 40 fixed entries", photo, 0, false, 0x657bb49faee44e7u},
      {"photo to 40 fixed entries, dithered", photo, 0, true, 0xc1ac0be4b2b5c5f8u},
      {"noise to 256", noise, 256, false, 0x2558b11cb351551du},
      {"noise to 32, dithered", noise, 32, true, 0xea980124ebfd2d9au},
  };
  for (const Case &c : cases) {
    uint64_t got;
    if (c.colours == 0) {
      got = fnv(fixed, mapToPalette(c.image.rgb.data(), c.image.width, c.image.height, fixed, c.dither));
    } else {
      const Reduction r =
          reduceColours(c.image.rgb.data(), c.image.width, c.image.height, c.colours, c.dither);
      got = fnv(r.palette, r.indices);
    }
    EXPECT_EQ(c.expected, got) << c.what << std::hex << ": 0x" << got;
  }
}

}  // namespace
