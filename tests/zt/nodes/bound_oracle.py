#!/usr/bin/python3
"""The bound tests' second opinion: reads scenes the tests dumped and checks
each dynamic group's sphere with numpy, in double precision, against the
sphere built around its children's as the toolkit's bounds are built.

    bound_oracle.py FILE

FILE holds cases, each

    case NAME
    node ID STATIC CX CY CZ R      (STATIC 1 for a fixed bound)
    child PARENT CHILD
    end

For every case one line: "NAME ok", or "NAME" and what failed. A dynamic
group's sphere must contain the sphere of every node below it (empty ones
aside) and be no larger than the sphere built around its children's.

Needs numpy (Debian's python3-numpy for /usr/bin/python3)."""
import sys

import numpy as np

TOLERANCE = 1e-5


def extend(c, r, sc, sr):
    """The sphere (c, r) grown to hold (sc, sr)."""
    if sr < 0:
        return c, r
    if r < 0:
        return sc.copy(), sr
    d2 = float(np.sum((sc - c) ** 2))
    if d2 <= 1e-20:
        return c, max(r, sr)
    if (r - sr) ** 2 >= d2:
        return (c, r) if r >= sr else (sc.copy(), sr)
    d = np.sqrt(d2)
    u = (sc - c) / d
    return ((c - r * u) + (sc + sr * u)) / 2, (r + d + sr) / 2


def around(spheres):
    """The sphere around spheres [(centre, radius)]."""
    if not spheres:
        return np.zeros(3), -1.0
    if len(spheres) == 1:
        return spheres[0]
    largest = max(range(len(spheres)), key=lambda i: (spheres[i][1], -i))
    c, r = spheres[largest][0].copy(), spheres[largest][1]
    first_out, lo, hi, outside = None, None, None, 0
    for i, (sc, sr) in enumerate(spheres):
        if i == largest or sr < 0:
            continue
        if first_out is None:
            if np.sum((sc - c) ** 2) <= (r - sr) ** 2:
                continue
            first_out = i
            lo, hi = c - r, c + r
        lo, hi = np.minimum(lo, sc - sr), np.maximum(hi, sc + sr)
        outside += 1
    if outside == 0:
        return c, r
    if outside == 1:
        return extend(c, r, *spheres[first_out])
    c = (lo + hi) / 2
    r = float(np.max(hi - lo)) / 2
    for sc, sr in spheres:
        if sr < 0:
            continue
        d2 = float(np.sum((sc - c) ** 2))
        if d2 > (sr - r) ** 2:
            r = sr + np.sqrt(d2)
    return c, r


def check(name, nodes, children):
    problems = []

    def below(n, seen):
        for k in children.get(n, []):
            if k not in seen:
                seen.add(k)
                below(k, seen)
        return seen

    for g, kids in children.items():
        fixed, c, r = nodes[g]
        if fixed:
            continue
        for d in below(g, set()):
            _, dc, dr = nodes[d]
            if dr < 0:
                continue
            reach = np.sqrt(np.sum((dc - c) ** 2)) + dr
            if reach > r + TOLERANCE * max(1.0, r):
                problems.append("node %d does not hold node %d (%.7g > %.7g)" % (g, d, reach, r))
        _, built = around([(nodes[k][1], nodes[k][2]) for k in kids])
        if r > built + TOLERANCE * max(1.0, built):
            problems.append("node %d radius %.7g is larger than %.7g" % (g, r, built))
    print(name, "ok" if not problems else "; ".join(problems))


def main():
    nodes, children, name = {}, {}, None
    with open(sys.argv[1]) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "case":
                nodes, children, name = {}, {}, words[1]
            elif words[0] == "node":
                nodes[int(words[1])] = (words[2] == "1",
                                        np.array([float(w) for w in words[3:6]]),
                                        float(words[6]))
            elif words[0] == "child":
                children.setdefault(int(words[1]), []).append(int(words[2]))
            elif words[0] == "end":
                check(name, nodes, children)


if __name__ == "__main__":
    main()
