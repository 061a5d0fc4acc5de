#!/usr/bin/env python3
"""Differential run: two mkqel binaries over the same inputs, compared on
exit status, standard error and the output file, byte for byte.

    python3 tests/differential.py OLD NEW [FOLDER ...] [--jobs N] [--random K]
        [--runner "COMMAND"] [--crlf] [--retry K]

Inputs are every file under tests/data/bmpsuite and fuzz/corpus (and any
FOLDER given), each whole, cut at every length up to 200 bytes, cut in its
last 40 bytes and at K random points (default 60), plus generated bitmaps
of every depth with odd widths, top-down rows and gaps. Each whole file is
also fed through a pipe. Prints the number of inputs and of differences;
exits 1 when there is any difference.

NEW may be a build for another system, run through --runner (for example
"env WINEDEBUG=-all wine" or "qemu-arm -L /usr/arm-linux-gnueabihf").
With --crlf, NEW writes text with CRLF line ends, as on Windows: its file
and its messages must be OLD's with each LF made CRLF. A runner reads no
pipe as a file, so then whole files are not fed through one.

With --retry K, an input on which NEW differs is run again through the
runner up to K times, and counts as a difference only when no run agrees.
wine now and then fails to start a program (it cannot map its shared
memory, status 1, no message) or hangs; the inputs this saved are counted
and printed, with what the failed run gave."""
import argparse
import os
import random
import subprocess
import sys
import tempfile
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))
import bmpfile  # noqa: E402


def generated():
    """Bitmaps of each depth at odd widths, both row orders, a gap, and
    wider ones of random pixels, whose rows hold many whole lines."""
    out = {}
    rng = random.Random(9)
    for bits in (1, 4, 8, 24):
        for width in (1, 3, 7, 13, 31, 33, 65):
            for height in (1, 2, -3):
                out[f"gen-{bits}-{width}x{height}"] = bmpfile.sample(width, height, bits)
        out[f"gen-{bits}-gap"] = bmpfile.sample(9, 4, bits, gap=b"\x11" * 13)
        palette = [] if bits == 24 else [rng.randrange(1 << 24) for _ in range(1 << bits)]
        for width in (97, 160, 257, 1001, 1500):
            for height in (3, -5):
                rows = rng.randbytes(bmpfile.stride(width, bits) * abs(height))
                out[f"gen-{bits}-random-{width}x{height}"] = bmpfile.bmp(
                    width, height, bits, rows, palette=palette)
    return out


def cuts(data, rng, count):
    lengths = set(range(0, min(len(data), 201)))
    lengths.update(range(max(0, len(data) - 40), len(data)))
    lengths.update(rng.randrange(0, len(data) + 1) for _ in range(count))
    return sorted(lengths)


def run(command, path, folder, pipe):
    out = os.path.join(folder, "out.qel")
    if os.path.exists(out):
        os.unlink(out)
    try:
        if pipe:
            with open(path, "rb") as f:
                r = subprocess.run(command + ["/dev/stdin", out, "icon"], stdin=f,
                                   capture_output=True, timeout=60, close_fds=False)
        else:
            r = subprocess.run(command + [path, out, "icon"], capture_output=True, timeout=60,
                               close_fds=False)
        status = r.returncode
        err = r.stderr.replace(path.encode(), b"IN")
    except subprocess.TimeoutExpired:
        status, err = "timeout", b""
    text = Path(out).read_bytes() if os.path.exists(out) else None
    return status, err, text


def crlf(result):
    status, err, text = result
    return status, err.replace(b"\n", b"\r\n"), None if text is None else text.replace(b"\n", b"\r\n")


def summary(expected, got):
    return " / ".join(f"{which}: status {r[0]}, {r[1][:80]!r}, "
                      f"{'no output' if r[2] is None else str(len(r[2])) + ' bytes'}"
                      for which, r in (("old", expected), ("new", got)))


def compare(job):
    """None when NEW agrees with OLD, else (how the first run differed,
    whether a rerun agreed)."""
    old, new, data, pipe, lineEnds, retries = job
    scratch = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(prefix="mkqel-diff-", dir=scratch) as folder:
        path = os.path.join(folder, "in.bmp")
        Path(path).write_bytes(data)
        expected = run(old, path, folder, pipe)
        if lineEnds:
            expected = crlf(expected)
        got = run(new, path, folder, pipe)
        if got == expected:
            return None
        how = summary(expected, got)
        for _ in range(retries):
            if run(new, path, folder, pipe) == expected:
                return how, True
        return how, False


def main():
    p = argparse.ArgumentParser()
    p.add_argument("old")
    p.add_argument("new")
    p.add_argument("folders", nargs="*")
    p.add_argument("--jobs", type=int, default=os.cpu_count())
    p.add_argument("--random", type=int, default=60)
    p.add_argument("--runner", default="")
    p.add_argument("--crlf", action="store_true")
    p.add_argument("--retry", type=int, default=0)
    args = p.parse_args()
    old = [args.old]
    new = args.runner.split() + [args.new]
    rng = random.Random(4)
    files = {}
    for folder in [ROOT / "tests/data/bmpsuite", ROOT / "fuzz/corpus"] + [Path(f) for f in args.folders]:
        for f in sorted(Path(folder).rglob("*")):
            if f.is_file():
                files[str(f)] = f.read_bytes()
    files.update(generated())
    jobs = []
    for name, data in files.items():
        if not args.runner:
            jobs.append((old, new, data, True, args.crlf, args.retry))
        for n in cuts(data, rng, args.random):
            jobs.append((old, new, data[:n], False, args.crlf, args.retry))
    with ProcessPoolExecutor(args.jobs) as pool:
        found = list(pool.map(compare, jobs, chunksize=64))
    differences = [(j, f[0]) for j, f in zip(jobs, found) if f is not None and not f[1]]
    rerun = [(j, f[0]) for j, f in zip(jobs, found) if f is not None and f[1]]
    print(f"{len(files)} files, {len(jobs)} inputs, {len(differences)} differences")
    if args.retry:
        print(f"{len(rerun)} inputs agreed only when run again")
    for label, listed in (("differs", differences), ("agreed when run again", rerun)):
        for (_, _, data, pipe, _, _), how in listed[:10]:
            print(f"  {label}: {len(data)} bytes{' through a pipe' if pipe else ''}: "
                  f"{data[:64].hex()}")
            print(f"    {how}")
    sys.exit(1 if differences else 0)


if __name__ == "__main__":
    main()
