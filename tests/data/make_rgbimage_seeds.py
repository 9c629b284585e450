#!/usr/bin/env python3
"""Makes the seed files of the run-length RGB image reader's fuzz target
(tests/data/rgbimage-seeds): small valid images of each storage, value size
and byte order. Uses only the standard library."""
import os
import struct
import sys


def header(order, type_, dim, x, y, z, lo, hi):
    h = struct.pack(order + "HHHHHHIII", 474, type_, dim, x, y, z, lo, hi, 0)
    h += b"seed".ljust(80, b"\0") + struct.pack(order + "i", 0)
    return h.ljust(512, b"\0")


def compact(values):
    """Literal runs up to the first three equal values, then repeat runs."""
    out, i, n = [], 0, len(values)
    while i < n:
        start = i
        i += 2
        while i < n and not (values[i - 2] == values[i - 1] == values[i]):
            i += 1
        i -= 2
        while start < i:
            k = min(i - start, 126)
            out += [0x80 | k] + values[start:start + k]
            start += k
        v, start = values[i], i
        while i < n and values[i] == v:
            i += 1
        count = i - start
        while count:
            k = min(count, 126)
            out += [k, v]
            count -= k
    return out + [0]


def rle(order, bpc, dim, x, rows):
    """rows: the rows in row-index order, each a list of x values."""
    fmt = order + ("B" if bpc == 1 else "H")
    encoded = [b"".join(struct.pack(fmt, e) for e in compact(r)) for r in rows]
    ys, zs = (len(rows), 1) if dim < 3 else (2, len(rows) // 2)
    if dim == 1:
        ys = 1
    start = 512 + 8 * len(rows)
    starts, lengths = [], []
    for e in encoded:
        starts.append(start)
        lengths.append(len(e))
        start += len(e)
    flat = [v for r in rows for v in r]
    body = header(order, 0x0100 | bpc, dim, x, ys, zs, min(flat), max(flat))
    body += struct.pack(order + "%dI" % len(rows), *starts)
    body += struct.pack(order + "%dI" % len(rows), *lengths)
    return body + b"".join(encoded)


def verbatim(order, bpc, dim, x, rows):
    fmt = order + ("B" if bpc == 1 else "H")
    ys, zs = (len(rows), 1) if dim < 3 else (2, len(rows) // 2)
    if dim == 1:
        ys = 1
    flat = [v for r in rows for v in r]
    body = header(order, bpc, dim, x, ys, zs, min(flat), max(flat))
    return body + b"".join(struct.pack(fmt, v) for v in flat)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    rgb = [[1, 2, 3, 3, 3], [9, 9, 9, 9, 9], [0, 255, 0, 255, 7], [4, 4, 5, 5, 6],
           [10, 20, 30, 40, 50], [200] * 5]
    seeds = {
        "rle8-rgb.img": rle(">", 1, 3, 5, rgb),
        "rle16-le.img": rle("<", 2, 2, 3, [[0x1234, 0x1234, 0x1234], [1, 0x8000, 0xFFFE]]),
        "verbatim16-gray.img": verbatim(">", 2, 2, 4, [[0, 1, 65535, 256], [7, 7, 7, 7]]),
        "verbatim8-row.img": verbatim(">", 1, 1, 6, [[5, 4, 3, 2, 1, 0]]),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else
         os.path.join(os.path.dirname(os.path.abspath(__file__)), "rgbimage-seeds"))
