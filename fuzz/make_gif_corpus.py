#!/usr/bin/env python3
"""Writes fuzz/corpus-gif/, the GIF fuzz target's seeds: still and animated
files, each disposal, interlaced frames, local colour tables, transparent
indices, frames at offsets and past the screen, GIF87a, loop and comment
extensions, and cut and damaged ones. The image data is coded by hand:
each index after a clear code, so that the code size never grows. Run
from anywhere."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus-gif")
RGBW = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]


def table(colours):
    return b"".join(bytes(c) for c in colours)


def bits_of(count):
    bits = 1
    while (1 << bits) < count:
        bits += 1
    return bits


def lzw(indices, min_size):
    """Each index as a literal after a clear code, then the end code."""
    clear = 1 << min_size
    size = min_size + 1
    codes = []
    for i in indices:
        codes += [clear, i]
    codes.append(clear + 1)
    acc = nbits = 0
    out = bytearray()
    for c in codes:
        acc |= c << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
    if nbits:
        out.append(acc & 0xFF)
    blocks = bytearray([min_size])
    for at in range(0, len(out), 255):
        chunk = out[at:at + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b"\0")


def control(disposal=0, transparent=None):
    flags = (disposal << 2) | (1 if transparent is not None else 0)
    return b"\x21\xF9\x04" + bytes([flags]) + struct.pack("<H", 10) + bytes([transparent or 0]) + b"\0"


def frame(left, top, width, height, indices, local=None, interlaced=False, bits=2):
    packed = 0x40 if interlaced else 0
    colours = b""
    if local:
        b = bits_of(len(local))
        packed |= 0x80 | (b - 1)
        colours = table(local + [(0, 0, 0)] * ((1 << b) - len(local)))
        bits = max(b, 2)
    if interlaced:
        rows = [y for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for y in range(start, height, step)]
        indices = [i for y in rows for i in indices[y * width:(y + 1) * width]]
    return (b"\x2C" + struct.pack("<HHHH", left, top, width, height) + bytes([packed]) + colours +
            lzw(indices, max(bits, 2)))


def gif(width, height, blocks, version=b"89a", colours=RGBW, background=0):
    head = b"GIF" + version + struct.pack("<HH", width, height)
    if colours:
        b = bits_of(len(colours))
        head += bytes([0x80 | 0x70 | (b - 1), background, 0]) + table(colours)
    else:
        head += bytes([0x70, 0, 0])
    return head + b"".join(blocks) + b"\x3B"


LOOP = b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
COMMENT = b"\x21\xFE\x05hello\x00"


def seeds():
    full = frame(0, 0, 4, 2, [0, 1, 2, 3, 3, 2, 1, 0])
    s = {
        "still": gif(4, 2, [full]),
        "gif87a": gif(4, 2, [full], version=b"87a"),
        "offset": gif(4, 2, [frame(1, 1, 2, 1, [0, 1])]),
        "transparent": gif(4, 2, [control(0, 2), full]),
        "transparent-unused": gif(4, 2, [control(0, 2), frame(0, 0, 4, 2, [0] * 8)]),
        "interlaced": gif(1, 9, [frame(0, 0, 1, 9, [0, 1, 2, 3, 0, 1, 2, 3, 0], interlaced=True)]),
        "local-table": gif(2, 1, [frame(0, 0, 2, 1, [0, 1], local=[(0, 0, 0), (255, 255, 255)])]),
        "no-global": gif(2, 1, [frame(0, 0, 2, 1, [0, 1], local=[(0, 0, 0), (9, 9, 9)])], colours=None),
        "clipped": gif(4, 2, [frame(2, 1, 3, 3, [0, 1, 2, 3, 3, 3, 3, 3, 3])]),
        "outside": gif(4, 2, [full, frame(9, 9, 2, 2, [1, 1, 1, 1])]),
        "comment-loop": gif(4, 2, [LOOP, COMMENT, full, COMMENT]),
        "index-beyond": gif(2, 1, [frame(0, 0, 2, 1, [0, 3])], colours=RGBW[:2]),
        "no-frame": gif(2, 1, []),
    }
    for disposal in range(4):
        s["disposal-%d" % disposal] = gif(4, 2, [LOOP, control(1), full, control(disposal),
                                                 frame(0, 0, 2, 1, [1, 1]), frame(3, 1, 1, 1, [2])])
    whole = s["disposal-3"]
    s["cut-header"] = whole[:9]
    s["cut-table"] = whole[:20]
    s["cut-data"] = whole[:len(whole) // 2]
    s["no-trailer"] = whole[:-1]
    s["wrong-record"] = whole[:-1] + b"\x22"
    return s


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(OUT, name + ".gif"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
