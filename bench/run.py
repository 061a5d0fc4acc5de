#!/usr/bin/env python3
"""Times mkqel on two large bitmaps against `xxd -i` on the same bitmap and
`cat` copying mkqel's own output to a file, and prints the ratios and
mkqel's peak memory.

    python3 bench/run.py [path/to/mkqel]     (default: build/mkqel)

Times come from hyperfine when it is installed, else from repeated runs
under /usr/bin/time (median). Peak memory is the maximum resident size
that /usr/bin/time reports, next to the pixel buffer the bitmap needs."""
import json
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
RUNS = 10
BITMAPS = [
    # file, label, pixel buffer in bytes
    ("rgb24.bmp", "2048 x 2048, 24 bits", 2048 * 2048 * 3),
    ("pal8.bmp", "4096 x 4096, 8 bits", 4096 * 4096),
]


def shell_time(command, runs):
    """Median wall time of `command` run through the shell, by /usr/bin/time."""
    times = []
    for _ in range(runs):
        r = subprocess.run(["/usr/bin/time", "-f", "%e", "sh", "-c", command],
                           capture_output=True, text=True, check=True)
        times.append(float(r.stderr.strip().splitlines()[-1]))
    return statistics.median(times)


def hyperfine_times(commands, folder):
    """Median wall time of each command, by hyperfine."""
    report = folder / "hyperfine.json"
    subprocess.run(["hyperfine", "--style", "none", "--warmup", "2", "--runs", str(RUNS),
                    "--export-json", str(report)] + commands,
                   check=True, stdout=subprocess.DEVNULL)
    return [r["median"] for r in json.loads(report.read_text())["results"]]


def peak_kib(command):
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + command,
                       capture_output=True, text=True, check=True)
    return int(r.stderr.strip().splitlines()[-1])


def main():
    mkqel = Path(sys.argv[1] if len(sys.argv) > 1 else "build/mkqel").resolve()
    if not mkqel.is_file():
        sys.exit(f"{mkqel}: no such program; build it first (cmake -B build && cmake --build build)")
    tool = "hyperfine" if shutil.which("hyperfine") else "/usr/bin/time"
    with tempfile.TemporaryDirectory(prefix="mkqel-bench-") as tmp:
        folder = Path(tmp)
        subprocess.run([sys.executable, str(HERE / "make_bitmaps.py"), tmp], check=True)
        rows = []
        for name, label, buffer in BITMAPS:
            bmp = folder / name
            qel = folder / "icon.qel"
            convert = f"{mkqel} {bmp} {qel} icon"
            commands = [convert, f"xxd -i {bmp} {folder / 'icon.xxd'}",
                        f"cat {qel} > {folder / 'copy.qel'}"]
            subprocess.run(convert, shell=True, check=True)  # the file cat copies
            if tool == "hyperfine":
                times = hyperfine_times(commands, folder)
            else:
                times = [shell_time(c, RUNS) for c in commands]
            peak = peak_kib([str(mkqel), str(bmp), str(qel), "icon"]) * 1024
            rows.append((label, qel.stat().st_size, *times, peak, buffer))
    print(f"times: median of {RUNS} runs by {tool}\n")
    print("| bitmap | output | mkqel | xxd -i | cat | mkqel / xxd -i | mkqel / cat "
          "| peak memory | pixel buffer |")
    print("|---|---|---|---|---|---|---|---|---|")
    mib = 1024 * 1024
    for label, size, t_mkqel, t_xxd, t_cat, peak, buffer in rows:
        print(f"| {label} | {size / mib:.1f} MiB | {t_mkqel:.3f} s | {t_xxd:.3f} s "
              f"| {t_cat:.3f} s | {t_mkqel / t_xxd:.3f} | {t_mkqel / t_cat:.2f} "
              f"| {peak / mib:.1f} MiB | {buffer / mib:.1f} MiB |")


if __name__ == "__main__":
    main()
