#!/usr/bin/env python3
"""What the pseudo-loaders' tests expect, computed with numpy.

Matrices are row vectors: a point p maps to p M, the translation in row 3.
Heading turns about Z, pitch about X, roll about Y; a rotation is
Ry(roll) Rx(pitch) Rz(heading).

  pseudo_oracle.py points < LINES
      First line "KIND PREC a b c": KIND rot (heading, pitch, roll in
      degrees), trans (x, y, z) or scale (a), PREC f (the matrix made in
      float32) or d (float64). Then one point "x y z" a line. Answers each
      point times the matrix, in float64, "%.17g %.17g %.17g".

  pseudo_oracle.py lods < LINES
      One LOD a line: "N" then N matrices of 16 entries, outermost first,
      then "R" and its ranges, then "T" and its transitions. The scale s is
      the cube root of |det| of the upper 3x3 of the matrices' product.
      Answers "s", the ranges times s, "|", the transitions times s, and s
      for every boundary from the number of transitions up to the number
      of ranges - 1.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'zt',
                                'xform'))
from xform_oracle import rot  # noqa: E402


def points(lines):
    kind, prec, *args = lines[0].split()
    a = [float(x) for x in args]
    m = np.eye(4)
    if kind == 'rot':
        m = rot(*a, np.float64)
    elif kind == 'trans':
        m[3, :3] = a
    else:
        m[0, 0] = m[1, 1] = m[2, 2] = a[0]
    if prec == 'f':
        m = m.astype(np.float32).astype(np.float64)
    for line in lines[1:]:
        if line.strip():
            p = np.array([float(x) for x in line.split()] + [1.0])
            q = p @ m
            print('%.17g %.17g %.17g' % tuple(q[:3]))


def lods(lines):
    for line in lines:
        tok = line.split()
        if not tok:
            continue
        n = int(tok[0])
        m = np.eye(4)
        for i in range(n):
            # Outermost first: the inner matrix applies first.
            mi = np.array([float(x) for x in tok[1 + 16 * i:17 + 16 * i]]).reshape(4, 4)
            m = mi @ m
        rest = tok[1 + 16 * n:]
        t_at = rest.index('T')
        ranges = [float(x) for x in rest[1:t_at]]
        trans = [float(x) for x in rest[t_at + 1:]]
        s = abs(np.linalg.det(m[:3, :3])) ** (1.0 / 3.0)
        out = [s] + [r * s for r in ranges] + ['|'] + [t * s for t in trans]
        out += [s] * max(0, len(ranges) - len(trans))
        print(' '.join(x if isinstance(x, str) else '%.9g' % x for x in out))


if __name__ == '__main__':
    {'points': points, 'lods': lods}[sys.argv[1]](sys.stdin.read().splitlines())
