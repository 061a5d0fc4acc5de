#!/usr/bin/env python3
"""The colour reduction's quality and time against pngquant's, and its peak
memory on a 4096 x 4096 photograph.

    python3 bench/quality.py [--build build] [--icons 300] [--seed 1] [--jobs 8]

pngquant is run as a separate program, for comparison only. Inputs:

- icons: a seeded sample of the PNG icons under /usr/share/icons, each put
  on a white background (netpbm's pngtopam -mix), distinct, with at least
  one pixel that is not grey, of varied sizes (no size more than a quarter
  of the sample);
- photographs: emscripten's test screenshots (a rendered scene, JPEG and
  PNG), its cocos2d test picture, ImageMagick's built-in rose, and the JPEG
  scene scaled to 1200 x 900;
- the JPEG scene scaled to 4096 x 4096, and 4096 x 4096 random colours
  (the histogram's worst case), for the time and peak memory of a large
  image.

For N = 16, 64 and 256, undithered (pngquant --nofs) and dithered (both
with Floyd-Steinberg), each image is reduced by bench/reduce_driver (PPM
in, PPM out) and by pngquant (PNG in, PNG out), one run at a time. The
PSNR is over red, green and blue; for the dithered rows both images are
first blurred by a 3 x 3 box (bench/ppm_psnr --blur), since dithering
keeps the local average rather than each pixel. The tables give the
median PSNR of each over the set ("exact" when more than half kept every
pixel) and the total wall time of the runs; "ours, in process" is the
reduction's own time as the driver reports it, without reading and
writing files."""
import argparse
import hashlib
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
COUNTS = (16, 64, 256)
EMSCRIPTEN = Path("/usr/share/emscripten/tests")


def run(argv, **kw):
    return subprocess.run(argv, check=True, **kw)


def magick():
    """ImageMagick's convert itself (a program of that name earlier in the
    path may be something else)."""
    for candidate in ("/usr/bin/convert-im6.q16", "/usr/bin/convert"):
        if os.path.exists(candidate):
            return candidate
    found = shutil.which("convert")
    if not found:
        sys.exit("ImageMagick's convert is needed (Debian: imagemagick)")
    return found


def ppm_pixels(data):
    """Width, height and the pixel bytes of a binary PPM of 8 bits; None
    for anything else."""
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    return (int(m.group(1)), int(m.group(2)), data[m.end():]) if m else None


def has_colour(pixels):
    return any(pixels[i] != pixels[i + 1] or pixels[i + 1] != pixels[i + 2] for i in range(0, len(pixels), 3))


def sample_icons(folder, count, seed):
    """Up to `count` distinct colour icons on white, as (label, ppm, png)."""
    paths = sorted(Path("/usr/share/icons").rglob("*.png"))
    random.Random(seed).shuffle(paths)
    seen, by_size, chosen = set(), {}, []
    for path in paths:
        if len(chosen) == count:
            break
        r = subprocess.run(["pngtopam", "-mix", "-background=white", str(path)], capture_output=True)
        image = ppm_pixels(r.stdout) if r.returncode == 0 else None
        if image is None:  # grey, 16 bits or unreadable
            continue
        width, height, pixels = image
        digest = hashlib.sha256(r.stdout).digest()
        size = (width, height)
        if digest in seen or by_size.get(size, 0) >= count // 4 or not has_colour(pixels):
            continue
        seen.add(digest)
        by_size[size] = by_size.get(size, 0) + 1
        ppm = folder / f"icon{len(chosen)}.ppm"
        ppm.write_bytes(r.stdout)
        png = ppm.with_suffix(".png")
        with open(png, "wb") as out:
            run(["pnmtopng", str(ppm)], stdout=out, stderr=subprocess.DEVNULL)
        chosen.append((str(path), ppm, png))
    return chosen, by_size


def photographs(folder, convert):
    """The photographs as (label, ppm, png), and the 4096 x 4096 one."""
    sources = [
        ("emscripten screenshot.jpg", [str(EMSCRIPTEN / "screenshot.jpg")]),
        ("emscripten screenshot.png", [str(EMSCRIPTEN / "screenshot.png")]),
        ("emscripten cocos2d_hello.png", [str(EMSCRIPTEN / "cocos2d_hello.png")]),
        ("ImageMagick rose:", ["rose:"]),
        ("screenshot.jpg at 1200 x 900", [str(EMSCRIPTEN / "screenshot.jpg"), "-resize", "1200x900!"]),
        ("screenshot.jpg at 4096 x 4096", [str(EMSCRIPTEN / "screenshot.jpg"), "-resize", "4096x4096!"]),
    ]
    made = []
    for i, (label, args) in enumerate(sources):
        if not os.path.exists(args[0]) and args[0] != "rose:":
            print(f"left out: {label} (not installed)", file=sys.stderr)
            continue
        ppm = folder / f"photo{i}.ppm"
        run([convert] + args + ["-background", "white", "-alpha", "remove", "-alpha", "off", "-depth", "8",
                                f"ppm:{ppm}"])
        png = ppm.with_suffix(".png")
        run([convert, str(ppm), f"png24:{png}"])
        made.append((label, ppm, png))
    # Random colours at 4096 x 4096: the histogram's worst case for memory.
    ppm = folder / "noise.ppm"
    ppm.write_bytes(b"P6\n4096 4096\n255\n" + random.Random(4096).randbytes(4096 * 4096 * 3))
    run([convert, str(ppm), f"png24:{ppm.with_suffix('.png')}"])
    made.append(("random colours at 4096 x 4096", ppm, ppm.with_suffix(".png")))
    large = [m for m in made if "4096" in m[0]]
    return [m for m in made if "4096" not in m[0]], large


def timed(argv, stderr=None):
    start = time.perf_counter()
    r = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if r.returncode != 0:
        sys.exit(f"failed: {' '.join(argv)}\n{r.stderr.decode(errors='replace')}")
    return elapsed, r.stderr.decode()


def ours_argv(driver, n, dither, src, out):
    return [driver] + (["--dither"] if dither else []) + ["--colours", str(n), str(src), str(out)]


def pngquant_argv(n, dither, src, out):
    return ["pngquant"] + ([] if dither else ["--nofs"]) + ["--force", "--output", str(out), str(n), str(src)]


def measure(images, driver, psnr, folder, jobs):
    """Per (N, dithered): median PSNR of ours and pngquant's, total times."""
    table = {}
    for n in COUNTS:
        for dither in (False, True):
            t_ours = t_inside = t_pq = 0.0
            outputs, reduced = [], []
            for i, (_, ppm, png) in enumerate(images):
                ours_out = folder / f"ours{i}.ppm"
                pq_out = folder / f"pq{i}.png"
                elapsed, said = timed(ours_argv(driver, n, dither, ppm, ours_out))
                t_ours += elapsed
                t_inside += float(re.search(r"([\d.]+) ms", said).group(1)) / 1000
                reduced.append("(exact)" not in said)
                t_pq += timed(pngquant_argv(n, dither, png, pq_out))[0]
                pq_ppm = folder / f"pq{i}.ppm"
                with open(pq_ppm, "wb") as out:
                    run(["pngtopam", "-mix", "-background=white", str(pq_out)], stdout=out)
                outputs.append((ppm, ours_out, pq_ppm))

            def score(triple):
                ppm, a, b = triple
                blur = ["--blur"] if dither else []
                get = lambda other: float(run([psnr] + blur + [str(ppm), str(other)], capture_output=True,
                                              text=True).stdout)
                return get(a), get(b)

            with ThreadPoolExecutor(jobs) as pool:
                scores = list(pool.map(score, outputs))
            over = [s for s, r in zip(scores, reduced) if r]
            median = lambda rows, k: statistics.median(s[k] for s in rows) if rows else float("nan")
            table[n, dither] = (median(scores, 0), median(scores, 1), median(over, 0), median(over, 1), len(over),
                                t_ours, t_inside, t_pq, sum(s[0] >= s[1] for s in scores), len(scores))
    return table


def peak_kib(argv):
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, capture_output=True, text=True, check=True)
    return int(r.stderr.strip().splitlines()[-1])


def db(v):
    return "exact" if v == float("inf") else f"{v:.2f}"


def print_table(title, table):
    print(f"\n{title}\n")
    print("| N | dithering | PSNR ours | PSNR pngquant | images of more than N colours: count, PSNR ours, "
          "PSNR pngquant | ours at least pngquant's | time ours | ours, in process | time pngquant |")
    print("|---|---|---|---|---|---|---|---|---|")
    for (n, dither), (p_ours, p_pq, o_ours, o_pq, over, t_ours, t_inside, t_pq, wins, total) in table.items():
        print(f"| {n} | {'dithered (3 x 3 blur)' if dither else 'plain'} | {db(p_ours)} | {db(p_pq)} "
              f"| {over}: {db(o_ours)}, {db(o_pq)} | {wins} of {total} | {t_ours:.2f} s | {t_inside:.2f} s "
              f"| {t_pq:.2f} s |")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", default=str(ROOT / "build"))
    p.add_argument("--icons", type=int, default=300)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--jobs", type=int, default=8)
    p.add_argument("--keep", help="keep the inputs and outputs in this folder")
    p.add_argument("--only", choices=("icons", "photographs"), help="measure one set alone")
    args = p.parse_args()
    driver = str(Path(args.build, "bench", "reduce_driver").resolve())
    psnr = str(Path(args.build, "bench", "ppm_psnr").resolve())
    for program in (driver, psnr):
        if not os.path.isfile(program):
            sys.exit(f"{program}: not built (cmake --build {args.build} --target reduce_driver ppm_psnr)")
    for tool in ("pngquant", "pngtopam", "pnmtopng"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is needed (Debian: pngquant, netpbm)")
    convert = magick()
    tmp = tempfile.TemporaryDirectory(prefix="mkqel-quality-")
    folder = Path(args.keep or tmp.name)
    folder.mkdir(parents=True, exist_ok=True)
    icons, by_size = sample_icons(folder, args.icons, args.seed)
    photos, large = photographs(folder, convert)
    sizes = ", ".join(f"{w}x{h}: {c}" for (w, h), c in sorted(by_size.items()))
    print(f"{os.cpu_count()} cores; pngquant {run(['pngquant', '--version'], capture_output=True, text=True).stdout.strip()}")
    print(f"icons: {len(icons)} ({sizes})")
    print("photographs: " + ", ".join(label for label, _, _ in photos))
    if args.only != "photographs":
        print_table(f"Icons ({len(icons)}): median PSNR in dB, total time",
                    measure(icons, driver, psnr, folder, args.jobs))
    if args.only == "icons":
        return
    print_table(f"Photographs ({len(photos)}): median PSNR in dB, total time",
                measure(photos, driver, psnr, folder, args.jobs))
    for label, ppm, png in large:
        mib = ppm.stat().st_size / 2**20
        print(f"\n{label} ({mib:.1f} MiB decoded): peak resident memory and time, 256 colours\n")
        print("| program | dithering | peak memory | time |")
        print("|---|---|---|---|")
        for dither in (False, True):
            out = folder / "large.ppm"
            ours = ours_argv(driver, 256, dither, ppm, out)
            pq = pngquant_argv(256, dither, png, folder / "large.png")
            kind = "dithered" if dither else "plain"
            t_ours, said = timed(ours)
            t_pq = timed(pq)[0]
            print(f"| reduce_driver | {kind} | {peak_kib(ours) / 1024:.1f} MiB | {t_ours:.2f} s "
                  f"({said.strip()}) |")
            print(f"| pngquant | {kind} | {peak_kib(pq) / 1024:.1f} MiB | {t_pq:.2f} s |")
        print(f"\nthe bound: twice the decoded image plus 16 MiB = {2 * mib + 16:.1f} MiB")

if __name__ == "__main__":
    main()
