#!/usr/bin/env python3
"""What the coordinate-system tests expect, computed with numpy.

Matrices are row vectors: a point p maps to p M, the translation in row 3.
Heading turns about Z, pitch about X, roll about Y; a coordinate's
rotation is Ry(roll) Rx(pitch) Rz(heading).

  xform_oracle.py xform FILE
      One case per line: "KIND PREC CMD ; CMD ; ...", PREC f (float32) or
      d (float64). KIND scs or fcs: one command "mat OPS". KIND dcs: the
      setter sequence, each "mat OPS", "rot h p r", "trans x y z",
      "scale s", "scalexyz x y z", "coord x y z h p r" or "get" (the
      matrix read, which applies what the setters recorded). OPS compose a
      matrix from the identity, each post-multiplied: "T x y z", "R h p r",
      "S x y z", "H a b c" (a shear: rows (1 a b) (0 1 c) (0 0 1)). The
      node holds one child whose bound is the sphere
      ((1, 2, 3), 1) (for "far" cases: ((0, 0, 0), 1)).
      Answers per case one line: the 16 entries of the matrix, the 16 of
      its inverse (0s when singular), the bound's centre and radius, the
      maximum scale, and 1 when the bound holds the moved child sphere.

  xform_oracle.py quads FILE
      Lines "M" + 16 entries, then "Q x0 z0 x1 z1 y": a quad facing -Y
      over [x0, x1] x [z0, z1] at depth y. Answers per quad the same five
      numbers for the quad moved by the last matrix (which must keep it
      facing -Y, as translations and positive scales do).

  xform_oracle.py flatten FILE
      Lines "M" + 16 entries, then "P x y z" (points) and "N x y z"
      (normals). Answers per line the point times M, or the normal times
      the inverse transpose of M's upper 3x3, normalised.

"""
import sys

import numpy as np


def rot(h, p, r, t):
    h, p, r = np.radians([h, p, r])
    rz = np.array([[np.cos(h), np.sin(h), 0], [-np.sin(h), np.cos(h), 0], [0, 0, 1]])
    rx = np.array([[1, 0, 0], [0, np.cos(p), np.sin(p)], [0, -np.sin(p), np.cos(p)]])
    ry = np.array([[np.cos(r), 0, -np.sin(r)], [0, 1, 0], [np.sin(r), 0, np.cos(r)]])
    m = np.eye(4)
    m[:3, :3] = ry @ rx @ rz
    return m.astype(t)


def compose(tokens, t):
    m = np.eye(4, dtype=t)
    i = 0
    while i < len(tokens):
        op, a = tokens[i], [float(x) for x in tokens[i + 1:i + 4]]
        i += 4
        x = np.eye(4, dtype=t)
        if op == "T":
            x[3, :3] = a
        elif op == "S":
            x[0, 0], x[1, 1], x[2, 2] = a
        elif op == "H":
            x[0, 1], x[0, 2], x[1, 2] = a
        else:
            x = rot(*a, t)
        m = m @ x
    return m


def row_lengths(m):
    return np.sqrt((m[:3, :3].astype(np.float64) ** 2).sum(axis=1))


def stretch(m, prec):
    """A coordinate system's radius factor: the longest row when
    the rows are at right angles (then it is the largest singular value),
    else the smaller of two upper bounds of the largest singular value:
    the largest row sum of the rows' dot-product magnitudes, and the sum
    of the squared row lengths."""
    a = m[:3, :3].astype(np.float64)
    g = a @ a.T
    eps = np.finfo(np.float32 if prec == "f" else np.float64).eps
    d = np.diag(g)
    off = np.abs(g - np.diag(d))
    if (off <= 4 * eps * np.sqrt(np.outer(d, d))).all():
        return np.sqrt(d.max())
    return np.sqrt(min((d + off.sum(axis=1)).max(), d.sum()))


def dynamic(cmds, t, prec):
    """The matrix a dynamic coordinate system shows after the setters:
    built from position, orientation and per-axis scale, or set whole and
    then moved, turned (rebuilt from the orientation) or rescaled (each row
    brought to the new length; a row of length 0 keeps it)."""
    pos, hpr, scale = np.zeros(3), np.zeros(3), np.ones(3)
    whole, scaled = None, False
    for c in cmds:
        w = c.split()
        if w[0] == "get":
            continue
        a = [float(x) for x in w[1:]] if w[0] != "mat" else []
        if w[0] == "mat":
            whole = compose(w[1:], np.float64)
            pos = whole[3, :3].copy()
            hpr = np.zeros(3)
            lens = row_lengths(whole)
            scaled = not np.allclose(lens, 1, atol=1e-5)
            scale = lens if scaled else np.ones(3)
        elif w[0] in ("rot", "coord"):
            if w[0] == "coord":
                pos, a = np.array(a[:3]), a[3:]
            hpr = np.array(a)
            whole = None
        elif w[0] == "trans":
            pos = np.array(a)
            if whole is not None:
                whole[3, :3] = pos
        else:
            new = np.array(a * 3 if w[0] == "scale" else a)
            if whole is not None:
                lens = row_lengths(whole)
                for i in range(3):
                    if lens[i] != 0:
                        whole[i, :3] *= new[i] / lens[i]
                    else:
                        new[i] = 0
            scale, scaled = new, True
    if whole is not None:
        return whole.astype(t), scale
    m = rot(*hpr, np.float64)
    if scaled:
        m[:3, :3] = np.diag(scale) @ m[:3, :3]
    m[3, :3] = pos
    return m.astype(t), scale


def xform(lines):
    out = []
    for line in lines:
        far = line.startswith("far ")
        kind, prec, rest = (line[4:] if far else line).split(None, 2)
        t = np.float32 if prec == "f" else np.float64
        cmds = [c.strip() for c in rest.split(";")]
        if kind == "dcs":
            m, scale = dynamic(cmds, t, prec)
            ms = stretch(m, prec)
        else:
            m = compose(cmds[0].split()[1:], t)
            ms = stretch(m, prec) if kind == "scs" else 1.0
        if np.linalg.det(m.astype(np.float64)) != 0:
            inv = np.linalg.inv(m.astype(np.float64))
        else:
            inv = np.zeros((4, 4))
        c = np.array([0.0, 0.0, 0.0, 1.0]) if far else np.array([1.0, 2.0, 3.0, 1.0])
        centre = (c @ m.astype(np.float64))[:3]
        r = 1.0 * ms
        if kind in ("scs", "dcs") and prec == "d":
            centre32 = centre.astype(np.float32).astype(np.float64)
            r += np.abs(centre32).max() * np.sqrt(3) * 2.0 ** -23
        sv = np.linalg.svd(m.astype(np.float64)[:3, :3], compute_uv=False).max()
        holds = int(r >= sv * (1 - 1e-6))
        vals = list(m.astype(np.float64).ravel()) + list(inv.ravel()) + list(centre) + [r, ms, holds]
        out.append(" ".join("%.17g" % v for v in vals))
    return out


def quads(lines):
    m, out = None, []
    for line in lines:
        w = line.split()
        v = np.array([float(x) for x in w[1:]], dtype=np.float32)
        if w[0] == "M":
            m = v.astype(np.float64).reshape(4, 4)
            continue
        x0, z0, x1, z1, y = v.astype(np.float64)
        a = np.array([x0, y, z0, 1.0]) @ m
        b = np.array([x1, y, z1, 1.0]) @ m
        out.append("%.9g %.9g %.9g %.9g %.9g" % (min(a[0], b[0]), min(a[2], b[2]),
                                               max(a[0], b[0]), max(a[2], b[2]), a[1]))
    return out


def flatten(lines):
    """Points times M; normals times the inverse transpose of M's 3x3,
    normalised."""
    m, out = None, []
    for line in lines:
        w = line.split()
        v = np.array([float(x) for x in w[1:]], dtype=np.float32).astype(np.float64)
        if w[0] == "M":
            m = v.reshape(4, 4)
        elif w[0] == "P":
            out.append("%.9g %.9g %.9g" % tuple((np.append(v, 1) @ m)[:3]))
        else:
            n = v @ np.linalg.inv(m[:3, :3]).T
            out.append("%.9g %.9g %.9g" % tuple(n / np.linalg.norm(n)))
    return out


if __name__ == "__main__":
    path = sys.argv[2]
    with open(path) as f:
        lines = [l.strip() for l in f if l.strip()]
    print("\n".join({"xform": xform, "quads": quads, "flatten": flatten}[sys.argv[1]](lines)))
