#!/usr/bin/env python3
"""make-hostile.py [--size BYTES] DIRECTORY: pictures of at most 1 MiB
(or of BYTES each, as far as the headers allow) made to keep a splash
decoder busy: frame headers of up to 32767 x 32767 samples over little or
much data, and Huffman tables that make the most of the bits (the longest
AC table, 191 codes of 16 bits; one-bit codes; a DC size of 40 bits; an
empty DC table). The same files on every run."""
import os
import random
import struct
import sys

MIB = 1 << 20


def segment(code, payload):
    return bytes([0xFF, code]) + struct.pack(">H", 2 + len(payload)) + payload


def dht(tc_th, counts, symbols):
    return segment(0xC4, bytes([tc_th]) + bytes(counts) + bytes(symbols))


def counts(lengths):
    """Counts L1..L16 for a list of code lengths."""
    c = [0] * 16
    for length in lengths:
        c[length - 1] += 1
    return c


ANNEX_K_DC = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
ANNEX_K_AC = (
    [0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D],
    [0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
     0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52,
     0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25,
     0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45,
     0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64,
     0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83,
     0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
     0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6,
     0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3,
     0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8,
     0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA])
# 191 codes of 16 bits; zero bits give the first, a coefficient of size 1.
LONGEST_AC = (counts([16] * 191), [0x01] + [s for s in range(2, 256) if s & 15][:190])
# Two one-bit codes: a coefficient of size 1, and EOB.
ONE_BIT_AC = (counts([1, 1]), [0x01, 0x00])
DC_SIZE_40 = (counts([1]), [40])
EMPTY = ([0] * 16, [])


def picture(width, height, dc, ac, data, size):
    jfif = segment(0xE0, b"JFIF\0" + bytes([1, 1, 1, 0, 72, 0, 72, 0, 0]))
    dqt = segment(0xDB, bytes([0]) + bytes([3] * 64))
    sof = segment(0xC0, bytes([8]) + struct.pack(">HH", height, width) + bytes([1, 1, 0x11, 0]))
    sos = segment(0xDA, bytes([1, 1, 0x00, 0, 63, 0]))
    head = b"\xFF\xD8" + jfif + dqt + sof + dht(0x00, *dc) + dht(0x10, *ac) + sos
    return head + data(max(0, size - len(head) - 2)) + b"\xFF\xD9"


def random_bytes(seed):
    return lambda n: random.Random(seed).randbytes(n)


def zeros(n):
    return bytes(n)


def few(n):
    return bytes([0x5A, 0xC3, 0x0F, 0xF0, 0x33, 0x99, 0x66, 0xA5][:n])


PICTURES = {
    "annex-k-random": (32767, 32767, ANNEX_K_DC, ANNEX_K_AC, random_bytes(1)),
    "longest-ac-few-bytes": (32767, 32767, ANNEX_K_DC, LONGEST_AC, few),
    "longest-ac-zeros": (32767, 32767, ANNEX_K_DC, LONGEST_AC, zeros),
    "longest-ac-random": (32767, 32767, ANNEX_K_DC, LONGEST_AC, random_bytes(2)),
    "one-bit-ac-random": (32767, 32767, ANNEX_K_DC, ONE_BIT_AC, random_bytes(3)),
    "dc-size-40-zeros": (32767, 32767, DC_SIZE_40, ONE_BIT_AC, zeros),
    "empty-dc-random": (32767, 32767, EMPTY, ANNEX_K_AC, random_bytes(4)),
    "wide-longest-ac-random": (32767, 200, ANNEX_K_DC, LONGEST_AC, random_bytes(5)),
}


def main():
    args = sys.argv[1:]
    size = MIB
    if len(args) == 3 and args[0] == "--size" and args[1].isdigit() and 0 < int(args[1]) <= MIB:
        size = int(args[1])
        args = args[2:]
    if len(args) != 1:
        sys.exit("usage: make-hostile.py [--size BYTES] DIRECTORY   (BYTES up to 1048576)")
    os.makedirs(args[0], exist_ok=True)
    for name, (width, height, dc, ac, data) in PICTURES.items():
        path = os.path.join(args[0], "hostile-" + name + ".jpg")
        if os.path.exists(path):
            continue
        content = picture(width, height, dc, ac, data, size)
        assert len(content) <= MIB
        with open(path + ".part", "wb") as out:
            out.write(content)
        os.replace(path + ".part", path)


if __name__ == "__main__":
    main()
