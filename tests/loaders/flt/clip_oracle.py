#!/usr/bin/env python3
"""The pixels a clip region and a sibling cover, by numpy's half-spaces.

  clip_oracle.py UNIT TX TZ PLANES REGION SIBLING

The window: 64 x 48 pixels, an eye at (0, -10, 0) looking along +Y with +Z
up, a frustum of -0.5..0.5 by -0.375..0.375 at distance 1. Quads lie in the
plane y = 0, given in file units as "x0,z0,x1,z1"; the region's is moved by
(TX, 0, TZ) file units, and its planes "a,b,c,d;..." (file units, the
region's own coordinates) keep a x + b y + c z + d * UNIT >= 0. Prints 48
rows, top row first, of 64 characters: "r" region, "s" sibling, "." none."""
import sys

import numpy as np

unit, tx, tz = (float(a) for a in sys.argv[1:4])
planes = [np.array([float(v) for v in p.split(",")]) for p in sys.argv[4].split(";") if p]
region = np.array([float(v) for v in sys.argv[5].split(",")]) * unit
sibling = np.array([float(v) for v in sys.argv[6].split(",")]) * unit

px, py = np.meshgrid(np.arange(64) + 0.5, np.arange(48) + 0.5)
X = 10 * (-0.5 + px / 64)
Z = 10 * (-0.375 + 0.75 * py / 48)


def inside(q, x, z):
    return (x >= q[0]) & (x <= q[2]) & (z >= q[1]) & (z <= q[3])


lx, lz = X - tx * unit, Z - tz * unit
keep = inside(region, lx, lz)
for a, b, c, d in planes:
    keep &= a * lx + b * 0.0 + c * lz + d * unit >= 0
out = np.full(X.shape, ".")
out[keep] = "r"
out[inside(sibling, X, Z)] = "s"
for row in out[::-1]:
    print("".join(row))
