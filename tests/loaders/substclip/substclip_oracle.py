#!/usr/bin/env python3
"""The proxy rectangles the substclip tests expect, with numpy in double
precision, from what OpenSceneGraph's writer was given.

  substclip_oracle.py FILE
      FILE: the writer's lines "t TEXTURE GEODE x y z s t x y z s t x y z s t"
      (a triangle in its geode's coordinates) and "m GEODE m00 .. m33" (the
      geode's matrix to the root, row vectors), then queries
      "q AXIS TEXTURE GEODE..": the rectangle, in the root's coordinates,
      of the subtree holding the geodes named, normal to AXIS (negative:
      the axis of the box's smallest extent, the later one on ties),
      moved onto the triangles of TEXTURE.
      Answers per query four lines "R x y z s t".
"""
import sys

import numpy as np


def closest(q, a, b, c):
    # Minimises over the triangle in barycentric coordinates: the interior
    # optimum when it lies inside, else the best point of the three edges.
    cands = []
    e0, e1 = b - a, c - a
    m = np.array([[e0 @ e0, e0 @ e1], [e0 @ e1, e1 @ e1]])
    if abs(np.linalg.det(m)) > 1e-18:
        u, v = np.linalg.solve(m, np.array([e0 @ (q - a), e1 @ (q - a)]))
        if u >= 0 and v >= 0 and u + v <= 1:
            cands.append((1 - u - v, u, v))
    for i, j in ((0, 1), (1, 2), (2, 0)):
        p0, p1 = (a, b, c)[i], (a, b, c)[j]
        d = p1 - p0
        t = 0.0 if d @ d == 0 else min(1.0, max(0.0, (q - p0) @ d / (d @ d)))
        w = [0.0, 0.0, 0.0]
        w[i] += 1 - t
        w[j] += t
        cands.append(tuple(w))
    pts = np.array([a, b, c])
    return min(((np.array(w) @ pts, np.array(w)) for w in cands),
               key=lambda pw: np.linalg.norm(pw[0] - q))


def main():
    tris, mats, queries = [], {}, []
    with open(sys.argv[1]) as f:
        for line in f:
            v = line.split()
            if not v:
                continue
            if v[0] == "t":
                n = np.array([float(x) for x in v[3:18]]).reshape(3, 5)
                tris.append((int(v[1]), v[2], n[:, :3], n[:, 3:]))
            elif v[0] == "m":
                mats[v[1]] = np.array([float(x) for x in v[2:18]]).reshape(4, 4)
            elif v[0] == "q":
                queries.append((int(v[1]), int(v[2]), v[3:]))
    for axis, tex, geodes in queries:
        mine = [(t, [(np.append(p, 1.0) @ mats[g])[:3] for p in pts], st)
                for t, g, pts, st in tris if g in geodes]
        allp = np.array([p for _, pts, _ in mine for p in pts])
        lo, hi = allp.min(axis=0), allp.max(axis=0)
        ext = hi - lo
        a = axis % 3 if axis >= 0 else 2 - int(np.argmin(ext[::-1]))
        u, w = (a + 1) % 3, (a + 2) % 3
        wide_lo, wide_hi = lo - ext, hi + ext
        for cu, cw in ((wide_lo[u], wide_lo[w]), (wide_hi[u], wide_lo[w]),
                       (wide_hi[u], wide_hi[w]), (wide_lo[u], wide_hi[w])):
            c = np.zeros(3)
            c[a], c[u], c[w] = (lo[a] + hi[a]) / 2, cu, cw
            best = None
            for t, pts, st in mine:
                if t != tex:
                    continue
                p, wt = closest(c, *pts)
                d = np.linalg.norm(p - c)
                if best is None or d < best[0]:
                    best = (d, p, wt @ st)
            print("R %.9g %.9g %.9g %.9g %.9g" % (*best[1], *best[2]))


main()
