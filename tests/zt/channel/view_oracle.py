#!/usr/bin/python3
"""The channel view tests' second opinion, written from the definitions of
a channel's view, view offsets and frustum: reads a table of cases and
prints, for each, the offset view matrix, the world frustum's near and far
corners and its six planes, its fields of view, the near pixel distance
and the squared field-of-view factor of LOD ranges.

    view_oracle.py CASES

A line of CASES:
    name kind a b c d near far W H auto  x y z h p r  ox oy oz oh op or  view ax ay az angle
kind: fov (a, b: horizontal, vertical), persp or ortho (a-d: left, right,
bottom, top at the near plane), simple (a: the field of view). W H: the
pixel size the channel follows (0 0: no pipe window). auto: the auto
aspect set last (-1: none). view: hpr (the view from position and
heading, pitch, roll) or mat (a rotation of `angle` degrees about the
axis, with the position as translation).

The channel applies, in this order: near and far, the frustum, the auto
aspect, the view, the offsets.

Needs numpy (Debian's python3-numpy for /usr/bin/python3)."""
import math
import sys

import numpy as np

REF = 512.0 / math.tan(math.radians(22.5))  # 1236.0773


def snap(v):
    return [0.0 if abs(x) < 1e-7 else x for x in v]


def rot_x(a):
    c, s = math.cos(math.radians(a)), math.sin(math.radians(a))
    return np.array([[1, 0, 0], [0, c, s], [0, -s, c]])


def rot_y(a):
    c, s = math.cos(math.radians(a)), math.sin(math.radians(a))
    return np.array([[c, 0, -s], [0, 1, 0], [s, 0, c]])


def rot_z(a):
    c, s = math.cos(math.radians(a)), math.sin(math.radians(a))
    return np.array([[c, s, 0], [-s, c, 0], [0, 0, 1]])


def coord(xyz, hpr):
    """Row vectors: roll about Y, then pitch about X, then heading about Z,
    then the translation."""
    m = np.eye(4)
    m[:3, :3] = rot_y(hpr[2]) @ rot_x(hpr[1]) @ rot_z(hpr[0])
    m[3, :3] = xyz
    return m


def axis_rot(xyz, axis, angle):
    """Rodrigues' rotation, as a row-vector matrix (the transpose of the
    column-vector one)."""
    k = np.array(axis, float)
    k /= np.linalg.norm(k)
    a = math.radians(angle)
    K = np.array([[0, -k[2], k[1]], [k[2], 0, -k[0]], [-k[1], k[0], 0]])
    r = np.eye(3) + math.sin(a) * K + (1 - math.cos(a)) * (K @ K)
    m = np.eye(4)
    m[:3, :3] = r.T
    m[3, :3] = xyz
    return m


class Frustum:
    def __init__(self):
        self.ortho = False
        self.n, self.f = 1.0, 1000.0
        self.simple(45.0)

    def simple(self, fov):
        self.ortho = False
        h = self.n * math.tan(math.radians(fov) / 2)
        self.l, self.r, self.b, self.t = -h, h, -h, h

    def persp(self, l, r, b, t):
        self.ortho = False
        self.l, self.r, self.b, self.t = l, r, b, t

    def make_ortho(self, l, r, b, t):
        self.ortho = True
        self.l, self.r, self.b, self.t = l, r, b, t

    def near_far(self, n, f):
        if not self.ortho:
            s = n / self.n
            self.l, self.r, self.b, self.t = (self.l * s, self.r * s, self.b * s, self.t * s)
        self.n, self.f = n, f

    def aspect(self, mode, a):
        w, h = self.r - self.l, self.t - self.b
        cx, cz = (self.l + self.r) / 2, (self.b + self.t) / 2
        if mode == 2:
            h = w / a
        elif mode == 1:
            w = h * a
        else:
            return
        self.l, self.r, self.b, self.t = cx - w / 2, cx + w / 2, cz - h / 2, cz + h / 2

    def corners(self):
        """Near then far: lower-left, lower-right, upper-left, upper-right."""
        n, f = self.n, self.f
        near = [(self.l, n, self.b), (self.r, n, self.b), (self.l, n, self.t), (self.r, n, self.t)]
        s = 1.0 if self.ortho else f / n
        far = [(x * s, f, z * s) for x, _, z in near]
        return np.array(near + far, float)

    def fov(self):
        if self.ortho:
            return 0.0, 0.0

        def angle(a, b):
            return math.degrees(math.atan2(b, self.n) - math.atan2(a, self.n))

        return angle(self.l, self.r), angle(self.b, self.t)


def plane(p0, p1, p2, inside):
    n = np.cross(p1 - p0, p2 - p0)
    n /= np.linalg.norm(n)
    d = n @ p0
    if n @ inside > d:
        n, d = -n, -d
    return list(n) + [d]


def planes(c):
    """Left, right, near, far, bottom, top: outward normals, n.p <= d inside."""
    mid = c.mean(axis=0)
    ll, lr, ul, ur, fll, flr, ful, fur = c
    return (plane(ll, ul, fll, mid) + plane(lr, ur, flr, mid) + plane(ll, lr, ul, mid) +
            plane(fll, flr, ful, mid) + plane(ll, lr, fll, mid) + plane(ul, ur, ful, mid))


def case(fields):
    name, kind = fields[0], fields[1]
    a, b, c, d, n, f, W, H, auto = map(float, fields[2:11])
    xyz, hpr = snap(map(float, fields[11:14])), snap(map(float, fields[14:17]))
    oxyz, ohpr = snap(map(float, fields[17:20])), snap(map(float, fields[20:23]))
    view = fields[23]
    axis, angle = list(map(float, fields[24:27])), float(fields[27])

    fr = Frustum()
    mode = 2
    window = W > 0 and H > 0

    def follow():
        if window:
            fr.aspect(mode, W / H)

    follow()
    fr.near_far(n, f)
    if kind == "fov":
        given_h, given_v = 0 < a < 180, 0 < b < 180
        if given_h and given_v:
            th, tv = math.tan(math.radians(a) / 2), math.tan(math.radians(b) / 2)
            fr.persp(-n * th, n * th, -n * tv, n * tv)
            mode = 0
        elif given_h:
            mode = 2
            fr.simple(a)
        elif given_v:
            mode = 1
            fr.simple(b)
        else:
            mode = 1
            fr.simple(45.0)
    elif kind == "persp":
        fr.persp(a, b, c, d)
        mode = 0
    elif kind == "ortho":
        fr.make_ortho(a, b, c, d)
        mode = 0
    else:
        fr.simple(a)
    follow()
    if auto >= 0 and auto != mode:
        mode = int(auto)
        follow()

    vm = coord(xyz, hpr) if view == "hpr" else axis_rot(xyz, axis, angle)
    vm[np.abs(vm) < 1e-7] = 0.0
    off = coord(oxyz, ohpr)
    has_off = any(v != 0 for v in oxyz + ohpr)
    ovm = off @ vm if has_off else vm

    eye = fr.corners()
    world = np.hstack([eye, np.ones((8, 1))]) @ ovm
    world = world[:, :3]
    fh, fv = fr.fov()
    if window:
        if fh <= 0 or fv <= 0:
            npd, t = 1.0, 1.0
        else:
            x = 0.5 * int(W) / math.tan(math.radians(fh) / 2)
            y = 0.5 * int(H) / math.tan(math.radians(fv) / 2)
            npd = max(x, y)
            t = REF / npd
    else:
        npd, t = REF, 1.0
    values = list(ovm.flatten()) + list(world.flatten()) + planes(world) + [fh, fv, npd, t * t]
    print(name, " ".join("%.9g" % v for v in values))


def main():
    with open(sys.argv[1]) as f:
        for line in f:
            if line.strip():
                case(line.split())


if __name__ == "__main__":
    main()
