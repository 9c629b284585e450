"""Colour decoding of an OpenFlight file's colour palette, evaluated with
numpy from the format's description: the palette as the swap pass leaves
it in memory (16-bit units swapped for the 532-byte layout, 32-bit units
from offset 132 for the others), decoded by the header's revision, a
colour beyond the record's entries white.

    palette_oracle.py FILE MONO INDEX...
prints "r g b" for each index."""
import sys

import numpy as np


def main():
    data = open(sys.argv[1], 'rb').read()
    mono = sys.argv[2] == '1'
    at, revision, pal = 0, 0, None
    while at + 4 <= len(data):
        op, n = np.frombuffer(data, '>u2', 2, at)
        if op == 1:
            revision = int(np.frombuffer(data, '>i4', 1, at + 12)[0])
        elif op == 32 and pal is None:
            pal = bytearray(data[at:at + n])
        at += int(n)
    host = np.frombuffer(bytes(pal), np.uint8).copy()
    if len(pal) == 532:
        host[4:532] = host[4:532].reshape(-1, 2)[:, ::-1].reshape(-1)
    else:
        host[132:] = host[132:].reshape(-1, 4)[:, ::-1].reshape(-1)
    length = len(host)

    def i16(off):
        return host[off:off + 6].view('<i2').astype(np.float32)

    def packed(k, intensity):
        off = 132 + 4 * k
        if off + 4 > length:
            return None
        w = int(host[off:off + 4].view('<u4')[0])
        rgb = np.array([(w >> s) & 0xff for s in (0, 8, 16)], np.float32) / np.float32(255)
        return rgb * (np.float32(intensity) / np.float32(127))

    for arg in sys.argv[3:]:
        v = int(arg) & 0xffffffff
        rgb = None
        if revision < 1420:
            v &= 0xffff
            if v >= 4096:
                e = v - 4096
                if e < 56 and 196 + 6 * e + 6 <= length:
                    rgb = i16(196 + 6 * e) * (np.float32(1) / np.float32(255))
            elif 4 + 6 * (v >> 7) + 6 <= length:
                rgb = i16(4 + 6 * (v >> 7)) * (np.float32(v & 127) / np.float32(32385))
        elif revision <= 1509:
            v &= 0xffff
            rgb = packed(v >> 7, v & 127)
        elif (v >> 7) < 1024:
            rgb = packed(v >> 7, v & 127)
        if rgb is None:
            rgb = np.ones(3, np.float32)
        if mono:
            rgb = np.full(3, 0.3 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2], np.float32)
        print('%.9g %.9g %.9g' % tuple(rgb))


main()
