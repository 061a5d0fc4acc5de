"""Writes Windows BMP files for the fuzz corpus, the benchmark and the
differential run: a 14-byte file header, an info header (40 bytes, or
longer with zero bytes behind), a palette of blue, green, red, 0 entries,
an optional gap, then rows padded to a multiple of 4 bytes."""
import struct


def stride(width, bits):
    """Bytes of one stored row: its bits rounded up to whole 32-bit words."""
    return (abs(width) * bits + 31) // 32 * 4


def row_bytes(bits, pixels):
    """One row as stored: pixels are palette indices, or 0xRRGGBB at 24 bits."""
    if bits == 24:
        data = b"".join(struct.pack("<I", p)[:3] for p in pixels)
    else:
        per = 8 // bits
        data = bytearray((len(pixels) + per - 1) // per)
        for i, p in enumerate(pixels):
            data[i // per] |= (p & ((1 << bits) - 1)) << (8 - bits * (i % per + 1))
        data = bytes(data)
    return data + b"\0" * (-len(data) % 4)


def bmp(width, height, bits, pixels, palette=(), clr_used=0, info_size=40, planes=1,
        compression=0, gap=b"", off_bits=None, signature=b"BM"):
    """A whole file around `pixels`, the stored rows (bytes)."""
    start = 14 + info_size + 4 * len(palette) + len(gap)
    head = signature + struct.pack("<IHHI", (start + len(pixels)) & 0xFFFFFFFF, 0, 0,
                                   start if off_bits is None else off_bits & 0xFFFFFFFF)
    info = struct.pack("<IiiHHIIiiII", info_size, width, height, planes, bits, compression,
                       len(pixels) & 0xFFFFFFFF, 2835, 2835, clr_used & 0xFFFFFFFF, 0)
    info += b"\0" * (info_size - 40)
    pal = b"".join(struct.pack("<I", c & 0xFFFFFF) for c in palette)
    return head + info + pal + gap + pixels


def sample(width, height, bits, palette=None, **fields):
    """A small bitmap with a pattern of distinct pixels and, below 24 bits,
    a full palette unless one is given."""
    if palette is None:
        palette = [] if bits == 24 else [(i * 37) & 0xFFFFFF for i in range(1 << bits)]
    rows = b"".join(
        row_bytes(bits, [(x * 7 + y * 13) * 0x10101 for x in range(width)])
        for y in range(abs(height)))
    return bmp(width, height, bits, rows, palette=palette, **fields)
