#!/usr/bin/env python3
"""Makes the seed files of the texture file readers' fuzz targets
(tests/data/zti-seeds, tests/data/icc-seeds): small valid raw texture images
of several types, with levels, lists, alignment, flipped texels and either
byte order, and colour-cell files of each loadable format. Uses only the
standard library."""
import os
import struct
import sys

TEXEL = {1: 1, 2: 1, 3: 2, 4: 2, 5: 4, 6: 4, 7: 4}      # per component
PACKED = {8: 1, 9: 2, 10: 2, 11: 4, 12: 4}


def texel_size(type_, comps):
    return TEXEL[type_] * comps if type_ in TEXEL else PACKED[type_]


def levels(s, t, r, mips):
    out = [(s, t, r)]
    while mips and (s > 1 or t > 1 or r > 1):
        s, t, r = max(s // 2, 1), max(t // 2, 1), max(r // 2, 1)
        out.append((s, t, r))
    return out


def pad4(n):
    return (n + 3) // 4 * 4


def zti(s, t, r, comps, type_, mips=0, flip=0, images=1, align=0, offset=52,
        order=">", extra=0):
    size = texel_size(type_, comps)
    data_size = sum(pad4(size * a * b * c) for a, b, c in levels(s, t, r, mips)) + extra
    head = struct.pack(order + "13I", 0xdb0fdb00, 0, offset, data_size, s, t, r,
                       comps, type_, flip, mips, images, align)
    body = bytes(offset - 52)
    gap = align - data_size % align if align and data_size % align else 0
    for i in range(images):
        if i:
            body += bytes(gap)
        body += bytes((k * 7 + i * 31 + 3) & 0xff for k in range(data_size))
    return head + body


def icc(w, h, fmt):
    cell = 8 if fmt in (0x8466, 0x8468, 0x8469, 0x846A) else 16
    n = (w // 4) * (h // 4) * cell
    return struct.pack("<4I", w, h, fmt, n) + bytes((k * 13 + 5) & 0xff for k in range(n))


def main(root):
    seeds = {
        "zti-seeds/rgba-mipmaps.zti": zti(4, 4, 1, 4, 1, mips=1),
        "zti-seeds/float-flip-3d.zti": zti(3, 2, 2, 2, 7, flip=1),
        "zti-seeds/list-aligned.zti": zti(3, 1, 1, 1, 1, mips=1, images=2, align=8, extra=2),
        "zti-seeds/nibbles-le-offset.zti": zti(2, 3, 1, 4, 9, flip=1, offset=60, order="<"),
        "zti-seeds/packed-10-10-10-2.zti": zti(2, 2, 1, 4, 12, mips=1),
        "zti-seeds/shorts-list.zti": zti(1, 3, 1, 3, 3, images=3),
        "icc-seeds/rgb.icc": icc(8, 8, 0x8466),
        "icc-seeds/rgba.icc": icc(4, 4, 0x8467),
        "icc-seeds/la.icc": icc(8, 4, 0x846B),
        "icc-seeds/lum-partial.icc": icc(5, 5, 0x8468),
    }
    for name, data in seeds.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
