#!/usr/bin/env python3
"""What the light tests expect, computed with numpy.

Matrices are row vectors: a point p maps to p M, the translation in row 3.
Heading turns about Z, pitch about X, roll about Y; a rotation of heading,
pitch and roll is Ry(roll) Rx(pitch) Rz(heading).

  lights_oracle.py euler < FILE
      Lines "h p r" (degrees). Answers per line row 1 of the rotation: the
      direction +Y turns to.

  lights_oracle.py bound < FILE
      Lines "x y z", the points of one set. Answers the centre and radius
      of the sphere around their box.

  lights_oracle.py texmat < FILE
      Lines "EYE" + 16 entries (eye to world, the channel's view), "LIGHT"
      + 16 (light to world), "SPOT x y z", "FRUST l r b t n f" (the light's
      frustum, perspective, at its near plane) and "BIAS d" (0: a projected
      texture, else the shadow's depth near). Answers the 16 entries of
      the texture matrix that takes OpenGL eye coordinates to the light's
      texture coordinates, column-major as OpenGL reports it.

  lights_oracle.py project < FILE
      The texmat lines, then "P x y z" world points and "EYEGL" + 16 (the
      model-view matrix, column-major). Answers per point the texture
      coordinates s/q, t/q, r/q.
"""
import sys

import numpy as np


def rot(h, p, r):
    h, p, r = np.radians([h, p, r])
    rz = np.array([[np.cos(h), np.sin(h), 0], [-np.sin(h), np.cos(h), 0], [0, 0, 1]])
    rx = np.array([[1, 0, 0], [0, np.cos(p), np.sin(p)], [0, -np.sin(p), np.cos(p)]])
    ry = np.array([[np.cos(r), 0, -np.sin(r)], [0, 1, 0], [np.sin(r), 0, np.cos(r)]])
    return ry @ rx @ rz


def rot_x(deg):
    a = np.radians(deg)
    m = np.eye(4)
    # Row-vector form of a turn by `deg` about +X.
    m[1, 1], m[1, 2], m[2, 1], m[2, 2] = np.cos(a), np.sin(a), -np.sin(a), np.cos(a)
    return m


def turn_onto(a, b):
    """Row-vector rotation taking unit a onto unit b."""
    a = a / np.linalg.norm(a)
    v = np.cross(a, b)
    c = float(np.dot(a, b))
    if np.linalg.norm(v) < 1e-12:
        if c > 0:
            return np.eye(4)
        axis = np.cross(a, [1, 0, 0]) if abs(a[0]) < 0.9 else np.cross(a, [0, 1, 0])
        axis /= np.linalg.norm(axis)
        r3 = 2 * np.outer(axis, axis) - np.eye(3)
    else:
        k = np.array([[0, -v[2], v[1]], [v[2], 0, -v[0]], [-v[1], v[0], 0]])
        r3 = np.eye(3) + k + k @ k / (1 + c)  # column form
    m = np.eye(4)
    m[:3, :3] = r3.T
    return m


def frustum(l, r, b, t, n, f):
    """OpenGL's perspective matrix, column form."""
    return np.array([[2 * n / (r - l), 0, (r + l) / (r - l), 0],
                     [0, 2 * n / (t - b), (t + b) / (t - b), 0],
                     [0, 0, -(f + n) / (f - n), -2 * f * n / (f - n)],
                     [0, 0, -1, 0]])


def texmat(d):
    eye = np.array(d["EYE"]).reshape(4, 4)
    light = np.array(d["LIGHT"]).reshape(4, 4)
    spot = np.array(d["SPOT"])
    l, r, b, t, n, f = d["FRUST"]
    bias = d["BIAS"][0]
    m = rot_x(90) @ eye @ np.linalg.inv(light)
    if np.linalg.norm(spot) > 0:
        m = m @ turn_onto(spot, np.array([0.0, 1.0, 0.0]))
    m = m @ rot_x(-90) @ frustum(l, r, b, t, n, f).T
    rs = (1 - bias) * 0.5 if bias else 1.0
    bm = np.diag([0.5, 0.5, rs, 1.0])
    bm[3, :3] = [0.5, 0.5, rs if bias else 0.0]
    return m @ bm


def read():
    d = {"P": []}
    for line in sys.stdin:
        w = line.split()
        if not w:
            continue
        if w[0] == "P":
            d["P"].append([float(x) for x in w[1:]])
        else:
            d[w[0]] = [float(x) for x in w[1:]]
    return d


def main():
    mode = sys.argv[1]
    if mode == "euler":
        for line in sys.stdin:
            if line.strip():
                print(" ".join("%.9g" % v for v in rot(*map(float, line.split()))[1]))
    elif mode == "bound":
        pts = np.array([[float(x) for x in l.split()] for l in sys.stdin if l.strip()])
        lo, hi = pts.min(axis=0), pts.max(axis=0)
        c = (lo + hi) / 2
        print(" ".join("%.9g" % v for v in list(c) + [np.linalg.norm(hi - lo) / 2]))
    elif mode == "texmat":
        m = texmat(read())
        # Row-vector form stored row by row is OpenGL's column-major order.
        print(" ".join("%.9g" % v for v in m.reshape(16)))
    elif mode == "project":
        d = read()
        m = texmat(d)
        mv = np.array(d["EYEGL"]).reshape(4, 4)  # column-major: rows are columns
        for p in d["P"]:
            e = np.array(p + [1.0]) @ mv  # GL eye coordinates
            s = e @ m
            print(" ".join("%.9g" % v for v in s[:3] / s[3]))


main()
