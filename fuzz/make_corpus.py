#!/usr/bin/env python3
"""Writes the seed corpora. fuzz/corpus/: small bitmaps of every accepted
depth and header size, top-down ones, ones with a gap before the pixel
data, cut ones, and one of each kind of refused header. With --mkqel PATH,
also fuzz/corpus-qel/: the icon source texts mkqel writes for those that
convert, the same with CRLF line ends and reflowed with comments, and
texts that are wrong in one way each. Run from anywhere."""
import argparse
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from bmpfile import sample as bmp  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
QEL_OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus-qel")

BROKEN_QEL = {
    "empty": b"",
    "failed-conversion": b"//qel8\n#define a_height 1\n#define a_width 2\n"
                         b"unsigned char a_bits[] = {\n1,\n-1,-1,-1,-1,-1,-1,// begin bitmap\n",
    "too-few": b"#define a_height 1\n#define a_width 2\nunsigned char a_bits[] = {\n0,\n1,2,3,7,0};\n",
    "too-many": b"#define a_height 1\n#define a_width 1\nunsigned char a[] = {\n1,2,3,4,0};\n",
    "mismatched": b"#define a_height 1\n#define b_width 1\nunsigned char a[] = {\n1,2,3,0};\n",
    "huge": b"#define a_height 46340\n#define a_width 46340\nunsigned char a_bits[] = {\n0,\n",
    "open-comment": b"#define a_height 0\n#define a_width 0\n/* unsigned char a[] = {0};\n",
}


def write_qel_corpus(mkqel):
    """Converts each seed bitmap with mkqel and keeps the texts."""
    os.makedirs(QEL_OUT, exist_ok=True)
    count = 0
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.qel")
        for name in sorted(os.listdir(OUT)):
            r = subprocess.run([mkqel, os.path.join(OUT, name), out, "icon"], capture_output=True)
            if r.returncode != 0 or r.stderr:
                continue
            text = open(out, "rb").read()
            base = os.path.splitext(name)[0]
            variants = {
                base: text,
                base + "-crlf": text.replace(b"\n", b"\r\n"),
                base + "-reflowed": text.replace(b",", b", /* x */ ").replace(b"{\n", b"{\n\t"),
            }
            for key, data in variants.items():
                with open(os.path.join(QEL_OUT, key + ".qel"), "wb") as f:
                    f.write(data)
                count += 1
    for key, data in BROKEN_QEL.items():
        with open(os.path.join(QEL_OUT, "broken-" + key + ".qel"), "wb") as f:
            f.write(data)
        count += 1
    print(f"wrote {count} seeds to {QEL_OUT}")


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {}
    for bits in (1, 4, 8, 24):
        seeds[f"bits{bits}"] = bmp(5, 3, bits)
        seeds[f"bits{bits}-info64"] = bmp(9, 2, bits, info_size=64)
        seeds[f"bits{bits}-topdown"] = bmp(6, -3, bits)
        seeds[f"bits{bits}-gap"] = bmp(3, 2, bits, gap=b"\x55" * 6)
        seeds[f"bits{bits}-width0"] = bmp(0, 4, bits)
        seeds[f"bits{bits}-height0"] = bmp(4, 0, bits)
        whole = bmp(7, 3, bits)
        seeds[f"bits{bits}-cut-pixels"] = whole[:-5]
        seeds[f"bits{bits}-cut-padding"] = whole[:-1]
        seeds[f"bits{bits}-cut-header"] = whole[:40]
    seeds["bits1-cut-palette"] = bmp(5, 3, 1)[:57]
    seeds["bits8-clrused7"] = bmp(3, 2, 8, palette=list(range(7)), clr_used=7)
    seeds["bits8-clrused-minus1"] = bmp(3, 2, 8, palette=[], clr_used=-1, gap=b"\1" * 8)
    seeds["bits8-offbits-inside"] = bmp(3, 2, 8, off_bits=60)
    seeds["bits8-offbits-beyond"] = bmp(3, 2, 8, off_bits=5000)
    seeds["bits24-colour-table"] = bmp(3, 2, 24, clr_used=5, gap=b"\2" * 20)
    # Refused headers: a valid 8-bit bitmap with one field changed.
    refused = {
        "signature": (0, "<2s", b"MB"),
        "info12": (14, "<I", 12),
        "info108": (14, "<I", 108),
        "info124": (14, "<I", 124),
        "width-negative": (18, "<i", -3),
        "height-minimum": (22, "<i", -2**31),
        "buffer-2pow31": (18, "<ii", 65536, 32768),
        "buffer-wraps": (18, "<ii", 65536, 65536),
        "planes0": (26, "<H", 0),
        "planes2": (26, "<H", 2),
        "bits16": (28, "<H", 16),
        "bits32": (28, "<H", 32),
        "rle8": (30, "<I", 1),
        "rle4": (28, "<HI", 4, 2),
        "bitfields": (30, "<I", 3),
        "palette-huge": (46, "<I", 305402420),
    }
    for name, (offset, fmt, *values) in refused.items():
        data = bytearray(bmp(3, 2, 8))
        struct.pack_into(fmt, data, offset, *values)
        seeds[f"refused-{name}"] = bytes(data)
    for name, data in seeds.items():
        with open(os.path.join(OUT, name + ".bmp"), "wb") as f:
            f.write(data)
    print(f"wrote {len(seeds)} seeds to {OUT}")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--mkqel", help="also write corpus-qel/ with this mkqel")
    args = parser.parse_args()
    main()
    if args.mkqel:
        write_qel_corpus(args.mkqel)
