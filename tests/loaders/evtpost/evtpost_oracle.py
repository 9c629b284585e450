"""evt and post files packed big-endian with numpy, and what the loaders
must make of them, computed from numpy's reading of the same bytes.

    evtpost_oracle.py evt DIR    writes DIR/<name>.evt and DIR/<name>.want
                                 (the terrain's LOD ranges, vertices, faces
                                 and level colours as the test dumps them)
    evtpost_oracle.py post DIR   writes DIR/<name>.post, DIR/tex.rgb and,
                                 per settings, DIR/<name>.<colours><normals>.want
                                 (and .11.c<cell size>b<branch>.want)
                                 (the tile tree: groups, geodes, strips and
                                 every strip vertex's values)
    evtpost_oracle.py tris FILE  the triangles of a post file's strips, one
                                 a line (three positions)
"""
import struct
import sys

import numpy as np

F32 = np.float32
LEVEL_RGB = [(200, 53, 156), (211, 255, 87), (255, 255, 121), (255, 0, 186), (255, 104, 108),
             (139, 255, 108), (139, 0, 108), (255, 119, 204), (139, 182, 255), (255, 34, 0),
             (255, 0, 255), (255, 0, 127.5), (255, 255, 127.5)]


def g(x):
    return "%.9g" % float(x)


def be_words(items):
    """int and float items, as big-endian words."""
    out = b""
    for v in items:
        out += struct.pack(">f" if isinstance(v, float) else ">i", v)
    return out


# ---- evt ----

def evt_bytes(lods, pos, delta, discard, faces, base):
    words = [len(lods)] + [float(x) for p in lods for x in p]
    words += [len(pos)] + [float(x) for p in pos for x in p] + [float(x) for p in delta for x in p]
    words += [len(discard)] + [float(x) for p in discard for x in p] * 2
    words += [len(faces), base]
    for f in faces:
        level, tsid, vert, ref, child = f
        words += [level, tsid] + list(vert) + [7, 7, 7] + list(ref) + [9, 9, 9] + list(child) + [5]
    return be_words(words)


def evt_want(data):
    """What the loader must build, from numpy's reading of the bytes."""
    w = np.frombuffer(data, dtype=">i4")
    f = np.frombuffer(data, dtype=">f4").astype(F32)
    at = 0
    nl = int(w[at]); at += 1
    lods = f[at:at + 2 * nl].reshape(-1, 2).copy(); at += 2 * nl
    if nl > 0 and lods[0, 0] < F32(0.05):
        lods[0] = (F32(262144), F32(0))
        for i in range(1, nl):
            lods[i, 0] = lods[i - 1, 0] / F32(2)
            lods[i, 1] = F32(0.6) * lods[i, 0]
    nv = int(w[at]); at += 1
    pos = f[at:at + 3 * nv].reshape(-1, 3); at += 3 * nv
    delta = f[at:at + 3 * nv].reshape(-1, 3); at += 3 * nv
    nd = int(w[at]); at += 1 + 6 * nd
    nf, base = int(w[at]), int(w[at + 1]); at += 2
    rec = w[at:at + 19 * nf].reshape(-1, 19)
    out = ["lods %d" % nl] + ["%s %s" % (g(a), g(b)) for a, b in lods]
    out += ["verts %d" % nv] + [" ".join(g(x) for x in list(p) + list(d)) for p, d in zip(pos, delta)]
    out += ["faces %d base %d" % (nf, base)]
    for r in rec:
        level = int(r[0])
        ca = min(level, 12)
        ra = min(level + 1, 12)
        vals = [level, r[1], r[2], r[3], r[4], ca, ca, ca, r[8], r[9], r[10], ra, ra, ra,
                r[14], r[15], r[16], r[17], 0, 0]
        out.append(" ".join(str(int(x)) for x in vals))
    out += ["colours 13"]
    for rgb in LEVEL_RGB:
        c = [F32(x) / F32(255) for x in rgb] + [F32(1)]
        out.append(" ".join(g(x) for x in c + [0, 0, 0, 0]))
    return "\n".join(out) + "\n"


def grid_mesh():
    """A square of 3 x 3 vertices: two base faces, each split in four."""
    rng = np.random.default_rng(76)
    pos = [(float(c), float(r), float(F32(rng.uniform(-1, 1)))) for r in range(3) for c in range(3)]
    delta = []
    mids = {1: (0, 2), 3: (0, 6), 4: (0, 8), 5: (2, 8), 7: (6, 8)}
    for i, p in enumerate(pos):
        if i in mids:
            a, b = mids[i]
            coarse = [(pos[a][k] + pos[b][k]) / 2 for k in range(3)]
            delta.append(tuple(float(F32(coarse[k] - p[k])) for k in range(3)))
        else:
            delta.append((0.0, 0.0, 0.0))
    faces = [(0, 0, (0, 2, 8), (1, 5, 4), (2, 3, 4, 5)),
             (0, 1, (0, 8, 6), (4, 7, 3), (6, 7, 8, 9)),
             (1, 0, (0, 1, 4), (-1, -1, -1), (-1, -1, -1, -1)),
             (1, 1, (1, 2, 5), (-1, -1, -1), (-1, -1, -1, -1)),
             (1, 2, (4, 5, 8), (-1, -1, -1), (-1, -1, -1, -1)),
             (1, 3, (1, 5, 4), (-1, -1, -1), (-1, -1, -1, -1)),
             (1, 4, (0, 4, 3), (-1, -1, -1), (-1, -1, -1, -1)),
             (1, 5, (4, 8, 7), (-1, -1, -1), (-1, -1, -1, -1)),
             (1, 6, (3, 7, 6), (-1, -1, -1), (-1, -1, -1, -1)),
             (1, 7, (4, 7, 3), (-1, -1, -1), (-1, -1, -1, -1))]
    return pos, delta, faces


def deep_mesh():
    """One triangle refined down a chain of 14 levels, one child each."""
    pos = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)]
    faces = [(lv, lv, (0, 1, 2), (-1, -1, -1), (lv + 1 if lv < 13 else -1, -1, -1, -1))
             for lv in range(14)]
    return pos, [(0.0, 0.0, 0.0)] * 3, faces


def write_evt(d):
    pos, delta, faces = grid_mesh()
    discard = [(1.5, 2.5, 3.5), (4.5, 5.5, 6.5)]
    cases = {
        "mesh": ([(40.0, 10.0), (20.0, 5.0)], pos, delta, discard, faces, 2),
        # A first switch range below 0.05 regenerates the ranges.
        "regen": ([(0.0, 1.0), (7.0, 2.0), (3.0, 4.0)], pos, delta, [], faces, 2),
        "keep": ([(0.05, 1.0), (7.0, 2.0), (3.0, 4.0)], pos, delta, [], faces, 2),
        "deep": ([(float(2 ** (20 - i)), 1.0) for i in range(14)],) + deep_mesh()[:2] +
                ([],) + (deep_mesh()[2], 1),
    }
    for name, (lods, p, dl, dis, fc, base) in cases.items():
        data = evt_bytes(lods, p, dl, dis, fc, base)
        open("%s/%s.evt" % (d, name), "wb").write(data)
        open("%s/%s.want" % (d, name), "w").write(evt_want(data))


# ---- post ----

def post_bytes(nx, ny, size, posts, pos, nrm, col, tex):
    head = struct.pack(">iifii", nx, ny, size, posts, 0)
    body = b"".join(np.asarray(a, dtype=">f4").tobytes() for a in (pos, nrm, col, tex))
    return head + body


def post_grid(nx, ny, size, seed):
    rng = np.random.default_rng(seed)
    n = nx * ny
    pos = rng.uniform(-3, 40, size=(n, 3)).astype(F32)
    pos[:, 2] = (np.sin(np.arange(n) * 0.37) * 2).astype(F32)
    pos[1, 2] = F32(0.00005)          # flushed to 0
    nrm = rng.normal(size=(n, 3)).astype(F32)
    nrm[2, 0] = F32(-0.00009)         # flushed to 0
    col = rng.uniform(0, 1, size=(n, 4)).astype(F32)
    tex = rng.uniform(0, 1, size=(n, 2)).astype(F32)
    return post_bytes(nx, ny, size, n, pos, nrm, col, tex)


def read_post(data):
    nx, ny = struct.unpack(">ii", data[:8])
    size = np.frombuffer(data[8:12], dtype=">f4").astype(F32)[0]
    posts = struct.unpack(">i", data[12:16])[0]
    arr = np.frombuffer(data[20:], dtype=">f4").astype(F32)
    pos = arr[:3 * posts].reshape(-1, 3).copy()
    nrm = arr[3 * posts:6 * posts].reshape(-1, 3).copy()
    col = arr[6 * posts:10 * posts].reshape(-1, 4).copy()
    rows = min(32768, ny - 1) + 1
    used = nx * rows
    xy = pos[:used, :2]
    lo, hi = xy.min(), xy.max()
    scale = F32(5) / (hi - lo) if hi - lo > 0 else F32(1)
    dx, dy = size / F32(nx - 1), size / F32(ny - 1)
    c = np.tile(np.arange(nx), rows)[:used]
    r = np.repeat(np.arange(rows), nx)[:used]
    pos[:used, 0] = c.astype(F32) * dx
    pos[:used, 1] = r.astype(F32) * dy
    pos[:used, 2][np.abs(pos[:used, 2]) < F32(0.0001)] = 0
    n = nrm[:used]
    n[np.abs(n) < F32(0.0001)] = 0
    col[:used, 3] = 1
    tex = np.stack([pos[:used, 0] * scale, pos[:used, 1] * scale], axis=1)
    return nx, rows, pos, nrm, col, tex


def ceil_div(a, b):
    return -(-a // b)


def tile(nx, x0, y0, x1, y1, cell, branch, out, depth=0):
    """The tree as lines; strips as lists of post indices in out[1]."""
    w, h = x1 - x0, y1 - y0
    pad = "  " * depth
    if w <= cell * branch and h <= cell * branch:
        out[0].append(pad + "geode %d" % (w if w <= h else h))
        for k in range(w if w <= h else h):
            if w <= h:
                s = [p for m in range(h + 1) for p in ((y0 + m) * nx + x0 + k, (y0 + m) * nx + x0 + k + 1)]
            else:
                s = [p for m in range(w + 1) for p in ((y0 + k + 1) * nx + x0 + m, (y0 + k) * nx + x0 + m)]
            out[0].append(pad + "  strip %d" % len(s))
            out[1].append((len(out[0]), s))
        return
    cx, cy = ceil_div(w, cell), ceil_div(h, cell)
    nX, nY = min(branch, ceil_div(cx, branch)), min(branch, ceil_div(cy, branch))
    sx, sy = ceil_div(cx, nX) * cell, ceil_div(cy, nY) * cell
    kids = [(x, y) for y in range(y0, y1, sy) for x in range(x0, x1, sx)]
    out[0].append(pad + "group %d" % len(kids))
    for x, y in kids:
        tile(nx, x, y, min(x1, x + sx), min(y1, y + sy), cell, branch, out, depth + 1)


def post_want(data, colours, normals, cell=2, branch=3, values=True):
    nx, rows, pos, nrm, col, tex = read_post(data)
    out = ([], [])
    tile(nx, 0, 0, nx - 1, rows - 1, cell, branch, out)
    lines = out[0]
    if values:
        for at, s in reversed(out[1]):
            vals = []
            for p in s:
                v = list(pos[p]) + (list(nrm[p]) if normals else []) + \
                    (list(col[p]) if colours else []) + list(tex[p])
                vals.append(" ".join(g(x) for x in v))
            lines[at:at] = ["    " + v for v in vals]
    return "\n".join(lines) + "\n", out[1], pos


def write_rgb(path):
    """An 8 x 8 RGB image in the run-length image format, stored
    verbatim."""
    head = struct.pack(">hbbHHHHii", 474, 0, 1, 3, 8, 8, 3, 0, 255) + b"\0" * 4 + \
        b"tex".ljust(80, b"\0") + struct.pack(">i", 0)
    head = head.ljust(512, b"\0")
    planes = bytes((x * 32 + y * 4 + c * 50) % 256 for c in range(3) for y in range(8) for x in range(8))
    open(path, "wb").write(head + planes)


POST_CASES = {"g7": (7, 7, 12.0), "g13": (13, 13, 24.0), "g6x2": (7, 3, 6.0), "g2x6": (3, 7, 6.0)}


def write_post(d):
    write_rgb(d + "/tex.rgb")
    for i, (name, (nx, ny, size)) in enumerate(POST_CASES.items()):
        data = post_grid(nx, ny, size, i)
        open("%s/%s.post" % (d, name), "wb").write(data)
        for colours in (0, 1):
            for normals in (0, 1):
                text = post_want(data, colours, normals)[0]
                open("%s/%s.%d%d.want" % (d, name, colours, normals), "w").write(text)
        # Other cell sizes and branchings: 1 and 4, 1 and 2 (groups of
        # groups).
        for cell, branch in ((1, 4), (1, 2)):
            text = post_want(data, 1, 1, cell, branch)[0]
            open("%s/%s.11.c%db%d.want" % (d, name, cell, branch), "w").write(text)
    # More posts than a 16-bit index reaches: 300 x 230.
    open(d + "/big.post", "wb").write(post_grid(300, 230, 100.0, 9))


def tris(path):
    data = open(path, "rb").read()
    _, strips, pos = post_want(data, 0, 0, values=False)
    out = []
    for _, s in strips:
        for k in range(len(s) - 2):
            out.append(" ".join(g(x) for p in s[k:k + 3] for x in pos[p]))
    print("\n".join(out))


if __name__ == "__main__":
    {"evt": write_evt, "post": write_post, "tris": tris}[sys.argv[1]](sys.argv[2])
