#!/usr/bin/env python3
"""Differential run: two builds over the same inputs, compared byte for
byte. Prints the number of inputs and of differences, and how the first
differ; exits 1 when there is any difference.

    python3 tests/differential.py OLD NEW [FOLDER ...] [--jobs N]
        [--quick | --prefix N --tail N --random K] [--runner "COMMAND"] [--crlf] [--retry K]
    python3 tests/differential.py --tool qeltool OLD NEW [FOLDER ...] [--jobs N]
        [--quick | --prefix N --tail N --random K] [--timeout S] [--show K]
        [--runner "COMMAND"] [--retry K]
    python3 tests/differential.py --tool sets OLD NEW [--jobs N] [--timeout S] [--show K]

mkqel (the default): two mkqel binaries, compared on exit status, standard
error and the output file. Inputs are every file under tests/data/bmpsuite
and fuzz/corpus (and any FOLDER given), each whole, cut at every length up
to 200 bytes (--prefix), in its last 40 bytes (--tail) and at 60 random
points (--random), plus generated bitmaps of every depth with odd widths,
top-down rows and gaps. Each whole file is also given as /dev/stdin.

qeltool: two qeltool binaries, compared on exit status, standard output,
standard error (with the input's path made IN and the run's folder RUN),
the output file's bytes or its absence, and the number of other files a
run leaves in its folder. The images are every file under
tests/data/bmpsuite, tests/data/pngsuite, ../shared/testdata (its bmpsuite
and pngsuite, where they hold other files), fuzz/corpus, fuzz/corpus-png,
fuzz/corpus-qoi, fuzz/corpus-gif and the generated bitmaps; the icon
source texts are fuzz/corpus-qel and the texts OLD's convert writes for
the images (on white where they are
not opaque); FOLDER files go with either by their first bytes. Each is
taken whole, by path and through a pipe, with an empty file, one byte and
300 bytes of prose, through every command (convert to a file, with
--background FFFFFF and to standard output; explain, and with --background
336699; unpack to .bmp, .png and standard output; show at COLUMNS 80 and 7
in plain shades, 24-bit colour and 256 colours), and cut at every length
up to 96 bytes, in its last 16 and at 40 random points through the
commands of its kind: convert, explain and show for an image, unpack and
show for a text. An input met twice is run once. A run that takes longer
than --timeout seconds (60) is a result of its own, "timeout". --quick
cuts at the first 8 lengths, the last 2 and 2 random points. A table
gives, for each command, its runs, how many OLD ended with status 0 (a
command that never does is called wrongly) and the differences; then the
first difference of each command is shown, with the streams that differ.
With --jobs 12 the whole run takes about 12 minutes on the 15-core
machine while others use it too, --quick about one.

sets: two qeltool binaries over icon sets (convert -o DIR), compared on
exit status, standard output, standard error (the run's folder made RUN)
and every file the run leaves, by name, bytes and mode: sets whose files
clash in their OUT (in any case) or in their made names, a manifest that
clashes with an icon or has no name it takes, an input that fails among
others, standard input among the files, -j counts at and past their
limits, --prefix, --const, --colours and --background; then the files of
each test suite folder as one set, with a manifest.

NEW may be a build for another system, run through --runner (for example
"env WINEDEBUG=-all wine" or "qemu-arm -L /usr/arm-linux-gnueabihf").
With --crlf (mkqel only), NEW writes text with CRLF line ends, as on
Windows: its file and its messages must be OLD's with each LF made CRLF. A
runner reads no pipe as /dev/stdin, so then mkqel's whole files are not
given so; qeltool reads - itself.

With --retry K, an input (mkqel) or a run (qeltool) on which NEW differs
is run again through the runner up to K times, and counts as a difference
only when no run agrees. wine now and then fails to start a program (it
cannot map its shared memory, status 1, no message) or hangs; the inputs
this saved are counted and printed, with what the failed run gave."""
import argparse
import difflib
import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))
sys.dont_write_bytecode = True  # a run writes nothing into the tree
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


def cuts(data, rng, count, prefix=200, tail=40):
    """Every length up to `prefix`, each of the last `tail` and `count`
    random ones."""
    lengths = set(range(0, min(len(data), prefix + 1)))
    lengths.update(range(max(0, len(data) - tail), len(data)))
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


def mkqel_main(args):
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
        for n in cuts(data, rng, args.random, args.prefix, args.tail):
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


# qeltool mode. A command is its arguments, with IN for the input (its
# path, or - when it arrives through a pipe) and OUT for a fresh output
# file of the given name, and the variables it runs with.
IN, OUT = "{IN}", "{OUT}"


def command(argv, env=None, out=None):
    words = [f"{k}={v}" for k, v in (env or {}).items()] + ["qeltool"] + argv
    return " ".join(words), argv, env or {}, out


# Standard output is never a terminal here, so these three choose the
# drawing: plain shades, 24-bit colour and the 256-colour cube.
SHOW = [command(["show"] + flags + [IN], dict(env, COLUMNS=width))
        for width in ("80", "7")
        for env, flags in (({"NO_COLOR": "1"}, []),
                           ({"COLORTERM": "truecolor"}, ["--colour"]),
                           ({}, ["--colour"]))]
IMAGE_COMMANDS = [
    command(["convert", IN, OUT, "icon"], out="out.qel"),
    command(["convert", "--background", "FFFFFF", IN, OUT, "icon"], out="out.qel"),
    command(["convert", IN, "-", "icon"]),
    command(["explain", IN]),
    command(["explain", "--background", "336699", IN]),
] + SHOW
TEXT_COMMANDS = [
    command(["unpack", IN, OUT], out="out.bmp"),
    command(["unpack", IN, OUT], out="out.png"),
    command(["unpack", IN, "-"]),
] + SHOW
# A whole file, of either kind or none, goes through every command; a cut
# one through the commands of its kind.
COMMANDS = {"image": IMAGE_COMMANDS, "text": TEXT_COMMANDS,
            "all": IMAGE_COMMANDS + TEXT_COMMANDS[:3]}
# What a run reports, in the order compared.
STREAMS = ("status", "standard output", "standard error", "output file", "files left over")
# Variables that would change what a run does or draws, set per command.
CHOSEN = ("COLUMNS", "LINES", "NO_COLOR", "COLORTERM", "TERM", "TMPDIR")
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def run_qeltool(binary, cmd, folder, data, pipe, timeout):
    """One run in a folder of its own (also its TMPDIR), removed after:
    (status, standard output, standard error, the output file or None,
    the number of other files it left), with the input's path made IN and
    the run's folder RUN. A timeout is a result of its own."""
    _, argv, env, out_name = cmd
    path = os.path.join(folder, "in")
    place = os.path.join(folder, "run")
    os.mkdir(place)
    out = os.path.join(place, out_name) if out_name else None
    args = binary + [("-" if pipe else path) if a == IN else out if a == OUT else a for a in argv]
    environment = {k: v for k, v in os.environ.items() if k not in CHOSEN}
    environment.update(env, LC_ALL="C", TMPDIR=place)
    feed = {"input": data} if pipe else {"stdin": subprocess.DEVNULL}
    try:
        r = subprocess.run(args, capture_output=True, timeout=timeout, cwd=place,
                           env=environment, **feed)

        def clean(b):
            return b.replace(place.encode(), b"RUN").replace(path.encode(), b"IN")

        made = Path(out).read_bytes() if out and os.path.exists(out) else None
        others = len([n for n in os.listdir(place) if n != out_name])
        result = r.returncode, clean(r.stdout), clean(r.stderr), made, others
    except subprocess.TimeoutExpired:
        result = "timeout", b"", b"", None, 0
    shutil.rmtree(place)
    return result


def short_diff(a, b, width=150):
    """A few lines that show where two streams part."""
    if b"\0" in a or b"\0" in b:
        at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
        return [f"first difference at byte {at}: old {a[at:at + 16].hex() or 'ends'}, "
                f"new {b[at:at + 16].hex() or 'ends'}"]
    old = a.decode("utf-8", "backslashreplace").splitlines(keepends=True)
    new = b.decode("utf-8", "backslashreplace").splitlines(keepends=True)
    lines = list(difflib.unified_diff(old, new, n=1))[2:]
    shown = []
    for line in lines[:12]:
        if line.startswith("@@"):
            shown.append(line.rstrip("\n"))
            continue
        text = repr(line[1:])
        if len(text) > width:
            # Long lines (drawings in colour) are shown from just before
            # the first place where the old and new lines differ.
            removed = next((l for l in lines if l[0] == "-"), "")
            added = next((l for l in lines if l[0] == "+"), "")
            at = next((i for i, (x, y) in enumerate(zip(removed, added)) if x != y), 0)
            text = "..." + repr(line[1:][max(0, at - 30):])[1:width]
        shown.append(line[0] + text)
    return shown + (["..."] if len(lines) > 12 else [])


def describe(expected, got):
    lines = []
    for name, a, b in zip(STREAMS, expected, got):
        if a == b:
            continue
        if isinstance(a, bytes) and isinstance(b, bytes):
            lines.append(f"{name}: old {len(a)} bytes, new {len(b)} bytes")
            lines.extend("  " + line for line in short_diff(a, b))
        else:
            def shown(v):
                return "none" if v is None else f"{len(v)} bytes" if isinstance(v, bytes) else v
            lines.append(f"{name}: old {shown(a)}, new {shown(b)}")
    return lines


def compare_qeltool(job):
    """Runs each command of the input's kind on OLD and on NEW. Gives, for
    each command as run: the number of runs, of those OLD ended with
    status 0, of timeouts on both sides, and the differences: how it
    differed (for the first) and whether NEW agreed when run again."""
    old, new, data, kind, pipe, timeout, retries = job
    scratch = "/dev/shm" if os.path.isdir("/dev/shm") else None
    tally = {}
    with tempfile.TemporaryDirectory(prefix="qeltool-diff-", dir=scratch) as folder:
        Path(folder, "in").write_bytes(data)
        for cmd in COMMANDS[kind]:
            expected = run_qeltool(old, cmd, folder, data, pipe, timeout)
            got = run_qeltool(new, cmd, folder, data, pipe, timeout)
            label = cmd[0].replace(IN, "-" if pipe else "IN").replace(OUT, cmd[3] or "")
            runs, ok, timeouts, differences = tally.get(label, (0, 0, 0, []))
            ok += expected[0] == 0
            if got == expected:
                timeouts += expected[0] == "timeout"
            else:
                again = any(run_qeltool(new, cmd, folder, data, pipe, timeout) == expected
                            for _ in range(retries))
                differences = differences + [(describe(expected, got), again)]
            tally[label] = runs + 1, ok, timeouts, differences
    return tally


def old_text(job):
    """The text OLD converts a whole image to (on white where it is not
    opaque and asks for one), or None."""
    old, data, timeout = job
    scratch = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(prefix="qeltool-diff-", dir=scratch) as folder:
        Path(folder, "in").write_bytes(data)
        for cmd in IMAGE_COMMANDS[:2]:
            status, _, _, text, _ = run_qeltool(old, cmd, folder, data, False, timeout)
            if status == 0 and text is not None:
                return text
    return None


def read_folder(folder, into, seen):
    """Every file under folder, by its path from the tree's root, once for
    each content."""
    folder = Path(folder)
    if not folder.is_dir():
        return
    for f in sorted(folder.rglob("*")):
        if f.is_file():
            data = f.read_bytes()
            if data not in seen:
                seen.add(data)
                into[os.path.relpath(f, ROOT)] = data


def bytes_(n):
    return "1 byte" if n == 1 else f"{n} bytes"


def qeltool_main(args):
    started = time.monotonic()
    # Each run starts in a folder of its own, so a binary named by a
    # relative path is found from here.
    old = [os.path.abspath(args.old) if os.sep in args.old else args.old]
    new = args.runner.split() + [os.path.abspath(args.new) if os.sep in args.new else args.new]
    seen = set()
    images, texts = {}, {}
    for folder in ("tests/data/bmpsuite", "tests/data/pngsuite", "../shared/testdata/bmpsuite",
                   "../shared/testdata/pngsuite", "fuzz/corpus", "fuzz/corpus-png", "fuzz/corpus-qoi",
                   "fuzz/corpus-gif"):
        read_folder(ROOT / folder, images, seen)
    read_folder(ROOT / "fuzz/corpus-qel", texts, seen)
    for folder in args.folders:
        given = {}
        read_folder(folder, given, seen)
        for name, data in given.items():
            (images if data[:2] == b"BM" or data[:8] == PNG_SIGNATURE or data[:6] in (b"GIF87a", b"GIF89a")
             else texts)[name] = data
    for name, data in generated().items():
        if data not in seen:
            seen.add(data)
            images["generated " + name] = data
    prose = b"This file holds a few lines of plain text and no icon at all.\n"
    edges = {"an empty file": b"", "one byte": b"#", "300 bytes of text": (prose * 5)[:300]}
    with ProcessPoolExecutor(args.jobs) as pool:
        written = list(pool.map(old_text, [(old, d, args.timeout) for d in images.values()],
                                chunksize=4))
        made = 0
        for name, text in zip(images, written):
            if text is not None and text not in seen:
                seen.add(text)
                texts["OLD's text for " + name] = text
                made += 1
        rng = random.Random(4)
        jobs, done = [], set()

        def add(label, data, kind, pipe):
            digest = hashlib.sha1(data).digest()
            if (digest, "all", pipe) in done or (digest, kind, pipe) in done:
                return
            done.add((digest, kind, pipe))
            jobs.append((label, (old, new, data, kind, pipe, args.timeout, args.retry)))

        for name, data in list(edges.items()) + list(images.items()) + list(texts.items()):
            add(f"{name} ({bytes_(len(data))})", data, "all", False)
            add(f"{name} ({bytes_(len(data))}) through a pipe", data, "all", True)
        for group, kind in ((images, "image"), (texts, "text")):
            for name, data in group.items():
                for n in cuts(data, rng, args.random, args.prefix, args.tail):
                    if n < len(data):
                        add(f"{name}, its first {n} of {len(data)} bytes", data[:n], kind, False)
        found = list(pool.map(compare_qeltool, [j for _, j in jobs], chunksize=8))
    commands = {}
    for (name, _), tally in zip(jobs, found):
        for label, (runs, ok, timeouts, differences) in tally.items():
            total = commands.setdefault(label, [0, 0, 0, [], []])
            total[0] += runs
            total[1] += ok
            total[2] += timeouts
            for how, again in differences:
                total[4 if again else 3].append((name, how))
    runs = sum(c[0] for c in commands.values())
    differences = sum(len(c[3]) for c in commands.values())
    print(f"{len(images)} images, {len(texts)} icon source texts ({made} written by OLD), "
          f"{len(edges)} edge files; {len(jobs)} inputs, {runs} runs on each side, "
          f"{sum(c[2] for c in commands.values())} timed out on both; "
          f"{differences} differences ({time.monotonic() - started:.0f} s)")
    if args.retry:
        print(f"{sum(len(c[4]) for c in commands.values())} runs agreed only when run again")
    # A command that never succeeds is most likely called wrongly here.
    print("   runs  status 0 on OLD  differences  command")
    for label, (runs, ok, _, differing, _) in commands.items():
        print(f"{runs:7} {ok:16} {len(differing):12}  {label}")
    for which, what in ((3, "differs"), (4, "agreed when run again")):
        # The first input on which each command differs, for as many
        # commands as asked.
        examples = [(label, c[which][0]) for label, c in commands.items() if c[which]]
        for label, (name, how) in examples[:args.show]:
            print(f"{what}: {label}")
            print(f"    input: {name}")
            for line in how:
                print(f"    {line}")
    sys.exit(1 if differences else 0)


# sets mode: a set is its arguments (the folder "out", the inputs named as
# they are copied into the run's folder) and the files to copy in.
def set_cases():
    png = (ROOT / "examples").glob("*.png")
    badge = next(iter(sorted(png)), None)
    arrow = (ROOT / "examples/arrow.bmp").read_bytes()
    badge = badge.read_bytes() if badge else arrow
    pngsuite = ROOT / "../shared/testdata/pngsuite"
    alpha = next(iter(sorted(pngsuite.glob("tbbn*.png"))), None) if pngsuite.is_dir() else None
    alpha = alpha.read_bytes() if alpha else badge
    files = {"arrow.bmp": arrow, "badge.png": badge, "alpha.png": alpha, "Arrow.bmp": arrow,
             "folder-music.png": badge, "folder_music.png": badge, "notes.txt": b"no image here\n",
             "main.bmp": arrow, "48x48-logo.bmp": arrow, "sub/arrow.bmp": arrow, "icons.bmp": arrow,
             "a b.bmp": arrow, "empty.png": b""}
    cases = [
        ["-o", "out", "arrow.bmp", "badge.png"],
        ["-o", "out/", "arrow.bmp"],
        ["-o", "out", "--manifest", "icons", "arrow.bmp", "badge.png", "main.bmp", "48x48-logo.bmp"],
        ["-o", "out", "--manifest", "icons", "--const", "arrow.bmp", "badge.png"],
        ["-o", "out", "--manifest", "icons", "--prefix", "ui_", "arrow.bmp", "a b.bmp"],
        ["-o", "out", "arrow.bmp", "Arrow.bmp"],
        ["-o", "out", "arrow.bmp", "sub/arrow.bmp"],
        ["-o", "out", "folder-music.png", "folder_music.png"],
        ["-o", "out", "--manifest", "icons", "folder-music.png", "folder_music.png", "arrow.bmp", "Arrow.bmp"],
        ["-o", "out", "--manifest", "icons", "icons.bmp", "arrow.bmp"],
        ["-o", "out", "--manifest", "int", "arrow.bmp"],
        ["-o", "out", "--manifest", "", "arrow.bmp"],
        ["-o", "out", "--manifest", "icons", "arrow.bmp", "alpha.png"],
        ["-o", "out", "--manifest", "icons", "--background", "FFFFFF", "arrow.bmp", "alpha.png"],
        ["-o", "out", "--manifest", "icons", "arrow.bmp", "notes.txt", "empty.png", "missing.png"],
        ["-o", "out", "arrow.bmp", "-"],
        ["-o", "out"],
        ["-o", "", "arrow.bmp"],
        ["-o", "-", "arrow.bmp"],
        ["-oout", "arrow.bmp"],
        ["--output-dir=out", "arrow.bmp"],
        ["-o", "out", "-j", "1", "arrow.bmp", "badge.png"],
        ["-o", "out", "-j", "128", "arrow.bmp", "badge.png"],
        ["-o", "out", "-j", "129", "arrow.bmp"],
        ["-o", "out", "-j", "0", "arrow.bmp"],
        ["-o", "out", "-j", "x", "arrow.bmp"],
        ["-j", "2", "arrow.bmp"],
        ["--manifest", "icons", "arrow.bmp"],
        ["-o", "out", "--colours", "2", "--dither", "--manifest", "icons", "arrow.bmp", "badge.png"],
        ["-o", "out", "--colours", "257", "arrow.bmp"],
        ["-o", "out", "--palette", "arrow.bmp", "badge.png"],
        ["-o", "out", "--palette", "notes.txt", "badge.png"],
        ["-o", "arrow.bmp", "badge.png"],
        ["-o", "out", "--prefix", "9x", "arrow.bmp"],
        ["-o", "out", "--prefix", "x-", "arrow.bmp"],
    ]
    sets = [(" ".join(c), c, files) for c in cases]
    for folder in ("tests/data/bmpsuite/g", "tests/data/bmpsuite/q", "tests/data/pngsuite",
                   "../shared/testdata/pngsuite", "../shared/testdata/bmpsuite/g"):
        given = {f.name: f.read_bytes() for f in sorted((ROOT / folder).glob("*")) if f.is_file()}
        if given:
            names = sorted(given)
            for extra in ([], ["--background", "FFFFFF"], ["--colours", "16"]):
                argv = ["-o", "out", "--manifest", "icons"] + extra + names
                sets.append((f"{folder} as one set {' '.join(extra)}".strip(), argv, given))
    return sets


def run_set(binary, argv, files, folder, timeout):
    """One set in a folder of its own: (status, standard output, standard
    error, every file left, by path, with its bytes and mode)."""
    place = os.path.join(folder, "run")
    os.mkdir(place)
    for name, data in files.items():
        Path(place, name).parent.mkdir(parents=True, exist_ok=True)
        Path(place, name).write_bytes(data)
    before = set(files)
    environment = {k: v for k, v in os.environ.items() if k not in CHOSEN}
    environment.update(LC_ALL="C", TMPDIR=place)
    try:
        r = subprocess.run(binary + ["convert"] + argv, capture_output=True, timeout=timeout, cwd=place,
                           env=environment, stdin=subprocess.DEVNULL)
        left = {}
        for f in sorted(Path(place).rglob("*")):
            rel = os.path.relpath(f, place)
            if f.is_file() and rel not in before:
                # The write bits of group and others are left out: a set's
                # threads can still leave them set where the umask clears
                # them, on either side, from one run to the next.
                left[rel] = (f.read_bytes(), oct(f.stat().st_mode & 0o7755))
            elif f.is_dir():
                left[rel + "/"] = (b"", oct(f.stat().st_mode & 0o7777))
        result = (r.returncode, r.stdout.replace(place.encode(), b"RUN"),
                  r.stderr.replace(place.encode(), b"RUN"), left)
    except subprocess.TimeoutExpired:
        result = ("timeout", b"", b"", {})
    shutil.rmtree(place)
    return result


def compare_set(job):
    old, new, argv, files, timeout = job
    scratch = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(prefix="qeltool-sets-", dir=scratch) as folder:
        expected = run_set(old, argv, files, folder, timeout)
        got = run_set(new, argv, files, folder, timeout)
    if expected == got:
        return expected[0], None
    lines = []
    for name, a, b in zip(("status", "standard output", "standard error"), expected, got):
        if a != b:
            lines.append(f"{name}: old {a!r:.200}, new {b!r:.200}")
    for path in sorted(set(expected[3]) | set(got[3])):
        a, b = expected[3].get(path), got[3].get(path)
        if a != b:
            lines.append(f"{path}: old {'none' if a is None else (len(a[0]), a[1])}, "
                         f"new {'none' if b is None else (len(b[0]), b[1])}")
    return expected[0], lines


def sets_main(args):
    started = time.monotonic()
    old = [os.path.abspath(args.old)]
    new = args.runner.split() + [os.path.abspath(args.new)]
    sets = set_cases()
    with ProcessPoolExecutor(args.jobs) as pool:
        found = list(pool.map(compare_set, [(old, new, argv, files, args.timeout) for _, argv, files in sets]))
    differing = [(label, how) for (label, _, _), (_, how) in zip(sets, found) if how is not None]
    statuses = {}
    for _, (status, _) in zip(sets, found):
        statuses[status] = statuses.get(status, 0) + 1
    print(f"{len(sets)} sets, statuses on OLD {dict(sorted(statuses.items(), key=str))}; "
          f"{len(differing)} differences ({time.monotonic() - started:.0f} s)")
    for label, how in differing[:args.show]:
        print(f"differs: convert {label[:200]}")
        for line in how[:12]:
            print(f"    {line}")
    sys.exit(1 if differing else 0)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("old")
    p.add_argument("new")
    p.add_argument("folders", nargs="*")
    p.add_argument("--tool", choices=("mkqel", "qeltool", "sets"), default="mkqel")
    p.add_argument("--jobs", type=int, default=os.cpu_count())
    p.add_argument("--prefix", type=int, help="cut at every length up to this")
    p.add_argument("--tail", type=int, help="and at each of the last this many bytes")
    p.add_argument("--random", type=int, help="and at this many random points")
    p.add_argument("--quick", action="store_true", help="few cuts: --prefix 8 --tail 2 --random 2")
    p.add_argument("--timeout", type=float, default=60, help="seconds a qeltool run may take")
    p.add_argument("--show", type=int, default=10, help="differences shown (qeltool)")
    p.add_argument("--runner", default="")
    p.add_argument("--crlf", action="store_true")
    p.add_argument("--retry", type=int, default=0)
    args = p.parse_args()
    counts = (8, 2, 2) if args.quick else (200, 40, 60) if args.tool == "mkqel" else (96, 16, 40)
    for name, count in zip(("prefix", "tail", "random"), counts):
        if getattr(args, name) is None:
            setattr(args, name, count)
    if args.tool == "mkqel":
        mkqel_main(args)
    elif args.crlf:
        p.error("--crlf is for mkqel")
    elif args.tool == "sets":
        sets_main(args)
    else:
        qeltool_main(args)


if __name__ == "__main__":
    main()
