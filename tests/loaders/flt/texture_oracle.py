#!/usr/bin/python3
"""Images and expected values for the OpenFlight texture tests.

  texture_oracle.py image PATH W H C   writes an SGI image of C components
                                       (Pillow), a fixed pattern
  texture_oracle.py solid PATH R G B   writes a 4 x 4 SGI image of one
                                       colour (Pillow)
  texture_oracle.py mono PATH          prints the luminance (and alpha) of
                                       the image, bottom row first, one row
                                       a line: int(0.3 R + 0.59 G + 0.11 B)
                                       in single precision
  texture_oracle.py planes UNIT M00 .. M33
                                       prints the four texture-generation
                                       planes (column i of M / UNIT, as
                                       single-precision floats)
"""
import sys

import numpy as np
from PIL import Image


def image(path, w, h, c):
    y, x = np.mgrid[0:h, 0:w]
    px = np.zeros((h, w, c), dtype=np.uint8)
    for k in range(c):
        px[:, :, k] = (x * (37 + 11 * k) + y * (91 - 13 * k) + 29 * k) % 256
    mode = {3: "RGB", 4: "RGBA"}[c]
    Image.fromarray(px, mode).save(path, format="SGI")


def solid(path, rgb):
    Image.new("RGB", (4, 4), tuple(rgb)).save(path, format="SGI")


def mono(path):
    px = np.asarray(Image.open(path)).astype(np.float32)
    lum = (np.float32(0.3) * px[:, :, 0] + np.float32(0.59) * px[:, :, 1]
           + np.float32(0.11) * px[:, :, 2])
    lum = np.trunc(lum).astype(np.int64)
    for r in range(px.shape[0] - 1, -1, -1):
        if px.shape[2] == 4:
            vals = np.stack([lum[r], px[r, :, 3].astype(np.int64)], axis=1).ravel()
        else:
            vals = lum[r]
        print(" ".join(str(int(v)) for v in vals))


def planes(unit, m):
    m = np.array(m, dtype=np.float64).reshape(4, 4)
    p = (m / unit).astype(np.float32)
    for i in range(4):
        print(" ".join(repr(float(v)) for v in p[:, i]))


if __name__ == "__main__":
    kind = sys.argv[1]
    if kind == "image":
        image(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
    elif kind == "solid":
        solid(sys.argv[2], [int(v) for v in sys.argv[3:6]])
    elif kind == "mono":
        mono(sys.argv[2])
    else:
        planes(float(sys.argv[2]), [float(v) for v in sys.argv[3:19]])
