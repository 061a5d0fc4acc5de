#!/usr/bin/env python3
"""Writes the two benchmark bitmaps into the folder given (default: .):
rgb24.bmp, 2048 x 2048 at 24 bits, and pal8.bmp, 4096 x 4096 at 8 bits
with a 256-entry palette. Pixels are seeded pseudo-random bytes, so every
run writes the same files and the values' text widths vary as in a photo."""
import random
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from bmpfile import bmp  # noqa: E402


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    folder.mkdir(parents=True, exist_ok=True)
    rng = random.Random(2048)
    # Rows of 2048 * 3 and 4096 bytes are multiples of 4: no padding.
    (folder / "rgb24.bmp").write_bytes(bmp(2048, 2048, 24, rng.randbytes(2048 * 2048 * 3)))
    palette = [(i // 2) << 16 | (255 - i) << 8 | i for i in range(256)]
    (folder / "pal8.bmp").write_bytes(
        bmp(4096, 4096, 8, rng.randbytes(4096 * 4096), palette=palette, clr_used=256))


if __name__ == "__main__":
    main()
