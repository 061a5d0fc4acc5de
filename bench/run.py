#!/usr/bin/env python3
"""Times mkqel against `cat` of mkqel's own output, at each depth, and
prints the ratios and mkqel's peak memory.

    python3 bench/run.py [path/to/mkqel] [--runs N] [--only TEXT] [--qeltool path/to/qeltool]
    python3 bench/run.py --colours path/to/qeltool [--icons 300] [--seed 1] [--jobs 8]

Bitmaps: 1 and 4 bits at 8192 x 8192, 8 and 24 bits at 4096 x 4096, of
seeded pseudo-random pixels, and a 16 x 16 icon at 8 bits. Each is timed
with its output going into a file and into a null device made in its own
folder (when run as root), in paired runs:
mkqel, then cat copying mkqel's output to the same place, in turn. Each
run writes a new file (see paired()). The ratio is the median of mkqel's
times over the median of cat's. Peak memory is the largest resident size
of one more run, into a file. With --qeltool, `qeltool convert` of the
8-bit 4096 x 4096 bitmap is timed against mkqel, and `qeltool unpack` of
its icon source against cat of that file into a file; and, where netpbm's
pngtopam is found, `qeltool convert` of three PNG files into a file
against pngtopam decoding the same file into a null device (a file where
none can be made) plus cat writing the icon source into a file; and a set
of 1,000 icons, 16 x 16 to 64 x 64, BMP and PNG of every depth, converted
by one `qeltool convert -o` call against a shell loop of one `qeltool
convert` per file (--only sets for that row alone); and the peak memory
of a set of 16 images of 2048 x 2048 under --colours 256 at -j 1, 4 and
16 (--only setmemory).

With --qeltool, each other kind it reads (JPEG, baseline and progressive,
and WebP, lossy and lossless, at 4096 x 4096; GIF at 1024 x 1024; made
by the libraries' own encoders, or ImageMagick for GIF, from a seeded
plasma) is timed the same way: `qeltool convert` into a file against the
library's own decoder (djpeg, dwebp, gif2rgb) into a file plus cat
writing the icon source into a file (--only JPEG, WebP or GIF).

With --module web/dist/qeltool.mjs too (built by web/build.sh), a 1024 x
1024 RGBA PNG and a 4096 x 4096 palette PNG go through the module under
Node.js against the native qeltool, each reading the file and writing the
icon source into a file: the module's convert() in one Node.js process
that has loaded it (median of the runs, after one to warm up), and one
Node.js process from its start for each file (loading the module, then
the same), against the native command's process.

With --colours, the colour reduction of qeltool itself against pngquant
(Debian's, run as a separate program here only) over the inputs of
bench/quality.py: colour icons of this machine's icon themes on white and
a few photographs. For N = 16, 64 and 256, undithered (pngquant --nofs)
and dithered, each PNG goes through `qeltool convert --colours N
[--dither]`, whose text `qeltool unpack` turns into a PNG again to
compare, and through pngquant. The table gives the median PSNR of each
over red, green and blue (dithered: after a 3 x 3 box blur of both images,
bench/ppm_psnr --blur) and the total wall time of the runs, one at a time:
qeltool convert, and pngquant, each PNG in; then the peak resident memory
and time of `qeltool convert --colours 256` on two 4096 x 4096 images.

The start-up row gives, for a 16 x 16 icon at 8 bits into a file, the
median time and the median of the minor page faults (getrusage) of each
command's runs, mkqel's and, with --qeltool, `qeltool convert`'s: what a
run costs before and besides its work (--only startup for that row
alone)."""
import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import stat
import tempfile
import shutil
import struct
import time
import zlib
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
import bmpfile  # noqa: E402
import quality  # noqa: E402

BITMAPS = [
    # label, width, height, bits, paired runs
    ("1 bit, 8192 x 8192", 8192, 8192, 1, 25),
    ("4 bits, 8192 x 8192", 8192, 8192, 4, 25),
    ("8 bits, 4096 x 4096", 4096, 4096, 8, 25),
    ("24 bits, 4096 x 4096", 4096, 4096, 24, 25),
    ("8 bits, 16 x 16", 16, 16, 8, 301),
]

MODULE_PNGS = [
    # label, width, height, colour type, runs
    ("colour with alpha, 1024 x 1024", 1024, 1024, 6, 25),
    ("palette, 4096 x 4096", 4096, 4096, 3, 15),
]

# Times the module's convert() in Node.js: argv: module, png, out, runs,
# and "cold" for a single run in a new process. Prints the times, in
# seconds, as JSON.
MODULE_DRIVER = """
import { readFileSync, writeFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
const [module, png, out, runs] = process.argv.slice(1);
const start = performance.now();
const qeltool = await (await import(pathToFileURL(module).href)).default();
const loaded = performance.now();
const times = [];
for (let i = 0; i <= Number(runs); ++i) {
  const t = performance.now();
  const r = qeltool.convert(readFileSync(png), { name: "icon" });
  if (!r.ok) throw new Error(r.message);
  writeFileSync(out, r.text);
  times.push((performance.now() - t) / 1000);
}
console.log(JSON.stringify({ load: (loaded - start) / 1000, times: Number(runs) > 0 ? times.slice(1) : times }));
"""


def module_times(node, module, png, out, runs):
    r = subprocess.run([node, "--input-type=module", "-e", MODULE_DRIVER, module, png, out, str(runs)],
                       capture_output=True, text=True, check=True)
    return json.loads(r.stdout)


PNGS = [
    # label, width, height, colour type, paired runs
    ("colour, 2048 x 2048", 2048, 2048, 2, 15),
    ("palette, 4096 x 4096", 4096, 4096, 3, 15),
    ("opaque colour with alpha, 1024 x 1024", 1024, 1024, 6, 25),
]


READERS = [
    # label, the kind, width and height, how the file is made from a PPM,
    # and the library's own decoder into OUT; paired runs
    ("JPEG, 4096 x 4096", "jpg", 4096, ["cjpeg", "-quality", "90", "-outfile", "{out}", "{ppm}"],
     ["djpeg", "-outfile", "{out}", "{in}"], 9),
    ("JPEG progressive, 4096 x 4096", "jpg", 4096,
     ["cjpeg", "-quality", "90", "-progressive", "-outfile", "{out}", "{ppm}"],
     ["djpeg", "-outfile", "{out}", "{in}"], 9),
    ("WebP lossy, 4096 x 4096", "webp", 4096, ["cwebp", "-quiet", "-q", "90", "{ppm}", "-o", "{out}"],
     ["dwebp", "-quiet", "-ppm", "{in}", "-o", "{out}"], 9),
    ("WebP lossless, 4096 x 4096", "webp", 4096,
     ["cwebp", "-quiet", "-lossless", "-z", "1", "{ppm}", "-o", "{out}"],
     ["dwebp", "-quiet", "-ppm", "{in}", "-o", "{out}"], 9),
    ("GIF, 1024 x 1024", "gif", 1024, ["convert", "{ppm}", "-colors", "256", "{out}"],
     ["gif2rgb", "-1", "-o", "{out}", "{in}"], 15),
]


def make_photo(path, size):
    """A seeded fractal plasma, blurred a little, as an 8-bit PPM: pixels
    with the gradients and edges of a photograph, which decoders of lossy
    formats work on as they do on a real one."""
    subprocess.run(["convert", "-seed", "1", "-size", f"{size}x{size}", "plasma:fractal", "-blur", "0x1",
                    "-depth", "8", str(path)], check=True)


def reader_rows(qeltool, folder, only, runs_given):
    """Per kind of READERS that this qeltool reads and whose tools are
    found: qeltool convert into a file against the library's decoder into
    a file plus cat writing the icon source into a file, in paired runs."""
    rows = []
    photos = {}
    for label, kind, size, make, decode, runs in READERS:
        if only and not label.startswith(only):
            continue
        if not all(shutil.which(tool) for tool in (make[0], decode[0], "convert")):
            continue
        if size not in photos:
            photos[size] = folder / f"photo-{size}.ppm"
            make_photo(photos[size], size)
        image, qel = folder / f"in.{kind}", folder / "reader.qel"
        subprocess.run([a.format(out=image, ppm=photos[size]) for a in make], check=True)
        if subprocess.run([qeltool, "convert", str(image), str(qel), "icon"],
                          capture_output=True).returncode != 0:
            continue  # a kind this qeltool does not read
        out, copy, decoded = str(folder / "out.qel"), str(folder / "copy.qel"), str(folder / "decoded")
        decoder = [shutil.which(decode[0])] + [a.format(out=decoded, **{"in": image}) for a in decode[1:]]
        t_convert, t_both = paired(
            lambda: timed([qeltool, "convert", str(image), out, "icon"]),
            lambda: timed(decoder)
            + timed(["/bin/cat", str(qel)], stdout=copy), runs_given or runs, [out, copy, decoded])
        rows.append((label, image.stat().st_size, qel.stat().st_size, decode[0], t_convert, t_both,
                     peak_kib([qeltool, "convert", str(image), out, "icon"])))
    return rows


def make_png(path, width, height, colour_type):
    """Seeded pseudo-random pixels, 8 bits per sample, every row filter 0;
    a palette image has a palette of 256, a colour with alpha one is opaque."""
    rng = random.Random(width * 37 + colour_type)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    channels = {2: 3, 3: 1, 6: 4}[colour_type]
    rows = bytearray()
    for _ in range(height):
        row = bytearray(rng.randbytes(width * channels))
        if colour_type == 6:
            row[3::4] = b"\xff" * width
        rows += b"\0" + row
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    if colour_type == 3:
        data += chunk(b"PLTE", rng.randbytes(3 * 256))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b"")
    path.write_bytes(data)


def make_any_png(path, width, height, colour_type, depth, rng):
    """A PNG of any colour type and depth, of pseudo-random opaque pixels."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    rows = bytearray()
    for _ in range(height):
        if depth < 8:
            row = bytearray(rng.randbytes((width * depth + 7) // 8))
        else:
            row = bytearray(rng.randbytes(width * channels * depth // 8))
            if colour_type in (4, 6):
                step = channels * depth // 8
                alpha = (channels - 1) * depth // 8
                for x in range(width):
                    row[x * step + alpha:x * step + step] = b"\xff" * (depth // 8)
        rows += b"\0" + row
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth,
                                                               colour_type, 0, 0, 0))
    if colour_type == 3:
        data += chunk(b"PLTE", rng.randbytes(3 * (1 << depth)))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b"")
    path.write_bytes(data)


# Every kind of file a set of icons may hold: BMP at each depth, PNG of each
# colour type and depth.
ICON_KINDS = ([("bmp", bits) for bits in (1, 4, 8, 24)]
              + [("png", (0, d)) for d in (1, 2, 4, 8, 16)]
              + [("png", (3, d)) for d in (1, 2, 4, 8)]
              + [("png", (t, d)) for t in (2, 4, 6) for d in (8, 16)])


def make_icon_set(folder, count):
    """`count` icons, 16 x 16 to 64 x 64, each kind in turn; their paths."""
    rng = random.Random(23)
    folder.mkdir()
    paths = []
    for i in range(count):
        kind, what = ICON_KINDS[i % len(ICON_KINDS)]
        width, height = rng.randrange(16, 65), rng.randrange(16, 65)
        path = folder / f"icon-{i:04}.{kind}"
        if kind == "bmp":
            palette = [] if what == 24 else [rng.randrange(1 << 24) for _ in range(1 << what)]
            rows = rng.randbytes(bmpfile.stride(width, what) * height)
            path.write_bytes(bmpfile.bmp(width, height, what, rows, palette=palette))
        else:
            make_any_png(path, width, height, what[0], what[1], rng)
        paths.append(path)
    return paths


def sets_row(qeltool, folder, runs):
    """One `qeltool convert -o` of 1,000 icons against a shell loop of one
    convert per file: the medians of paired runs, each into a new folder."""
    icons = make_icon_set(folder / "icons", 1000)
    one, loop = folder / "one", folder / "loop"
    script = ('for f in "$1"/*; do n=${f##*/}; "$2" convert "$f" "$3/${n%.*}.qel" || exit 1; done')

    def fresh(path):
        shutil.rmtree(path, ignore_errors=True)
        path.mkdir()

    def one_call():
        fresh(one)
        return timed([qeltool, "convert", "-o", str(one)] + [str(p) for p in icons])

    def shell_loop():
        fresh(loop)
        return timed(["/bin/sh", "-c", script, "sh", str(folder / "icons"), qeltool, str(loop)])

    t_one, t_loop = paired(one_call, shell_loop, runs)
    # Both give the same texts.
    for p in icons:
        if (one / (p.stem + ".qel")).read_bytes() != (loop / (p.stem + ".qel")).read_bytes():
            sys.exit(f"one call and the loop differ on {p.name}")
    return t_one, t_loop


def set_memory_rows(qeltool, folder):
    """The peak resident memory of one `qeltool convert -o --colours 256`
    of 16 24-bit bitmaps of 2048 x 2048 random pixels (each held whole by
    the colour step), at -j 1, 4 and 16: what a set takes grows with the
    jobs at once, each holding one image."""
    images = folder / "large"
    images.mkdir()
    paths = []
    for i in range(16):
        path = images / f"large-{i:02}.bmp"
        make_bitmap(path, 2048, 2048, 24)
        paths.append(str(path))
    rows = []
    for jobs in (1, 4, 16):
        out = folder / f"large-out-{jobs}"
        rows.append((jobs, peak_kib([qeltool, "convert", "-j", str(jobs), "--colours", "256",
                                     "-o", str(out)] + paths)))
        shutil.rmtree(out)
    return rows


def make_bitmap(path, width, height, bits):
    rng = random.Random(width * 31 + bits)
    palette = [] if bits == 24 else [rng.randrange(1 << 24) for _ in range(1 << bits)]
    rows = rng.randbytes(bmpfile.stride(width, bits) * height)
    path.write_bytes(bmpfile.bmp(width, height, bits, rows, palette=palette))


def timed(argv, stdout=None):
    """Wall time of one run; stdout: a path to truncate and write, or None."""
    start = time.perf_counter()
    fd = os.open(stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644) if stdout else None
    actions = [(os.POSIX_SPAWN_DUP2, fd, 1)] if fd is not None else []
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    if fd is not None:
        os.close(fd)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(argv)}")
    return elapsed


def faulted(argv):
    """Wall time and minor page faults of one run, which must succeed."""
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ)
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(argv)}")
    return elapsed, usage.ru_minflt


def startup_row(commands, runs):
    """Per command (a label and its argv): the median time and the median
    of minor page faults of `runs` runs, in turn with the others."""
    samples = {label: [] for label, _ in commands}
    for _ in range(runs):
        for label, argv in commands:
            samples[label].append(faulted(argv))
    return [(label, statistics.median(t for t, _ in samples[label]),
             statistics.median(f for _, f in samples[label])) for label, _ in commands]


def peak_kib(argv):
    """Largest resident size of one run, from /usr/bin/time: a child of
    this process would report the size of this process."""
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, capture_output=True, text=True,
                       check=True)
    return int(r.stderr.strip().splitlines()[-1])


def paired(first, second, runs, targets=()):
    """Medians of two commands run in turn. The target files are removed
    before each run, outside the time taken: writing over one would wait
    until the disk has taken the last run's data, a cost that falls on
    whichever command runs next, not on the one that wrote it."""
    a, b = [], []
    for _ in range(runs):
        for command, times in ((first, a), (second, b)):
            for target in targets:
                if os.path.exists(target):
                    os.unlink(target)
            times.append(command())
    return statistics.median(a), statistics.median(b)


def null_device(folder):
    """A null device made for the run in its own folder, never the system's:
    making one needs root. None where it cannot be made."""
    path = folder / "null"
    try:
        os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        return str(path)
    except (OSError, AttributeError):
        return None


def psnr_of(psnr, blur, reference, other):
    argv = [psnr] + (["--blur"] if blur else []) + [str(reference), str(other)]
    return float(subprocess.run(argv, capture_output=True, text=True, check=True).stdout)


def distinct_colours(ppm):
    width, height, pixels = quality.ppm_pixels(ppm.read_bytes())
    return len({pixels[i:i + 3] for i in range(0, len(pixels), 3)})


def timed_quietly(argv):
    start = time.perf_counter()
    r = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if r.returncode != 0:
        sys.exit(f"failed: {' '.join(argv)}\n{r.stderr.decode(errors='replace')}")
    return elapsed


def colour_table(images, qeltool, psnr, folder, jobs):
    """Per (N, dithered): medians of PSNR over all images and over those of
    more than N colours, how many of ours are at least pngquant's, and the
    total times of qeltool convert and of pngquant."""
    colours = [distinct_colours(ppm) for _, ppm, _ in images]
    rows = []
    for n in quality.COUNTS:
        for dither in (False, True):
            t_ours = t_unpack = t_pq = 0.0
            pairs = []
            for i, (_, ppm, png) in enumerate(images):
                text, back, ours = folder / f"c{i}.qel", folder / f"c{i}.png", folder / f"c{i}.ppm"
                t_ours += timed_quietly([qeltool, "convert", "--colours", str(n)] + (["--dither"] if dither else [])
                                        + [str(png), str(text), "icon"])
                t_unpack += timed_quietly([qeltool, "unpack", str(text), str(back)])
                with open(ours, "wb") as out:
                    quality.run(["pngtopam", str(back)], stdout=out)
                pq_png, pq = folder / f"q{i}.png", folder / f"q{i}.ppm"
                t_pq += timed_quietly(quality.pngquant_argv(n, dither, png, pq_png))
                with open(pq, "wb") as out:
                    quality.run(["pngtopam", "-mix", "-background=white", str(pq_png)], stdout=out)
                pairs.append((ppm, ours, pq))
            with ThreadPoolExecutor(jobs) as pool:
                scores = list(pool.map(lambda t: (psnr_of(psnr, dither, t[0], t[1]), psnr_of(psnr, dither, t[0], t[2])),
                                       pairs))
            over = [s for s, c in zip(scores, colours) if c > n]
            med = lambda rows_, k: statistics.median(s[k] for s in rows_) if rows_ else float("nan")
            rows.append((n, dither, med(scores, 0), med(scores, 1), len(over), med(over, 0), med(over, 1),
                         sum(a >= b for a, b in scores), len(scores), t_ours, t_unpack, t_pq))
    return rows


def print_colour_table(title, rows):
    print(f"\n{title}\n")
    print("| N | | PSNR qeltool | PSNR pngquant | more than N colours: images, qeltool, pngquant "
          "| qeltool at least pngquant's | time qeltool convert | time pngquant | (qeltool unpack) |")
    print("|---|---|---|---|---|---|---|---|---|")
    for n, dither, p_ours, p_pq, over, o_ours, o_pq, wins, total, t_ours, t_unpack, t_pq in rows:
        print(f"| {n} | {'dithered' if dither else 'plain'} | {quality.db(p_ours)} | {quality.db(p_pq)} "
              f"| {over}: {quality.db(o_ours)}, {quality.db(o_pq)} | {wins} of {total} | {t_ours:.2f} s "
              f"| {t_pq:.2f} s | {t_unpack:.2f} s |")


def colours_main(args):
    qeltool = str(Path(args.colours).resolve())
    psnr = str(Path(qeltool).parent / "bench" / "ppm_psnr")
    if not os.path.isfile(psnr):
        sys.exit(f"{psnr}: not built (cmake --build {Path(qeltool).parent} --target ppm_psnr)")
    for tool in ("pngquant", "pngtopam", "pnmtopng"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is needed (Debian: pngquant, netpbm)")
    with tempfile.TemporaryDirectory(prefix="mkqel-colours-") as tmp:
        folder = Path(tmp)
        icons, by_size = quality.sample_icons(folder, args.icons, args.seed)
        photos, large = quality.photographs(folder, quality.magick())
        version = subprocess.run(["pngquant", "--version"], capture_output=True, text=True).stdout.strip()
        print(f"{os.cpu_count()} cores; pngquant {version}")
        print(f"icons: {len(icons)} ({', '.join(f'{w}x{h}: {c}' for (w, h), c in sorted(by_size.items()))})")
        print("photographs: " + ", ".join(label for label, _, _ in photos))
        print_colour_table(f"Icons ({len(icons)}): median PSNR in dB, total time",
                           colour_table(icons, qeltool, psnr, folder, args.jobs))
        print_colour_table(f"Photographs ({len(photos)}): median PSNR in dB, total time",
                           colour_table(photos, qeltool, psnr, folder, args.jobs))
        print("\n| image | decoded | | qeltool convert --colours 256: peak memory | time "
              "| bound | pngquant 256: peak memory | time |")
        print("|---|---|---|---|---|---|---|---|")
        for label, ppm, png in large:
            width, height, _ = quality.ppm_pixels(ppm.read_bytes()[:64] + b"\0")
            mib = width * height * 3 / 2**20
            for dither in (False, True):
                ours = [qeltool, "convert", "--colours", "256"] + (["--dither"] if dither else []) + \
                    [str(png), str(folder / "large.qel"), "icon"]
                pq = quality.pngquant_argv(256, dither, png, folder / "large.png")
                t_ours, t_pq = timed_quietly(ours), timed_quietly(pq)
                print(f"| {label} | {mib:.0f} MiB | {'dithered' if dither else 'plain'} "
                      f"| {peak_kib(ours) / 1024:.1f} MiB | {t_ours:.2f} s | {2 * mib + 16:.0f} MiB "
                      f"| {peak_kib(pq) / 1024:.1f} MiB | {t_pq:.2f} s |")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mkqel", nargs="?", default="build/mkqel")
    p.add_argument("--runs", type=int, default=0, help="paired runs (default: per bitmap)")
    p.add_argument("--only", help="time only the bitmaps whose label starts with this text")
    p.add_argument("--qeltool")
    p.add_argument("--module", help="web/dist/qeltool.mjs: time it under Node.js against --qeltool")
    p.add_argument("--colours", metavar="QELTOOL", help="measure the colour reduction of this qeltool")
    p.add_argument("--icons", type=int, default=300)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--jobs", type=int, default=8)
    args = p.parse_args()
    if args.colours:
        colours_main(args)
        return
    if args.module and not args.qeltool:
        sys.exit("--module is timed against the native qeltool: give --qeltool too")
    mkqel = str(Path(args.mkqel).resolve())
    cat = "/bin/cat"
    if not os.path.isfile(mkqel):
        sys.exit(f"{mkqel}: no such program; build it first (cmake -B build && cmake --build build)")
    mib = 1024 * 1024
    rows, unpack_row, convert_row, png_rows, set_row, module_rows = [], None, None, [], None, []
    set_memory = []
    reader_table = []
    start_rows = []
    with tempfile.TemporaryDirectory(prefix="mkqel-bench-", dir=os.getcwd()) as tmp:
        folder = Path(tmp)
        null = null_device(folder)
        qel = folder / "icon.qel"
        if not args.only or "startup".startswith(args.only) or args.only.startswith("startup"):
            icon, out = folder / "start.bmp", str(folder / "start.qel")
            make_bitmap(icon, 16, 16, 8)
            commands = [("mkqel", [mkqel, str(icon), out, "icon"])]
            if args.qeltool:
                commands.append(("qeltool convert",
                                 [str(Path(args.qeltool).resolve()), "convert", str(icon), out, "icon"]))
            start_rows = startup_row(commands, args.runs or 301)
        for label, width, height, bits, runs in BITMAPS:
            if args.only and not label.startswith(args.only):
                continue
            runs = args.runs or runs
            bmp = folder / "in.bmp"
            make_bitmap(bmp, width, height, bits)
            timed([mkqel, str(bmp), str(qel), "icon"])  # the text cat copies
            result = [label, qel.stat().st_size]
            for target in (str(folder / "out.qel"), null):
                if target is None:
                    result += [float("nan"), float("nan")]
                    continue
                result += paired(lambda: timed([mkqel, str(bmp), target, "icon"]),
                                 lambda: timed([cat, str(qel)], stdout=target), runs,
                                 [target] if target != null else [])
            result.append(peak_kib([mkqel, str(bmp), str(folder / "out.qel"), "icon"]))
            rows.append(result)
            if bits == 8 and width == 4096 and args.qeltool:
                out = str(folder / "out.qel")
                t_convert, t_mkqel = paired(
                    lambda: timed([args.qeltool, "convert", str(bmp), out, "icon"]),
                    lambda: timed([mkqel, str(bmp), out, "icon"]), runs, [out])
                convert_row = (label, t_convert, t_mkqel)
                back, copy = str(folder / "back.bmp"), str(folder / "copy.qel")
                unpack = [args.qeltool, "unpack", str(qel), back]
                t_unpack, t_cat = paired(lambda: timed(unpack),
                                         lambda: timed([cat, str(qel)], stdout=copy), runs,
                                         [back, copy])
                unpack_row = (label, qel.stat().st_size, t_unpack, t_cat, peak_kib(unpack))
        if args.qeltool and (not args.only or "sets".startswith(args.only) or args.only.startswith("sets")):
            set_row = sets_row(str(Path(args.qeltool).resolve()), folder, args.runs or 9)
        if args.qeltool and (not args.only or args.only.startswith("setmemory")):
            set_memory = set_memory_rows(str(Path(args.qeltool).resolve()), folder)
        pngtopam = shutil.which("pngtopam")
        if args.qeltool and pngtopam:
            decoded = null or str(folder / "decoded.pam")
            for label, width, height, colour_type, runs in PNGS:
                if args.only and not label.startswith(args.only):
                    continue
                runs = args.runs or runs
                png = folder / "in.png"
                make_png(png, width, height, colour_type)
                out, copy = str(folder / "out.qel"), str(folder / "copy.qel")
                timed([args.qeltool, "convert", str(png), str(qel), "icon"])  # the text cat copies
                t_convert, t_both = paired(
                    lambda: timed([args.qeltool, "convert", str(png), out, "icon"]),
                    lambda: timed([pngtopam, str(png)], stdout=decoded)
                    + timed([cat, str(qel)], stdout=copy), runs,
                    [out, copy] + ([decoded] if decoded != null else []))
                png_rows.append((label, png.stat().st_size, qel.stat().st_size, t_convert, t_both,
                                 peak_kib([args.qeltool, "convert", str(png), out, "icon"])))
        if args.qeltool:
            reader_table = reader_rows(str(Path(args.qeltool).resolve()), folder, args.only, args.runs)
        if args.module:
            node = shutil.which("node") or sys.exit("--module needs Node.js (node)")
            module = str(Path(args.module).resolve())
            for label, width, height, colour_type, runs in MODULE_PNGS:
                if args.only and not label.startswith(args.only):
                    continue
                runs = args.runs or runs
                png = folder / "module.png"
                make_png(png, width, height, colour_type)
                out, mine = str(folder / "out.qel"), str(folder / "module.qel")
                native = statistics.median(
                    [timed([args.qeltool, "convert", str(png), out, "icon"]) for _ in range(runs)])
                warm = module_times(node, module, str(png), mine, runs)
                if Path(mine).read_bytes() != Path(out).read_bytes():
                    sys.exit(f"{label}: the module's icon source is not the native qeltool's")
                cold, loads = [], []
                for _ in range(max(3, runs // 3)):
                    start = time.perf_counter()
                    loads.append(module_times(node, module, str(png), mine, 0)["load"])
                    cold.append(time.perf_counter() - start)
                module_rows.append((label, png.stat().st_size, native, statistics.median(warm["times"]),
                                    statistics.median(cold), statistics.median(loads)))
    if start_rows:
        print("| start-up, 16 x 16 at 8 bits into a file | time | minor page faults |")
        print("|---|---|---|")
        for label, elapsed, faults in start_rows:
            print(f"| {label} | {elapsed * 1000:.2f} ms | {faults:.0f} |")
        print()
    if rows or not start_rows:
        print(f"{os.cpu_count()} cores; medians of paired runs (mkqel, then cat)\n")
        print("| bitmap | output | into a file: mkqel | cat | mkqel / cat "
              "| into a null device: mkqel | cat | mkqel / cat | peak memory |")
        print("|---|---|---|---|---|---|---|---|---|")
    for label, size, f_m, f_c, n_m, n_c, peak in rows:
        print(f"| {label} | {size / mib:.1f} MiB | {f_m * 1000:.2f} ms | {f_c * 1000:.2f} ms "
              f"| {f_m / f_c:.2f} | {n_m * 1000:.2f} ms | {n_c * 1000:.2f} ms | {n_m / n_c:.2f} "
              f"| {peak / 1024:.1f} MiB |")
    if unpack_row:
        label, t_q, t_m = convert_row
        print(f"\nqeltool convert of {label} into a file: {t_q * 1000:.2f} ms; mkqel: "
              f"{t_m * 1000:.2f} ms; qeltool / mkqel {t_q / t_m:.2f}")
        label, size, t_u, t_c, peak = unpack_row
        print(f"qeltool unpack of the icon source of {label} ({size / mib:.1f} MiB) into a "
              f"file: {t_u * 1000:.2f} ms; cat of that file into a file: {t_c * 1000:.2f} ms; "
              f"unpack / cat {t_u / t_c:.2f}; peak memory {peak / 1024:.1f} MiB")
    if set_memory:
        print("\n| a set of 16 images of 2048 x 2048, --colours 256 | peak memory |")
        print("|---|---|")
        for jobs, peak in set_memory:
            print(f"| -j {jobs} | {peak / 1024:.1f} MiB |")
    if set_row:
        t_one, t_loop = set_row
        print(f"\n1,000 icons, 16 x 16 to 64 x 64, BMP and PNG of every depth, on {os.cpu_count()} cores: "
              f"one qeltool convert -o: {t_one * 1000:.1f} ms; a shell loop of one qeltool convert per "
              f"file: {t_loop * 1000:.1f} ms; one call / loop {t_one / t_loop:.3f}")
    if png_rows:
        print("\n| PNG | file | icon source | qeltool convert | pngtopam + cat | ratio | peak memory |")
        print("|---|---|---|---|---|---|---|")
        for label, size, text, t_q, t_b, peak in png_rows:
            print(f"| {label} | {size / mib:.1f} MiB | {text / mib:.1f} MiB | {t_q * 1000:.2f} ms "
                  f"| {t_b * 1000:.2f} ms | {t_q / t_b:.2f} | {peak / 1024:.1f} MiB |")
    if reader_table:
        print("\n| image | file | icon source | qeltool convert | decoder + cat | ratio | peak memory |")
        print("|---|---|---|---|---|---|---|")
        for label, size, text, decoder, t_q, t_b, peak in reader_table:
            print(f"| {label} | {size / mib:.1f} MiB | {text / mib:.1f} MiB | {t_q * 1000:.2f} ms "
                  f"| {decoder} + cat: {t_b * 1000:.2f} ms | {t_q / t_b:.2f} | {peak / 1024:.1f} MiB |")
    if module_rows:
        print("\n| PNG through the module | file | native qeltool | module, loaded | ratio "
              "| Node.js from its start | ratio | of which loading |")
        print("|---|---|---|---|---|---|---|---|")
        for label, size, native, warm, cold, load in module_rows:
            print(f"| {label} | {size / mib:.1f} MiB | {native * 1000:.2f} ms | {warm * 1000:.2f} ms "
                  f"| {warm / native:.2f} | {cold * 1000:.2f} ms | {cold / native:.2f} | {load * 1000:.2f} ms |")


if __name__ == "__main__":
    main()
