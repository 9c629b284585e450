#!/usr/bin/env python3
"""What the builder tests expect of a polygon, computed independently with
numpy in double precision.

  builder_oracle.py FILE
      FILE: one line per polygon, "x y z x y z ..." (its vertices in
      order). Answers one line per polygon: "area nx ny nz concave", where
      area is the area enclosed as seen along the polygon's mean normal
      (half the length of the sum of the cross products of its vertices),
      n that normal made unit (0 0 0 for none) and concave 1 when some
      corner turns against it.
"""
import sys

import numpy as np


def polygon(values):
    p = np.array(values, dtype=float).reshape(-1, 3)
    q = np.roll(p, -1, axis=0)
    total = np.cross(p, q).sum(axis=0)
    size = np.linalg.norm(total)
    if size == 0.0:
        return "0 0 0 0 0"
    n = total / size
    prev = np.roll(p, 1, axis=0)
    turns = np.cross(p - prev, q - p) @ n
    concave = int((turns < -1e-12 * size).any())
    return "%.9g %.9g %.9g %.9g %d" % (size / 2.0, n[0], n[1], n[2], concave)


def main():
    with open(sys.argv[1]) as f:
        for line in f:
            if line.strip():
                print(polygon([float(v) for v in line.split()]))


main()
