/* Prints the icons embedded at build time as blocks of colour, two
   character cells per pixel, with 24-bit colour escape codes: a way to see
   what mkqel_add_icon put into the program. */
#include <stdio.h>

#ifdef SHOW_ICON_MANIFEST
/* Every icon declared by the manifest that qeltool convert --manifest
   wrote, its icons.c compiled once beside this file. */
#include "icons.h"
#else
#include "arrow.qel"   /* indexed form: arrow_bits */
#include "colours.qel" /* direct-colour form: colours */
#ifdef SHOW_BADGE
#include "badge.qel" /* from a PNG, its transparent corners put on white */
#endif
#endif

static void block(int red, int green, int blue) {
  printf("\033[48;2;%d;%d;%dm  ", red, green, blue);
}

static void endRow(void) { printf("\033[0m\n"); }

/* The indexed array holds the highest palette index, the palette as red,
   green, blue triples, then one palette index per pixel. */
static void showIndexed(const unsigned char *bits, int width, int height) {
  const unsigned char *palette = bits + 1;
  const unsigned char *pixels = palette + 3 * (bits[0] + 1);
  int x, y;
  for (y = 0; y < height; ++y) {
    for (x = 0; x < width; ++x) {
      const unsigned char *rgb = palette + 3 * pixels[y * width + x];
      block(rgb[0], rgb[1], rgb[2]);
    }
    endRow();
  }
}

/* The direct-colour array holds red, green, blue for each pixel. */
static void showDirect(const unsigned char *rgb, int width, int height) {
  int x, y;
  for (y = 0; y < height; ++y) {
    for (x = 0; x < width; ++x) {
      const unsigned char *p = rgb + 3 * (y * width + x);
      block(p[0], p[1], p[2]);
    }
    endRow();
  }
}

int main(void) {
  printf("arrow, %d x %d, indexed:\n", arrow_width, arrow_height);
  showIndexed(arrow_bits, arrow_width, arrow_height);
  printf("colours, %d x %d, direct colour:\n", colours_width, colours_height);
  showDirect(colours, colours_width, colours_height);
#ifdef SHOW_BADGE
  printf("badge, %d x %d, indexed, from a PNG:\n", badge_width, badge_height);
  showIndexed(badge_bits, badge_width, badge_height);
#endif
  return 0;
}
