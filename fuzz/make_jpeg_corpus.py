#!/usr/bin/env python3
"""Writes fuzz/corpus-jpeg/, the JPEG seed corpus: small images made with
libjpeg's cjpeg (libjpeg-turbo-progs) of each coding it has (baseline,
progressive, arithmetic, restart intervals, grey and colour, each
sampling), the same with an Exif orientation segment put in by hand,
and cut ones. Each file is named by the SHA-1 of its bytes. Run from
anywhere."""
import hashlib
import os
import struct
import subprocess
import tempfile

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus-jpeg")


def ppm(width, height):
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels += bytes([(x * 37) % 256, (y * 53) % 256, ((x + y) * 29) % 256])
    return b"P6 %d %d 255\n" % (width, height) + bytes(pixels)


def exif(orientation):
    tiff = b"MM\0\x2a\0\0\0\x08" + struct.pack(">HHHIHH", 1, 0x0112, 3, 1, orientation, 0) + b"\0\0\0\0"
    data = b"Exif\0\0" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(data) + 2) + data


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = []
    with tempfile.TemporaryDirectory() as scratch:
        for width, height in ((8, 8), (17, 9)):
            source = os.path.join(scratch, "in.ppm")
            with open(source, "wb") as f:
                f.write(ppm(width, height))
            for options in ([], ["-progressive"], ["-arithmetic"], ["-arithmetic", "-progressive"],
                            ["-grayscale"], ["-grayscale", "-progressive"], ["-sample", "1x1"],
                            ["-sample", "2x1"], ["-restart", "1B"], ["-rgb"], ["-quality", "100"]):
                seeds.append(subprocess.run(["cjpeg"] + options + [source], check=True,
                                            stdout=subprocess.PIPE).stdout)
    turned = [s[:2] + exif(o) + s[2:] for s, o in zip(seeds[:8], range(1, 9))]
    cut = [s[: len(s) * 2 // 3] for s in seeds[:4]]
    for data in seeds + turned + cut:
        name = hashlib.sha1(data).hexdigest()
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
