/* Returns 0 when the embedded icon is the sample arrow: 11 x 2 pixels, a
   palette of 2 (black and orange), and its first row. */
#include <stdio.h>

#include "arrow.qel"

int main(void) {
  static const unsigned char head[] = {1, 0, 0, 0, 255, 128, 0, 1, 0, 1};
  unsigned i;
  if (arrow_width != 11 || arrow_height != 2) return 1;
  for (i = 0; i < sizeof head; ++i)
    if (arrow_bits[i] != head[i]) return 1;
  printf("arrow, %d x %d\n", arrow_width, arrow_height);
  return 0;
}
