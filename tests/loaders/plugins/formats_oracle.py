"""Files of the poly, lsa, bpoly, kvo and bin formats, written byte by
byte from the formats' layouts (no other tool here writes them), and the
triangles a loader must make of them, computed with numpy.

    formats_oracle.py DIR   writes DIR/<name>.<ext>, DIR/<name>.tris (one
                            triangle a line: three corners of position,
                            normal, colour r g b a, texture coordinate)
                            and DIR/<name>.stats (the statistics lines
                            after "  Input Data:")

Polygons are convex and split as a fan from their first corner;
triangles without area are left out. A polygon with normals at every
corner is turned to face them (their sum against its area normal);
polygons without normals get the unit normal of each triangle, unless
the format is unlit. A colour of -1 -1 -1 -1 stands for the load's random
colour.
"""
import struct
import sys

import numpy as np

RNG = np.random.default_rng(70)
RANDOM = (-1.0, -1.0, -1.0, -1.0)


def r4(x):
    return float(np.float32(round(float(x), 4)))


def convex_polygon(n, centre, scale=1.0):
    """n corners of a regular polygon in a random plane, rounded."""
    axis = RNG.normal(size=3)
    axis /= np.linalg.norm(axis)
    u = np.cross(axis, [0.3, 0.5, 0.7])
    u /= np.linalg.norm(u)
    v = np.cross(axis, u)
    return [[r4(c) for c in centre + scale * (np.cos(a) * u + np.sin(a) * v)]
            for a in np.arange(n) * 2 * np.pi / n]


def newell(p):
    s = np.zeros(3)
    for i in range(len(p)):
        a, b = p[i], p[(i + 1) % len(p)]
        s += [(a[1] - b[1]) * (a[2] + b[2]), (a[2] - b[2]) * (a[0] + b[0]),
              (a[0] - b[0]) * (a[1] + b[1])]
    return s


def triangles(corners, lit=True):
    """corners: dicts of p, and n, c, t when bound per corner; "prim" the
    colour of the polygon when colours are not per corner."""
    p = np.array([c["p"] for c in corners], dtype=np.float64)
    area = newell(p)
    size = np.linalg.norm(area)
    if size == 0:
        return []
    if all("n" in c for c in corners):
        given = np.sum([c["n"] for c in corners], axis=0)
        if np.dot(given, area) < 0:
            corners = corners[::-1]
            p = p[::-1]
    out = []
    for k in range(1, len(p) - 1):
        cross = np.cross(p[k] - p[0], p[k + 1] - p[0])
        if np.linalg.norm(cross) <= size * 1e-7:
            continue
        facet = cross / np.linalg.norm(cross) if lit else np.zeros(3)
        tri = []
        for i in (0, k, k + 1):
            c = corners[i]
            tri += list(c["p"]) + list(c.get("n", facet)) + list(c.get("c", c.get("prim"))) + \
                list(c.get("t", (0.0, 0.0)))
        out.append(" ".join("%.9g" % x for x in tri))
    return out


def save(d, name, ext, data, tris, stats):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open("%s/%s.%s" % (d, name, ext), mode) as f:
        f.write(data)
    with open("%s/%s.tris" % (d, name), "w") as f:
        f.write("\n".join(tris) + "\n")
    with open("%s/%s.stats" % (d, name), "w") as f:
        f.write("\n".join(stats) + "\n")


def fmt(v):
    return "%.4f" % v


def poly(d):
    # Polygons by point number; the points of the first seven polygons lie
    # on convex polygons, the last reuses points of others.
    groups = [[0, 4, 8], [1, 2, 3, 5], [6, 7], [9, 10, 11, 12, 13], [14, 15, 16],
              [17, 18, 19, 20], [21, 22, 23], [3, 0, 1]]
    own = {3: (0.0, 1.0, 0.0, 1.0), 6: (0.25, 0.5, 0.75, 0.5)}
    points = [{} for _ in range(24)]
    for idx in groups[:7]:
        shape = convex_polygon(len(idx), RNG.uniform(-20, 20, 3), 2.0)
        for k, i in enumerate(idx):
            points[i]["p"] = shape[k]
    lines = ["# points first", "", "POINTS"]
    for i, p in enumerate(points):
        text = "%d: %s" % (100 + i, " ".join(fmt(x) for x in p["p"]))
        if i % 3 != 2:
            c = [r4(x) for x in RNG.uniform(0, 1, 4)]
            if i % 4 == 0:
                c[3] = 1.0
                text += " c(%s)" % ",".join(fmt(x) for x in c[:3])
            else:
                text += " <c(%s)" % ",".join(fmt(x) for x in c)
            p["c"] = c
        if i % 4 != 3:
            p["n"] = [r4(x) for x in RNG.uniform(-1, 1, 3)]
            text += "  n(%s)" % ",".join(fmt(x) for x in p["n"])
        if i % 5 != 4:
            p["t"] = [r4(x) for x in RNG.uniform(0, 1, 2)]
            text += " uv(%s)" % ",".join(fmt(x) for x in p["t"])
        lines.append(text + (" trailing words" if i == 7 else ""))
    lines += ["! polygons next", "   Polys"]
    # The record's colour slots: a corner's colour is written to its slot
    # whether or not the polygon binds colours per corner; slot 0 is the
    # colour of polygons that do not.
    slot = [RANDOM]
    tris, count = [], 0
    for g, idx in enumerate(groups):
        text = "%d: %s" % (g + 1, " ".join(str(i + 1) for i in idx))
        colour = own.get(g)
        if colour:
            text += " <c(%s)" % ",".join(fmt(x) for x in colour)
        lines.append(text)
        every = {a: all(a in points[j] for j in idx) for a in ("c", "n", "t")}
        corners = []
        for k, i in enumerate(idx):
            pt = points[i]
            while len(slot) <= k:
                slot.append(RANDOM)
            if colour or "c" in pt:
                slot[k] = colour or pt["c"]
            c = {"p": pt["p"]}
            for a in ("n", "t"):
                if every[a]:
                    c[a] = pt[a]
            if colour or every["c"]:
                c["c"] = colour or pt["c"]
            corners.append(c)
        if len(idx) < 3:
            continue
        for c in corners:
            c["prim"] = slot[0]
        count += 1
        tris += triangles(corners)
    lines.append("the end")
    save(d, "points", "poly", "\n".join(lines) + "\n", tris,
         ["    Input vertices:     %8d" % len(points), "    Input polygons:     %8d" % count])


def packed(rgb):
    return rgb[0] | rgb[1] << 8 | rgb[2] << 16


def lsa(d):
    lines = ["header 1", "# comment", "header 2", "header 3", "", "header 4", "header 5"]
    tris = []
    verts = polys = 0

    def vertex():
        p = [r4(x) for x in RNG.uniform(-3, 3, 3)]
        rgb = [int(x) for x in RNG.integers(0, 256, 3)]
        return p, rgb

    def corner(v):
        return {"p": v[0], "c": [x / 255.0 for x in v[1]] + [1.0]}

    def text(v):
        return "%s %d" % (" ".join(fmt(x) for x in v[0]), packed(v[1]))

    for kind in ("t", "q", "tm 5", "x 1 2 3", "qm 4", "t", "tm 0", "qm -2", "q"):
        word = kind.split()[0]
        if word in ("t", "q"):
            n = 3 if word == "t" else 4
            shape = convex_polygon(n, RNG.uniform(-9, 9, 3))
            vs = [(shape[i], vertex()[1]) for i in range(n)]
            lines.append(word + " " + " ".join(text(v) for v in vs))
            tris += triangles([corner(v) for v in vs], lit=False)
            verts += n
            polys += n - 2
        elif word in ("tm", "qm"):
            n = int(kind.split()[1])
            lines.append(kind)
            vs = [vertex() for _ in range(max(n, 0))]
            lines += [text(v) for v in vs]
            for k in range(2, n):
                forward = (k % 2 == 0) == (word == "tm")
                order = (k - 2, k - 1, k) if forward else (k - 2, k, k - 1)
                tris += triangles([corner(vs[i]) for i in order], lit=False)
                verts += 3
                polys += 1
        else:
            lines.append(kind)
    save(d, "strips", "lsa", "\n".join(lines) + "\n", tris,
         ["    Input vertices:     %8d" % verts, "    Input polygons:     %8d" % polys,
          "    Unknown commands:   %8d" % 1])


def bpoly(d, name, wide, flags, colours_in_file=True):
    count = "<i" if wide else "<h"
    index = "<i" if wide else "<H"
    nv, shapes = 0, []
    for n in (3, 4, 5, 3, 6, 2, 4):
        shapes.append(convex_polygon(n, RNG.uniform(-9, 9, 3)))
        nv += n
    verts = []
    for s in shapes:
        for p in s:
            v = {"p": p}
            if flags & 1:
                v["c"] = [r4(x) for x in RNG.uniform(0, 1, 3)] + [1.0]
            if flags & 4:
                v["t"] = [r4(x) for x in RNG.uniform(0, 1, 2)]
            if flags & 8:
                v["n"] = [r4(x) for x in RNG.uniform(-1, 1, 3)]
            verts.append(v)
    out = struct.pack("<I", 0x62706F32 if wide else 0x62706F6C)
    out += struct.pack(count, nv) + struct.pack(count, len(shapes)) + struct.pack("<H", flags)
    for v in verts:
        out += struct.pack("<3f", *v["p"])
        if flags & 1:
            out += struct.pack("<3f", *v["c"][:3])
        if flags & 4:
            out += struct.pack("<2f", *v["t"])
        if flags & 8:
            out += struct.pack("<3f", *v["n"])
    tris, at = [], 0
    for s in shapes:
        out += b"\x07"
        if flags & 2:
            out += struct.pack("<3f", 0.9, 0.1, 0.1)
        idx = list(range(at, at + len(s)))
        out += struct.pack(count, len(idx)) + b"".join(struct.pack(index, i + 1) for i in idx)
        at += len(s)
        if len(idx) > 2:
            corners = [dict(verts[i]) for i in idx]
            for c in corners:
                c["prim"] = RANDOM
            tris += triangles(corners)
    save(d, name, "bpoly", out, tris,
         ["    Input vertices:     %8d" % nv, "    Input polygons:     %8d" % len(shapes)])


def be(words):
    return b"".join(struct.pack(">f", w) if isinstance(w, float) else struct.pack(">i", w)
                    for w in words)


def kvo(d):
    words = [21540]
    tris, nt, nq = [], 0, 0

    def prims(n, count):
        nonlocal tris
        data = []
        for _ in range(count):
            shape = convex_polygon(n, RNG.uniform(-9, 9, 3))
            corners = []
            for p in shape:
                nrm = [r4(x) for x in RNG.uniform(-1, 1, 3)]
                rgb = [r4(x) for x in RNG.uniform(0, 1, 3)]
                data += [float(x) for x in nrm + rgb + p]
                corners.append({"p": p, "n": nrm, "c": rgb + [1.0]})
            tris += triangles(corners)
        return data

    words += [1, 72] + prims(4, 2)
    nq += 2
    words += [2, 54] + prims(3, 2)
    nt += 2
    # 53 floats hold one whole triangle: the next record follows it.
    words += [2, 53] + prims(3, 1)
    nt += 1
    words += [1, 36 + 35] + prims(4, 1)
    nq += 1
    words += [4, 0] + [float(x) for x in range(40)]
    save(d, "records", "kvo", be(words), tris,
         ["    Input triangles:    %8d" % nt, "    Input quads:        %8d" % nq])


def binfile(d):
    quads = []
    for k in range(6):
        shape = convex_polygon(4, RNG.uniform(-9, 9, 3))
        if k == 2:
            shape[3] = list(shape[2])   # third and fourth share: a triangle
        if k == 4:
            shape = [list(shape[0])] * 4  # one point: nothing
        if k == 5:
            shape[1] = list(shape[0])   # first and second share
        quads.append([(p, [r4(x) for x in RNG.uniform(-1, 1, 3)]) for p in shape])
    words = [21539, 4 * len(quads), 0]
    tris, count = [], 0
    for q in quads:
        kept = []
        for p, n in q:
            words += [float(x) for x in n + p]
            if kept and kept[-1]["p"] == p:
                continue
            kept.append({"p": p, "n": n, "prim": RANDOM})
        if len(kept) > 2:
            tris += triangles(kept)
            count += len(kept) - 2
    # Bytes past the last whole word are not read.
    save(d, "quads", "bin", be(words) + b"\x01\x02", tris,
         ["    Raw quads:              %d" % len(quads), "    Triangles:              %d" % count])


def main():
    d = sys.argv[1]
    poly(d)
    lsa(d)
    bpoly(d, "mesh16", False, 1 | 4 | 8)
    bpoly(d, "mesh32", True, 2)
    bpoly(d, "plain16", False, 0)
    kvo(d)
    binfile(d)


main()
