#!/usr/bin/env python3
"""What the intersection tests expect, computed independently with numpy in
double precision.

  isect_oracle.py tris FILE
      FILE: geometry sets, each a line "S type nprims len... m00 ... m33"
      (the primitive type number, the primitive count, the strip lengths
      when the type has them, then the 16 entries of the matrix that maps
      the set's coordinates to the world, row vectors) followed by its
      vertices, lines "V x y z"; then segments "G px py pz dx dy dz len"
      in the world. Answers one line per segment: "miss", "unsure" (a hit
      near a triangle's edge, or two hits at nearly the same distance),
      or "hit f s p x y z nx ny nz | f1 f2 ...": the nearest hit's
      fraction of the segment's length, its set and primitive, its world
      point and the unit normal of its triangle in the set's coordinates
      (the corners taken in the walk's order), then the fractions of all
      hits, ascending. Triangles are found by Moller-Trumbore.

  isect_oracle.py cells FILE
      FILE: a line "C ox oy sx sy nx ny" (the grid's origin, spacing and
      cell counts in two dimensions), then segments "G x0 y0 x1 y1".
      Answers one line per segment: the cells "i j" whose interior the
      segment crosses (a 2-D DDA), shrunk by a hair so that touching a
      corner or running along a line is no crossing.

  isect_oracle.py grid FILE
      FILE: a line "A lower upper v anchored anchor", a line "C spacing
      origin n" (a grid chosen) and extents "E min max weight" of one
      axis. Answers "best cost spacing origin n" of a brute force over
      every candidate spacing (differences of the end points within
      lower..upper, and the two bounds) and every anchor (the end points,
      or the given anchor), then "chosen cost" of the grid given.
"""
import math
import sys

import numpy as np

EDGE = 1e-4


def tris_of(kind, nprims, lengths, verts):
    """The triangles of a set, corners as vertex positions in walk order."""
    out = []
    if kind == 3:
        for i in range(nprims):
            b = 3 * i
            out.append((i, (b, b + 1, b + 2)))
    elif kind == 4:
        for i in range(nprims):
            b = 4 * i
            out.append((i, (b, b + 1, b + 3)))
            out.append((i, (b + 3, b + 1, b + 2)))
    elif kind in (5, 8, 9):
        v = 0
        for i in range(nprims):
            n = abs(lengths[i])
            for j in range(n - 2):
                if kind == 5:
                    c = (v + j + 1, v + j, v + j + 2) if j & 1 else (v + j, v + j + 1, v + j + 2)
                else:
                    c = (v, v + j + 1, v + j + 2)
                out.append((i, c))
            v += n
    return out


def tris(lines):
    sets, segs = [], []
    for ln in lines:
        w = ln.split()
        if not w:
            continue
        if w[0] == "S":
            kind, nprims = int(w[1]), int(w[2])
            has_len = kind in (5, 8, 9)
            lengths = [int(x) for x in w[3:3 + nprims]] if has_len else []
            m = np.array([float(x) for x in w[3 + len(lengths):]]).reshape(4, 4)
            sets.append([kind, nprims, lengths, m, []])
        elif w[0] == "V":
            sets[-1][4].append([float(x) for x in w[1:4]])
        elif w[0] == "G":
            segs.append([float(x) for x in w[1:]])
    world = []
    for si, (kind, nprims, lengths, m, verts) in enumerate(sets):
        local = np.array(verts, dtype=float)
        wv = np.hstack([local, np.ones((len(local), 1))]) @ m
        wv = wv[:, :3]
        for prim, (i, j, k) in tris_of(kind, nprims, lengths, verts):
            n = np.cross(local[j] - local[i], local[k] - local[i])
            ln = np.linalg.norm(n)
            world.append((si, prim, wv[i], wv[j], wv[k], n / ln if ln > 0 else n))
    A = np.array([w[2] for w in world])
    E1 = np.array([w[3] for w in world]) - A
    E2 = np.array([w[4] for w in world]) - A
    out = []
    for px, py, pz, dx, dy, dz, length in segs:
        o = np.array([px, py, pz])
        d = np.array([dx, dy, dz])
        d = d / np.linalg.norm(d)
        # Moller-Trumbore over every triangle at once.
        p = np.cross(d, E2)
        det = np.einsum("ij,ij->i", E1, p)
        ok = np.abs(det) > 1e-12
        inv = np.where(ok, 1.0 / np.where(ok, det, 1.0), 0.0)
        s_ = o - A
        u = np.einsum("ij,ij->i", s_, p) * inv
        q = np.cross(s_, E1)
        v = (q @ d) * inv
        t = np.einsum("ij,ij->i", E2, q) * inv
        f = t / length
        w_ = 1 - u - v
        edge = np.minimum(np.minimum(u, v), w_)
        inside = ok & (u >= 0) & (v >= 0) & (w_ >= 0) & (f >= 0) & (f <= 1)
        nearly = ok & (edge > -EDGE) & (((edge < EDGE) & (f > -EDGE) & (f < 1 + EDGE)) |
                                        (np.abs(f) < EDGE) | (np.abs(f - 1) < EDGE))
        unsure = bool(nearly.any())
        hits = sorted((f[i], world[i][0], world[i][1], o + t[i] * d, world[i][5])
                      for i in np.nonzero(inside)[0])
        for a, b in zip(hits, hits[1:]):
            if b[0] - a[0] < 1e-4:
                unsure = True
        if unsure:
            out.append("unsure")
        elif not hits:
            out.append("miss")
        else:
            f0, si, prim, pt, n = hits[0]
            out.append("hit %.7g %d %d %.7g %.7g %.7g %.7g %.7g %.7g | %s" % (
                f0, si, prim, pt[0], pt[1], pt[2], n[0], n[1], n[2],
                " ".join("%.7g" % h[0] for h in hits)))
    return out


def cells(lines):
    grid, out = None, []
    for ln in lines:
        w = ln.split()
        if not w:
            continue
        if w[0] == "C":
            grid = [float(x) for x in w[1:5]] + [int(w[5]), int(w[6])]
            continue
        ox, oy, sx, sy, nx, ny = grid
        x0, y0, x1, y1 = [float(x) for x in w[1:]]
        u0, v0 = (x0 - ox) / sx, (y0 - oy) / sy
        u1, v1 = (x1 - ox) / sx, (y1 - oy) / sy
        # Parameters where the segment crosses grid lines, then the cell of
        # the midpoint of every piece between two of them.
        ts = {0.0, 1.0}
        for a, b in ((u0, u1), (v0, v1)):
            if a != b:
                lo, hi = sorted((a, b))
                for g in range(math.ceil(lo), math.floor(hi) + 1):
                    ts.add((g - a) / (b - a))
        ts = sorted(t for t in ts if 0 <= t <= 1)
        found = []
        for ta, tb in zip(ts, ts[1:]):
            if tb - ta < 1e-6:
                continue
            tm = 0.5 * (ta + tb)
            u, v = u0 + tm * (u1 - u0), v0 + tm * (v1 - v0)
            i, j = math.floor(u), math.floor(v)
            # A piece lying on a grid line belongs to no interior.
            if abs(u - round(u)) < 1e-6 and u1 == u0 or abs(v - round(v)) < 1e-6 and v1 == v0:
                continue
            if 0 <= i < nx and 0 <= j < ny and (i, j) not in found:
                found.append((i, j))
        out.append(" ".join("%d %d" % c for c in found))
    return out


def occurrences(ext, total, origin, n, d):
    occ = total
    for lo, hi, w in ext:
        m = math.trunc((lo - origin) / d + 0.5)
        g = origin + m * d
        if g < lo + 0.001 * d:
            m, g = m + 1, g + d
        while m < n and g < hi - 0.001 * d:
            occ += int(w)
            m, g = m + 1, g + d
    return occ


def grid(lines):
    ext = []
    for ln in lines:
        w = ln.split()
        if not w:
            continue
        if w[0] == "A":
            lower, upper, v = float(w[1]), float(w[2]), float(w[3])
            anchored, anchor = int(w[4]), float(w[5])
        elif w[0] == "C":
            chosen = (float(w[1]), float(w[2]), int(w[3]))
        elif w[0] == "E":
            ext.append((float(w[1]), float(w[2]), float(w[3])))
    pts = sorted({e[0] for e in ext} | {e[1] for e in ext})
    pmin, pmax = pts[0], pts[-1]
    total = sum(int(e[2]) for e in ext)
    ds = {b - a for a in pts for b in pts if b > a} | {lower, upper}
    lo = np.array([e[0] for e in ext])
    hi = np.array([e[1] for e in ext])
    w = np.array([int(e[2]) for e in ext])
    best = None
    for d in sorted(ds):
        if not (lower <= d <= upper) or d <= 0:
            continue
        a = np.array([anchor] if anchored else pts)
        origin = a - np.trunc((a - pmin) / d + 0.9999) * d
        n = np.trunc((pmax - origin) / d + 0.9999)
        # Lines strictly inside each extent (0.001 d from its ends), below n.
        o = origin[:, None]
        first = np.ceil((lo + 0.001 * d - o) / d)
        end = np.ceil((hi - 0.001 * d - o) / d)
        count = np.clip(np.minimum(end, n[:, None]) - first, 0, None)
        occ = total + (count * w).sum(axis=1)
        cost = np.where(n >= 1, np.maximum(n, 1) ** (-v) * occ, np.inf)
        k = int(np.argmin(cost))
        if best is None or cost[k] < best[0]:
            best = (cost[k], d, origin[k], int(n[k]))
    d, origin, n = chosen
    return ["best %.9g %.9g %.9g %d" % best,
            "chosen %.9g" % (n ** (-v) * occurrences(ext, total, origin, n, d))]


def main():
    mode, path = sys.argv[1], sys.argv[2]
    with open(path) as f:
        lines = f.read().splitlines()
    out = {"tris": tris, "cells": cells, "grid": grid}[mode](lines)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
