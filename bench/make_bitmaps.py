#!/usr/bin/env python3
"""Writes the two benchmark bitmaps into the folder given (default: .):
rgb24.bmp, 2048 x 2048 at 24 bits, and pal8.bmp, 4096 x 4096 at 8 bits
with a 256-entry palette. Pixels are seeded pseudo-random bytes, so every
run writes the same files and the values' text widths vary as in a photo."""
import random
import struct
import sys
from pathlib import Path


def bitmap(width, height, bits, palette, pixels):
    info = struct.pack("<iiiHHiiiiii", 40, width, height, 1, bits, 0,
                       len(pixels), 2835, 2835, len(palette) // 4, 0)
    offset = 14 + len(info) + len(palette)
    head = b"BM" + struct.pack("<iHHi", offset + len(pixels), 0, 0, offset)
    return head + info + palette + pixels


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    folder.mkdir(parents=True, exist_ok=True)
    rng = random.Random(2048)
    # Rows of 2048 * 3 and 4096 bytes are multiples of 4: no padding.
    (folder / "rgb24.bmp").write_bytes(
        bitmap(2048, 2048, 24, b"", rng.randbytes(2048 * 2048 * 3)))
    palette = bytes(b for i in range(256) for b in (i, 255 - i, i // 2, 0))
    (folder / "pal8.bmp").write_bytes(
        bitmap(4096, 4096, 8, palette, rng.randbytes(4096 * 4096)))


if __name__ == "__main__":
    main()
