#!/usr/bin/env python3
"""What the walk tests expect, computed independently with numpy in double
precision.

  walks_oracle.py cull FILE
      FILE: a line "F" with the frustum's 24 corner coordinates (near
      lower-left, lower-right, upper-left, upper-right, then far the same),
      then one line per geode "B lox loy loz hix hiy hiz". Answers one line
      per geode: "sphere_meets sphere_out box_meets box_out cx cy cz r",
      where the sphere is the one around the box (centre of the box, radius
      its half diagonal), *_meets is 1 when the volume clearly meets the
      frustum, *_out is 1 when it lies clearly beyond one of its planes;
      volumes near a boundary answer 0 for both.

  walks_oracle.py isect FILE
      FILE: an optional line "M" with 16 matrix entries (row vectors: a
      point p maps to p M), lines "S cx cy cz r" (spheres, in the
      coordinates the matrix maps to the world) and lines "G px py pz dx dy
      dz len" (world segments). Answers one line per segment: "miss",
      "unsure" (a candidate near an end or near another candidate), or
      "hit i t x y z nx ny nz": the nearest point where the segment enters
      a sphere it starts outside of, or leaves one it starts inside of, in
      the spheres' coordinates (t is the distance there).
"""
import sys

import numpy as np

TOL = 1e-3


def frustum(corners):
    c = np.array(corners, dtype=float).reshape(8, 3)
    nll, nlr, nul, nur, fll, flr, ful, fur = c
    faces = [
        [nll, nlr, nur, nul],
        [fll, flr, fur, ful],
        [nll, nul, ful, fll],
        [nlr, nur, fur, flr],
        [nll, nlr, flr, fll],
        [nul, nur, fur, ful],
    ]
    centre = c.mean(axis=0)
    planes = []
    for f in faces:
        n = np.cross(f[1] - f[0], f[2] - f[0])
        if np.linalg.norm(n) < 1e-12:
            n = np.cross(f[2] - f[0], f[3] - f[0])
        n = n / np.linalg.norm(n)
        if np.dot(n, centre - f[0]) > 0:
            n = -n
        planes.append((n, np.dot(n, f[0])))
    edges = [nlr - nll, nul - nll, fll - nll, flr - nlr, ful - nul, fur - nur]
    return c, faces, planes, edges


def polygon_distances(points, poly):
    """Distance from each point (N x 3) to a convex planar polygon."""
    poly = np.array(poly)
    n = np.cross(poly[1] - poly[0], poly[2] - poly[0])
    n = n / np.linalg.norm(n)
    d = (points - poly[0]) @ n
    q = points - np.outer(d, n)
    signs = []
    for i in range(len(poly)):
        a, b = poly[i], poly[(i + 1) % len(poly)]
        signs.append(np.cross(b - a, q - a) @ n)
    signs = np.array(signs)
    inside = np.all(signs >= 0, axis=0) | np.all(signs <= 0, axis=0)
    best = np.full(len(points), np.inf)
    for i in range(len(poly)):
        a, b = poly[i], poly[(i + 1) % len(poly)]
        ab = b - a
        t = np.clip((points - a) @ ab / np.dot(ab, ab), 0, 1)
        best = np.minimum(best, np.linalg.norm(points - (a + np.outer(t, ab)), axis=1))
    return np.where(inside, np.abs(d), best)


def cull(lines):
    corners, faces, planes, edges = None, None, None, None
    boxes = []
    for line in lines:
        f = line.split()
        if not f:
            continue
        if f[0] == "F":
            corners, faces, planes, edges = frustum([float(x) for x in f[1:]])
        else:
            boxes.append([float(x) for x in f[1:]])
    boxes = np.array(boxes).reshape(-1, 6)
    lo, hi = boxes[:, :3], boxes[:, 3:]
    centre = (lo + hi) / 2
    half = (hi - lo) / 2
    r = np.linalg.norm(half, axis=1)

    # Spheres: the distance to the frustum (0 inside, else to the nearest
    # face) and how far beyond its farthest plane the centre lies.
    beyond = np.max(np.array([centre @ n - d for n, d in planes]), axis=0)
    dist = np.min(np.array([polygon_distances(centre, f) for f in faces]), axis=0)
    dist = np.where(beyond <= 0, 0.0, dist)
    sphere_meets = dist < r - TOL
    sphere_out = beyond > r + TOL

    # Boxes: wholly beyond one plane, and the separating axes of a box and
    # a convex polyhedron (box axes, face normals, their edges' crosses).
    box_out = np.zeros(len(boxes), dtype=bool)
    for n, d in planes:
        nearest = centre @ n - half @ np.abs(n)
        box_out |= nearest - d > TOL
    axes = [np.eye(3)[k] for k in range(3)] + [n for n, _ in planes]
    for k in range(3):
        for e in edges:
            a = np.cross(np.eye(3)[k], e)
            if np.linalg.norm(a) > 1e-9:
                axes.append(a / np.linalg.norm(a))
    box_meets = np.ones(len(boxes), dtype=bool)
    for a in axes:
        c, h = centre @ a, half @ np.abs(a)
        pf = corners @ a
        overlap = np.minimum(c + h, pf.max()) - np.maximum(c - h, pf.min())
        box_meets &= overlap >= TOL
    for i in range(len(boxes)):
        print(int(sphere_meets[i]), int(sphere_out[i]), int(box_meets[i]), int(box_out[i]),
              *("%.9g" % x for x in (*centre[i], r[i])))


def isect(lines):
    m = np.eye(4)
    spheres = []
    segs = []
    for line in lines:
        f = line.split()
        if not f:
            continue
        v = [float(x) for x in f[1:]]
        if f[0] == "M":
            m = np.array(v).reshape(4, 4)
        elif f[0] == "S":
            spheres.append(v)
        elif f[0] == "G":
            segs.append(v)
    inv = np.linalg.inv(m)
    for s in segs:
        p = np.append(np.array(s[0:3]), 1.0) @ inv
        d = np.append(np.array(s[3:6]), 0.0) @ inv
        p, d = p[:3], d[:3]
        scale = np.linalg.norm(d)
        d = d / scale
        length = s[6] * scale
        cands = []
        for i, (cx, cy, cz, r) in enumerate(spheres):
            c = np.array([cx, cy, cz])
            v = p - c
            b = np.dot(d, v)
            disc = b * b - (np.dot(v, v) - r * r)
            if disc < 0:
                continue
            root = np.sqrt(disc)
            if root < 1e-3:
                cands.append((None, i))  # grazing
                continue
            t1, t2 = -b - root, -b + root
            if t1 > 0:
                cands.append((t1, i))
            elif t2 > 0:
                cands.append((t2, i))
        near = [(t, i) for t, i in cands if t is None or t <= length + 1e-3]
        if not near:
            print("miss")
            continue
        if any(t is None for t, _ in near):
            print("unsure")
            continue
        near.sort()
        t, i = near[0]
        if t < 1e-3 or abs(t - length) < 1e-3 or (len(near) > 1 and near[1][0] - t < 1e-3):
            print("unsure")
            continue
        point = p + t * d
        c = np.array(spheres[i][:3])
        n = (point - c) / np.linalg.norm(point - c)
        print("hit", i, *("%.9g" % x for x in (t, *point, *n)))


def main():
    mode, path = sys.argv[1], sys.argv[2]
    with open(path) as f:
        lines = f.read().splitlines()
    {"cull": cull, "isect": isect}[mode](lines)


if __name__ == "__main__":
    main()
