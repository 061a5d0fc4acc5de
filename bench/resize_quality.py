#!/usr/bin/env python3
"""The resize stage's quality and time against ImageMagick's resize in
linear light.

    python3 bench/resize_quality.py [--build build] [--icons 30] [--repeat 5]

ImageMagick is run as a separate program, for comparison only. The icons
are PNG files under /usr/share/icons, 64 pixels a side or more (so that
every size below is a real resize), chosen evenly from the sorted list of
those with distinct names; symbolic icons are left out, since they are of
one colour, which a resize in either colour space keeps as it is. Each is scaled to fit 16 x 16, 32 x 32 and 48 x
48 and put on white:

- ours: qeltool convert --size N --background FFFFFF, unpacked to a PNG;
- the reference: convert IN -colorspace RGB -filter Mitchell -resize WxH!
  -colorspace sRGB, on white (WxH the size qeltool gives, so that both
  have the same pixels);
- plain: the same resize with no change of colour space, in the stored
  sRGB values, on white.

The PSNR is over red, green and blue. The report gives the median PSNR of
ours and of plain against the reference, and, for each icon with sharp
edges (a pixel next to another whose alpha differs by 192 or more),
whether ours is nearer the reference than plain at each size. The times
are the wall time of one run of each program (the median of --repeat
runs, of every icon at 32 x 32), ours writing an icon source, ImageMagick
a PNG."""
import argparse
import math
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SIZES = (16, 32, 48)


def magick():
    """ImageMagick's convert itself (a program of that name earlier in the
    path may be something else)."""
    for candidate in ("/usr/bin/convert-im6.q16", "/usr/bin/convert"):
        if os.path.exists(candidate):
            return candidate
    found = shutil.which("convert")
    if not found:
        sys.exit("bench/resize_quality.py: ImageMagick's convert is needed (Debian: imagemagick)")
    return found


def png_size(path):
    """A PNG's width and height from its IHDR, or None."""
    with open(path, "rb") as f:
        head = f.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def icons(count):
    """`count` icons of 64 pixels a side or more, with distinct names, evenly
    from the sorted list."""
    found = {}
    for path in sorted(Path("/usr/share/icons").rglob("*.png")):
        if path.is_symlink() or "symbolic" in path.name:
            continue
        size = png_size(path)
        if size is None or min(size) < 64:
            continue
        found.setdefault(path.name, path)
    listed = sorted(found.values())
    if len(listed) < count:
        sys.exit(f"bench/resize_quality.py: only {len(listed)} icons of 64 pixels or more")
    return [listed[i * len(listed) // count] for i in range(count)]


def raw(argv, width, height, channels):
    out = subprocess.run(argv, check=True, capture_output=True).stdout
    if len(out) != width * height * channels:
        sys.exit(f"bench/resize_quality.py: {' '.join(map(str, argv))} gave {len(out)} bytes")
    return out


def psnr(a, b):
    se = sum((x - y) ** 2 for x, y in zip(a, b))
    if se == 0:
        return math.inf
    return 10 * math.log10(255 * 255 * len(a) / se)


def sharp_edges(im, path):
    """Whether a pixel's alpha differs from its right or lower neighbour's
    by 192 or more."""
    width, height = png_size(path)
    rgba = raw([im, str(path), "-depth", "8", "rgba:-"], width, height, 4)
    alpha = rgba[3::4]
    for y in range(height):
        row = y * width
        for x in range(width):
            a = alpha[row + x]
            if x + 1 < width and abs(a - alpha[row + x + 1]) >= 192:
                return True
            if y + 1 < height and abs(a - alpha[row + width + x]) >= 192:
                return True
    return False


def ours(qeltool, path, n, work):
    qel = work / "out.qel"
    png = work / "out.png"
    subprocess.run([qeltool, "convert", "--size", str(n), "--background", "FFFFFF", str(path), str(qel), "icon"],
                   check=True)
    subprocess.run([qeltool, "unpack", str(qel), str(png)], check=True)
    width, height = png_size(png)
    return width, height, png


def timed(argv, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--icons", type=int, default=30)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    qeltool = str(Path(args.build) / "qeltool")
    im = magick()
    white = ["-background", "white", "-alpha", "remove", "-alpha", "off", "-depth", "8", "rgb:-"]
    chosen = icons(args.icons)
    ours_psnr, plain_psnr = [], []
    sharp = []
    with tempfile.TemporaryDirectory(prefix="mkqel-resize-") as folder:
        work = Path(folder)
        for path in chosen:
            per_size = []
            for n in SIZES:
                width, height, png = ours(qeltool, path, n, work)
                box = f"{width}x{height}!"
                mine = raw([im, str(png), "-depth", "8", "rgb:-"], width, height, 3)
                ref = raw([im, str(path), "-colorspace", "RGB", "-filter", "Mitchell", "-resize", box, "-colorspace",
                           "sRGB", *white], width, height, 3)
                plain = raw([im, str(path), "-filter", "Mitchell", "-resize", box, *white], width, height, 3)
                a, b = psnr(mine, ref), psnr(plain, ref)
                ours_psnr.append(a)
                plain_psnr.append(b)
                per_size.append((n, a, b))
            if sharp_edges(im, path):
                sharp.append((path, per_size))
        # The time of one run each, every icon at 32 x 32.
        ours_time, im_time = [], []
        for path in chosen:
            ours_time.append(timed([qeltool, "convert", "--size", "32", "--background", "FFFFFF", str(path),
                                    str(work / "t.qel"), "icon"], args.repeat))
            width, height, _ = ours(qeltool, path, 32, work)
            im_time.append(timed([im, str(path), "-colorspace", "RGB", "-filter", "Mitchell", "-resize",
                                  f"{width}x{height}!", "-colorspace", "sRGB", "-background", "white", "-alpha",
                                  "remove", "-alpha", "off", str(work / "t.png")], args.repeat))

    def db(v):
        return "exact" if math.isinf(v) else f"{v:.1f} dB"

    print(f"{len(chosen)} icons of /usr/share/icons (64 px or more), each at {', '.join(map(str, SIZES))}:")
    print(f"  median PSNR against ImageMagick in linear light: ours {db(statistics.median(ours_psnr))}, "
          f"plain sRGB-space resize {db(statistics.median(plain_psnr))}")
    print(f"  lowest: ours {db(min(ours_psnr))}, plain {db(min(plain_psnr))}")
    nearer = sum(1 for _, sizes in sharp for _, a, b in sizes if a > b)
    total = sum(len(sizes) for _, sizes in sharp)
    print(f"icons with sharp edges: {len(sharp)}; ours nearer the reference than plain in {nearer} of {total} resizes")
    for path, sizes in sharp:
        marks = ", ".join(f"{n}: {db(a)} vs {db(b)} {'nearer' if a > b else 'NOT nearer'}" for n, a, b in sizes)
        print(f"  {path.relative_to('/usr/share/icons')}: {marks}")
    print(f"time of one run at 32 x 32 (median over icons of the median of {args.repeat}): "
          f"qeltool convert --size {statistics.median(ours_time) * 1000:.1f} ms, "
          f"ImageMagick {statistics.median(im_time) * 1000:.1f} ms; totals {sum(ours_time) * 1000:.0f} ms "
          f"and {sum(im_time) * 1000:.0f} ms")


if __name__ == "__main__":
    main()
