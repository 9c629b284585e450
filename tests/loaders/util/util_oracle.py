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

  Clip-centre records: "X w h M" (the clip texture's virtual size and the
  16 entries of the matrix from the clip-centre node's coordinates to the
  world), "U ax ay az as at bx .. ct" (a triangle of the reference node,
  with the texture coordinates of its corners), "G w h" and 16 numbers (the
  texgen node's clip texture size and its generator's planes S, T, R, Q), then lines "E x y z" (eyes in
  the world). Answers per eye "C cs ct gs gt": the centre through the
  reference node's closest point and through the planes (s and t held in
  [0, 1], times the virtual size, truncated; -1 -1 when there is none).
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


def centre(s, t, size):
    if not (np.isfinite(s) and np.isfinite(t)):
        return -1, -1
    return (int(min(max(s, 0.0), 1.0) * size[0]), int(min(max(t, 0.0), 1.0) * size[1]))


def weights(p, a, b, c):
    # Barycentric weights of p, a point of triangle abc.
    e = np.column_stack((b - a, c - a))
    u, v = np.linalg.lstsq(e, p - a, rcond=None)[0]
    return 1 - u - v, u, v


def clip_centres(size, to_world, ref, gen_size, planes, eyes):
    to_node = np.linalg.inv(to_world)
    for e in eyes:
        q = (np.append(e, 1.0) @ to_node)[:3]
        best, st = None, None
        for pts, uv in ref:
            p = closest(q, *pts)
            if best is None or np.linalg.norm(p - q) < np.linalg.norm(best - q):
                best, st = p, sum(w * c for w, c in zip(weights(p, *pts), uv))
        c = centre(st[0], st[1], size) if best is not None else (-1, -1)
        g = planes @ np.append(q, 1.0)
        gc = centre(g[0] / g[3], g[1] / g[3], gen_size) if g[3] != 0 else (-1, -1)
        print("C %d %d %d %d" % (*c, *gc))


def main():
    tris, queries = [], []
    size, to_world, ref, gen_size, planes, eyes = None, None, [], None, None, []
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
            elif v[0] == "X":
                size = (int(v[1]), int(v[2]))
                to_world = np.array([float(x) for x in v[3:19]]).reshape(4, 4)
            elif v[0] == "U":
                n = np.array([float(x) for x in v[1:16]]).reshape(3, 5)
                ref.append((n[:, :3], n[:, 3:]))
            elif v[0] == "G":
                gen_size = (int(v[1]), int(v[2]))
                planes = np.array([float(x) for x in v[3:19]]).reshape(4, 4)
            elif v[0] == "E":
                eyes.append(np.array([float(x) for x in v[1:4]]))
    if eyes:
        clip_centres(size, to_world, ref, gen_size, planes, eyes)
        return
    pts = np.array([p for t in tris for p in t])
    lo, hi = pts.min(axis=0), pts.max(axis=0)
    print("B %.9g %.9g %.9g %.9g %.9g %.9g" % (*lo, *hi))
    for q in queries:
        best = min((closest(q, *t) for t in tris), key=lambda p: np.linalg.norm(p - q))
        print("P %.9g %.9g %.9g %.9g" % (*best, np.linalg.norm(best - q)))


main()
