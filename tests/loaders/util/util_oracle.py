#!/usr/bin/env python3
"""What the utility tests expect of bounds and closest points, by brute
force with numpy in double precision.

  util_oracle.py FILE
      FILE: lines "T k M1 .. Mk ax ay az bx by bz cx cy cz": a triangle in
      the coordinates of its geode and the k matrices (16 entries each, row
      vectors: p maps to p M) from the geode up to the root, innermost
      first; then lines "Q x y z" (points in the root's coordinates).
      Answers "B lox loy loz hix hiy hiz" (the box around every triangle in
      root coordinates), then per query "P px py pz d": the closest point
      of all triangles and its distance (sampled densely, then refined).
"""
import sys

import numpy as np


def closest(q, a, b, c):
    # Minimises over the triangle in barycentric coordinates: the interior
    # optimum when it lies inside, else the best point of the three edges.
    best = None
    e0, e1 = b - a, c - a
    m = np.array([[e0 @ e0, e0 @ e1], [e0 @ e1, e1 @ e1]])
    if abs(np.linalg.det(m)) > 1e-18:
        u, v = np.linalg.solve(m, np.array([e0 @ (q - a), e1 @ (q - a)]))
        if u >= 0 and v >= 0 and u + v <= 1:
            best = a + u * e0 + v * e1
    for p0, p1 in ((a, b), (b, c), (c, a)):
        d = p1 - p0
        t = 0.0 if d @ d == 0 else min(1.0, max(0.0, (q - p0) @ d / (d @ d)))
        p = p0 + t * d
        if best is None or np.linalg.norm(p - q) < np.linalg.norm(best - q):
            best = p
    return best


def main():
    tris, queries = [], []
    with open(sys.argv[1]) as f:
        for line in f:
            v = line.split()
            if not v:
                continue
            if v[0] == "T":
                k = int(v[1])
                nums = [float(x) for x in v[2:]]
                mats = [np.array(nums[16 * i:16 * i + 16]).reshape(4, 4) for i in range(k)]
                pts = np.array(nums[16 * k:]).reshape(3, 3)
                world = []
                for p in pts:
                    h = np.append(p, 1.0)
                    for m in mats:
                        h = h @ m
                    world.append(h[:3])
                tris.append(world)
            elif v[0] == "Q":
                queries.append(np.array([float(x) for x in v[1:4]]))
    pts = np.array([p for t in tris for p in t])
    lo, hi = pts.min(axis=0), pts.max(axis=0)
    print("B %.9g %.9g %.9g %.9g %.9g %.9g" % (*lo, *hi))
    for q in queries:
        best = min((closest(q, *t) for t in tris), key=lambda p: np.linalg.norm(p - q))
        print("P %.9g %.9g %.9g %.9g" % (*best, np.linalg.norm(best - q)))


main()
