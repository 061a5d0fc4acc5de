#!/usr/bin/env python3
"""Writes the seed corpora. fuzz/corpus/: small bitmaps of every accepted
depth and header size, top-down ones, ones with a gap before the pixel
data, cut ones, and one of each kind of refused header. With --mkqel PATH,
also fuzz/corpus-qel/: the icon source texts mkqel writes for those that
convert, the same with CRLF line ends and reflowed with comments, and
texts that are wrong in one way each. fuzz/corpus-qoi/: QOI files of 3
and 4 channels that use every kind of chunk, and ones wrong in one way
each. Run from anywhere."""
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
QOI_OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus-qoi")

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


def qoi_header(width, height, channels, colour_space):
    return b"qoif" + struct.pack(">IIBB", width, height, channels, colour_space)


QOI_END = b"\0" * 7 + b"\1"


def qoi_chunks(pixels):
    """The chunks of (r, g, b, a) pixels, each kind where it fits."""
    index = [(0, 0, 0, 0)] * 64
    previous = (0, 0, 0, 255)
    out = bytearray()
    run = 0
    for i, p in enumerate(pixels):
        if p == previous:
            run += 1
            if run == 62 or i == len(pixels) - 1:
                out.append(0xC0 | (run - 1))
                run = 0
            continue
        if run:
            out.append(0xC0 | (run - 1))
            run = 0
        place = (p[0] * 3 + p[1] * 5 + p[2] * 7 + p[3] * 11) % 64
        if index[place] == p:
            out.append(place)
        else:
            index[place] = p
            d = [((p[c] - previous[c] + 128) % 256) - 128 for c in range(3)]
            if p[3] != previous[3]:
                out += bytes([0xFF, *p])
            elif all(-2 <= x <= 1 for x in d):
                out.append(0x40 | (d[0] + 2) << 4 | (d[1] + 2) << 2 | (d[2] + 2))
            elif -32 <= d[1] <= 31 and -8 <= d[0] - d[1] <= 7 and -8 <= d[2] - d[1] <= 7:
                out += bytes([0x80 | (d[1] + 32), (d[0] - d[1] + 8) << 4 | (d[2] - d[1] + 8)])
            else:
                out += bytes([0xFE, *p[:3]])
        previous = p
    return bytes(out)


def write_qoi_corpus():
    os.makedirs(QOI_OUT, exist_ok=True)
    w, h = 9, 7
    pixels = []
    for y in range(h):
        for x in range(w):
            a = 255 if y < 4 else (x * 40) % 256
            pixels.append(((x * 30 + y) % 256, (y * 3 + x) % 256, (x * y * 17) % 256, a) if x % 3 else (5, 5, 5, a))
    opaque = [(r, g, b, 255) for r, g, b, _ in pixels]
    chunks = qoi_chunks(pixels)
    seeds = {
        "rgba": qoi_header(w, h, 4, 0) + chunks + QOI_END,
        "rgba-linear": qoi_header(w, h, 4, 1) + chunks + QOI_END,
        "rgb": qoi_header(w, h, 3, 0) + qoi_chunks(opaque) + QOI_END,
        "rgb-linear-after": qoi_header(w, h, 3, 1) + qoi_chunks(opaque) + QOI_END + b"after",
        "run-long": qoi_header(100, 2, 3, 0) + bytes([0xFE, 1, 2, 3, 0xFD, 0xFD, 0xFD, 0xC1, 0xCA]) + QOI_END,
        "run-past-end": qoi_header(10, 1, 4, 1) + bytes([0xFF, 1, 2, 3, 4, 0xFD]) + QOI_END,
        "cut-data": (qoi_header(w, h, 4, 0) + chunks)[:-3],
        "cut-end": qoi_header(w, h, 4, 0) + chunks + QOI_END[:5],
        "no-end": qoi_header(w, h, 4, 0) + chunks,
        "end-wrong": qoi_header(w, h, 4, 0) + chunks + b"\0" * 8,
        "channels5": qoi_header(w, h, 5, 0) + chunks + QOI_END,
        "colour-space2": qoi_header(w, h, 4, 2) + chunks + QOI_END,
        "width0": qoi_header(0, h, 4, 0) + chunks + QOI_END,
        "header-cut": qoi_header(w, h, 4, 0)[:10],
        "claims-more": qoi_header(3000, 3000, 4, 0) + chunks + QOI_END,
    }
    for name, data in seeds.items():
        with open(os.path.join(QOI_OUT, name + ".qoi"), "wb") as f:
            f.write(data)
    print(f"wrote {len(seeds)} seeds to {QOI_OUT}")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--mkqel", help="also write corpus-qel/ with this mkqel")
    args = parser.parse_args()
    main()
    write_qoi_corpus()
    if args.mkqel:
        write_qel_corpus(args.mkqel)
