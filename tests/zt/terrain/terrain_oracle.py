#!/usr/bin/python3
"""The terrain tests' second opinion, written from the record layouts: reads
a forest the tests dumped (faces.bin: 76-byte faces, verts.bin: 36-byte
vertices, host byte order) and answers with numpy and plain Python, or
writes tile files with struct.

    terrain_oracle.py bounds DIR BASE         face boxes, then the whole box
    terrain_oracle.py walk DIR BASE           owners, neighbours, morph levels
    terrain_oracle.py flatten DIR STRIDE M..  moved vertices, boxes, normals
    terrain_oracle.py print DIR BASE HEAD     the printed face tree
    terrain_oracle.py tiles DIR BASE OUT PREFIX   tile files of DIR/tiles.txt
    terrain_oracle.py weights DIR             distance weights of every vertex
    terrain_oracle.py surface DIR..           checks evaluations' output
    terrain_oracle.py segments DIR BASE       nearest finest crossing of each segment
    terrain_oracle.py lines DIR BASE WHICH MODE   nearest crossing of each line with
                                              the finest or the displayed triangles
    terrain_oracle.py morph DIR               morphed planes met by lines, and the
                                              sign test of the point in them
    terrain_oracle.py contains DIR BASE       the containment level of each point
    terrain_oracle.py drape DIR               checks the pieces of draped triangles
    terrain_oracle.py record DIR MASK N       decodes a point array's results record

Needs numpy (Debian's python3-numpy for /usr/bin/python3)."""
import os
import struct
import sys

import numpy as np

FACE = np.dtype([("level", "=i4"), ("tsid", "=i4"), ("vert", "=i4", 3),
                 ("cornerAttr", "=i4", 3), ("ref", "=i4", 3), ("refAttr", "=i4", 3),
                 ("child", "=i4", 4), ("gsid", "=u2"), ("m", "=u2")])
VERT = np.dtype([("v0", "=f4", 3), ("vd", "=f4", 3), ("nbr", "=i4", 2), ("reserved", "=i4")])
assert FACE.itemsize == 76 and VERT.itemsize == 36


def load(folder):
    faces = np.fromfile(os.path.join(folder, "faces.bin"), dtype=FACE)
    verts = np.fromfile(os.path.join(folder, "verts.bin"), dtype=VERT)
    return faces, verts


def children(faces, f):
    """The children a walk follows: larger ids, inside the forest."""
    return [int(c) for c in faces[f]["child"] if f < c < len(faces)]


def descendants(faces, f, out):
    out.append(f)
    for c in children(faces, f):
        descendants(faces, c, out)
    return out


def corner_points(faces, verts, ids):
    """Final and coarse positions of every corner of the faces `ids`."""
    corners = faces["vert"][ids].reshape(-1)
    final = verts["v0"][corners]
    coarse = (verts["v0"][corners] + verts["vd"][corners]).astype(np.float32)
    return np.concatenate([final, coarse])


def fmt(x):
    return "%.9g" % x


def face_boxes(faces, verts):
    boxes = np.zeros((len(faces), 6), dtype=np.float32)
    for f in range(len(faces)):
        pts = corner_points(faces, verts, np.array(descendants(faces, f, [])))
        boxes[f, :3] = pts.min(axis=0)
        boxes[f, 3:] = pts.max(axis=0)
    return boxes


def bounds(folder, base):
    faces, verts = load(folder)
    boxes = face_boxes(faces, verts)
    for b in boxes:
        print(" ".join(fmt(x) for x in b))
    whole = np.concatenate([boxes[:base, :3].min(axis=0), boxes[:base, 3:].max(axis=0)])
    print(" ".join(fmt(x) for x in whole))


def owners(faces, nverts, base):
    """Both owners of every refinement vertex, and the refusals."""
    nbr = [[-1, -1] for _ in range(nverts)]
    refused = [0]

    def walk(f):
        for r in faces[f]["ref"]:
            if 0 <= r < nverts:
                if nbr[r][0] == -1:
                    nbr[r][0] = f
                elif nbr[r][1] == -1:
                    nbr[r][1] = f
                else:
                    refused[0] += 1
        for c in children(faces, f):
            walk(c)

    for f in range(min(base, len(faces))):
        walk(f)
    return nbr, refused[0]


def walk(folder, base):
    faces, verts = load(folder)
    nbr, refused = owners(faces, len(verts), base)
    print(refused)
    for pair in nbr:
        print(pair[0], pair[1])
    for f in range(len(faces)):
        out = []
        for r in faces[f]["ref"]:
            other = -1
            if r != -1:
                for owner in nbr[r]:
                    if owner not in (f, -1):
                        other = owner
                        break
            out.append(other)
        print(*out)
    for v in range(len(verts)):
        level = 0
        for owner in nbr[v]:
            if owner != -1:
                level = int(faces[owner]["level"]) + 1
                break
        print(level)


def flatten(folder, stride, matrix):
    faces, verts = load(folder)
    m = np.array(matrix, dtype=np.float64).reshape(4, 4)
    ones = np.ones((len(verts), 1))
    v0 = verts["v0"].astype(np.float64)
    coarse = v0 + verts["vd"].astype(np.float64)
    v0m = (np.hstack([v0, ones]) @ m)[:, :3]
    coarsem = (np.hstack([coarse, ones]) @ m)[:, :3]
    for a, b in zip(v0m, coarsem - v0m):
        print(" ".join(fmt(x) for x in list(a) + list(b)))
    boxes = np.fromfile(os.path.join(folder, "boxes.bin"), dtype="=f4").reshape(-1, 6)
    for b in boxes.astype(np.float64):
        corners = np.array([[x, y, z, 1.0] for x in (b[0], b[3]) for y in (b[1], b[4])
                            for z in (b[2], b[5])])
        moved = (corners @ m)[:, :3]
        print(" ".join(fmt(x) for x in list(moved.min(axis=0)) + list(moved.max(axis=0))))
    records = np.fromfile(os.path.join(folder, "records.bin"), dtype="=f4")
    records = records.reshape(-1, stride).astype(np.float64)
    it = np.linalg.inv(m).T[:3, :3]
    base = records[:, 0:3] @ it
    tip = (records[:, 0:3] + records[:, 3:6]) @ it
    base /= np.linalg.norm(base, axis=1)[:, None]
    tip /= np.linalg.norm(tip, axis=1)[:, None]
    for a, b in zip(base, tip - base):
        print(" ".join(fmt(x) for x in list(a) + list(b)))


def print_tree(folder, base, head):
    faces, _ = load(folder)
    print(head)

    def line(f):
        x = faces[f]
        print("f:%d(%d); c:%d %d %d %d; v:%d %d %d; r:%d %d %d; tsid %d; m: %d; gsid %d" %
              ((f, x["level"]) + tuple(x["child"]) + tuple(x["vert"]) + tuple(x["ref"]) +
               (x["tsid"], x["m"], x["gsid"])))
        for c in faces[f]["child"]:
            if c != -1:
                line(int(c))

    for f in range(base):
        line(f)


def tiles(folder, base, out, prefix):
    """One tile file per line of tiles.txt (lod x y faceBase faces vertBase
    vertices), from the forest laid out as the paged terrain holds it, with
    keys.bin's tile keys; owners and face boxes are computed here."""
    faces, verts = load(folder)
    keys = np.fromfile(os.path.join(folder, "keys.bin"), dtype="=u2").reshape(-1, 8)
    nbr, _ = owners(faces, len(verts), base)
    boxes = face_boxes(faces, verts)
    with open(os.path.join(folder, "tiles.txt")) as table:
        for row in table:
            lod, x, y, fbase, nf, vbase, nv = (int(v) for v in row.split())
            data = struct.pack("=2i", nf, nv)
            for f in range(fbase, fbase + nf):
                r = faces[f]
                data += struct.pack("=2i3i3i3i3i4iHH", int(r["level"]), int(r["tsid"]),
                                    *(int(v) for v in r["vert"]),
                                    *(int(v) for v in r["cornerAttr"]),
                                    *(int(v) for v in r["ref"]),
                                    *(int(v) for v in r["refAttr"]),
                                    *(int(v) for v in r["child"]), int(r["gsid"]), int(r["m"]))
            for f in range(fbase, fbase + nf):
                data += struct.pack("=6f", *(float(v) for v in boxes[f]))
            for v in range(vbase, vbase + nv):
                r = verts[v]
                data += struct.pack("=3f3f2ii", *(float(a) for a in r["v0"]),
                                    *(float(a) for a in r["vd"]), nbr[v][0], nbr[v][1],
                                    int(r["reserved"]))
            for f in range(fbase, fbase + nf):
                data += struct.pack("=8H", *(int(k) for k in keys[f]))
            name = "%s%02d%03d%03d.asd" % (prefix, lod, x, y)
            with open(os.path.join(out, name), "wb") as tile:
                tile.write(data)


# ---- refinement and output ----

def read_params(folder):
    """params.txt: one `name values...` line per parameter."""
    params = {}
    with open(os.path.join(folder, "params.txt")) as text:
        for line in text:
            words = line.split()
            if words:
                params[words[0]] = words[1:]
    return params


def f32(values):
    return np.array([float(v) for v in values], dtype=np.float32)


def distance_weights(faces, verts, params):
    """Each vertex's weight by the distance rule of its morph level (the
    level of a face owning it, plus one): 0 for vertices no face owns.
    Float32 throughout, in the library's order of operations."""
    method = int(params["method"][0])
    scale = np.float32(params["scale"][0])
    eye = f32(params["eye"])
    lods = f32(params["lods"]).reshape(-1, 2)
    depth = int(params["depth"][0])
    floor = np.float32(params["depth"][1])
    lin = np.zeros((50, 2), dtype=np.float32)
    lin[:len(lods)] = lods * scale
    sq = lin * lin
    owner = np.where(verts["nbr"][:, 0] != -1, verts["nbr"][:, 0], verts["nbr"][:, 1])
    level = np.where(owner != -1, faces["level"][np.maximum(owner, 0)] + 1, 0)
    d = verts["v0"] - eye
    d2 = (d[:, 0] * d[:, 0] + d[:, 1] * d[:, 1]) + d[:, 2] * d[:, 2]
    idx = np.minimum(level, 49)
    with np.errstate(divide="ignore", invalid="ignore"):
        if method == 1:
            t = lin[idx, 0] - np.sqrt(d2)
            w = np.where(t >= lin[idx, 1], np.float32(0), np.float32(1) - t / lin[idx, 1])
        else:
            t = sq[idx, 0] - d2
            w = np.where(t >= sq[idx, 1], np.float32(0), np.float32(1) - t / sq[idx, 1])
        w = np.where(d2 >= sq[idx, 0], np.float32(1), w).astype(np.float32)
    w = np.where((level - 1 == depth - 1) & (w < floor), floor, w)
    w = np.where(np.isnan(w), np.float32(1), np.clip(w, 0, 1)).astype(np.float32)
    return np.where(level > 0, w, np.float32(0)).astype(np.float32), level


def weights(folder):
    faces, verts = load(folder)
    w, _ = distance_weights(faces, verts, read_params(folder))
    for x in w:
        print(repr(float(x)))


class Reader:
    def __init__(self, path):
        self.data = open(path, "rb").read()
        self.at = 0

    def take(self, dtype, n):
        a = np.frombuffer(self.data, dtype=dtype, count=n, offset=self.at)
        self.at += a.nbytes
        return a

    def int(self):
        return int(self.take("=i4", 1)[0])

    def done(self):
        return self.at >= len(self.data)


WIDTH = (3, 4, 2)
OFF, OVERALL, PER_VERTEX = 0, 1, 3


def read_gsets(folder):
    r = Reader(os.path.join(folder, "gsets.bin"))
    gsets = []
    while not r.done():
        g = {}
        n = r.int()
        g["lengths"] = r.take("=i4", n)
        g["index"] = r.take("=i4", r.int())
        g["coords"] = r.take("=f4", 3 * r.int()).reshape(-1, 3)
        g["ring"] = r.int()
        g["gstate"] = r.int()
        g["static"] = r.int()
        g["bound"] = r.take("=f4", 6)
        g["kinds"] = []
        for k in range(3):
            binding = r.int()
            values = r.take("=f4", WIDTH[k] * r.int()).reshape(-1, WIDTH[k])
            index = r.take("=i4", r.int())
            g["kinds"].append((binding, values, index))
        gsets.append(g)
    return gsets


def strip_triangles(lengths):
    """Positions (into the index list) of every triangle's corners under
    the strip rule: every second triangle with its first two turned."""
    lengths = np.asarray(lengths, dtype=np.int64)
    count = np.maximum(lengths - 2, 0)
    starts = np.concatenate([[0], np.cumsum(lengths)[:-1]]) if len(lengths) else lengths
    first = np.repeat(starts, count)
    j = np.arange(int(count.sum())) - np.repeat(np.cumsum(count) - count, count)
    a, b = first + j, first + j + 1
    odd = j % 2 == 1
    return np.stack([np.where(odd, b, a), np.where(odd, a, b), first + j + 2], axis=1)


def morph_rows(pairs, width, w):
    """base + w * delta per row in float32; exactly base where w is 0."""
    base, delta = pairs[:, :width], pairs[:, width:2 * width]
    w = w.astype(np.float32)[:, None]
    return np.where(w == 0, base, (base + w * delta).astype(np.float32))


def box_planes(boxes, planes):
    """Per face and plane, as the library tests a box against a plane:
    0 outside, 3 crossing, 7 inside (float32, x + y + z order)."""
    result = np.full((len(boxes), len(planes)), 3, dtype=np.int32)
    lo, hi = boxes[:, :3], boxes[:, 3:]
    for i, (nx, ny, nz, off) in enumerate(planes):
        n = np.array([nx, ny, nz], dtype=np.float32)
        near = np.where(n >= 0, lo, hi)
        far = np.where(n >= 0, hi, lo)
        dn = (near[:, 0] * n[0] + near[:, 1] * n[1]) + near[:, 2] * n[2]
        df = (far[:, 0] * n[0] + far[:, 1] * n[1]) + far[:, 2] * n[2]
        result[dn > off, i] = 0
        result[(dn <= off) & (df <= off), i] = 7
        result[lo[:, 0] > hi[:, 0], i] = 0
    return result


def surface(folder, number):
    """Checks one evaluation's geosets against the forest: every shown
    vertex where the distance rule (or a coarse face's hold) puts it, every
    kind's values, the winding, the edges shared by two triangles, and the
    faces dropped by the view."""
    faces, verts = load(folder)
    params = read_params(folder)
    records = np.fromfile(os.path.join(folder, "records.bin"), dtype="=f4")
    overall = np.fromfile(os.path.join(folder, "overall.bin"), dtype="=f4")
    state = np.fromfile(os.path.join(folder, "state.bin"),
                        dtype=np.dtype([("visited", "=i4"), ("output", "=i4"),
                                        ("flags", "=i4"), ("w", "=f4", 3)]))
    boxes = np.fromfile(os.path.join(folder, "boxes.bin"), dtype="=f4").reshape(-1, 6)
    gsets = read_gsets(folder)
    fails = []

    def fail(what):
        if len(fails) < 20:
            fails.append(what)

    w_np, _ = distance_weights(faces, verts, params)
    output = np.nonzero(state["output"])[0]
    # A coarse face holds the refinement vertices of its edges at weight 1.
    refs = faces["ref"][output].reshape(-1)
    expected_w = w_np.copy()
    expected_w[refs[refs != -1]] = 1
    # Shown weights of the corners of output faces, as the queries read them.
    corners = faces["vert"][output]
    bad = np.nonzero(state["w"][output] != expected_w[corners])
    for f, i in zip(output[bad[0]][:5], bad[1][:5]):
        fail("face %d corner %d weight %r, not %r" % (f, i, float(state[f]["w"][i]),
                                                     float(expected_w[faces[f]["vert"][i]])))
    # Vertices by their place in x, y (deltas move them only in z).
    def xy_keys(points):
        bits = np.ascontiguousarray(points[:, :2], dtype=np.float32).view(np.uint32)
        return (bits[:, 0].astype(np.uint64) << np.uint64(32)) | bits[:, 1].astype(np.uint64)

    keys_of_verts = xy_keys(verts["v0"])
    order = np.argsort(keys_of_verts, kind="stable")
    sorted_keys = keys_of_verts[order]

    def vertex_ids(points):
        keys = xy_keys(points)
        at = np.minimum(np.searchsorted(sorted_keys, keys), len(sorted_keys) - 1)
        return np.where(sorted_keys[at] == keys, order[at], -1)

    mask = int(params["mask"][0])
    bindings = [int(b) for b in params["bind"]]
    stride = int(params["stride"][0])
    offsets = [int(o) for o in params["stride"][1:]]
    ooffsets = [int(o) for o in params["ostride"][1:]]
    records = records.reshape(-1, stride) if stride else records.reshape(0, 1)
    # The record of each vertex, as the faces name it for their corners and
    # refinement vertices (one record per vertex in these forests).
    record_of = np.zeros(len(verts), dtype=np.int64)
    record_of[faces["vert"].reshape(-1)] = faces["cornerAttr"].reshape(-1)
    has_ref = faces["ref"].reshape(-1) != -1
    record_of[faces["ref"].reshape(-1)[has_ref]] = faces["refAttr"].reshape(-1)[has_ref]
    defaults = (np.array([0, 0, 1], dtype=np.float32),
                np.array([0.8, 0.8, 0.8, 1], dtype=np.float32), None)
    digits = []
    for k in range(3):
        if not mask & (4 << k):
            digits.append(0)
        else:
            digits.append(2 if bindings[k] == 128 else 1 if bindings[k] == 64 else 0)

    shown = np.full((len(verts), 3), np.nan, dtype=np.float32)
    all_tris = []
    for gi, g in enumerate(gsets):
        index, coords = g["index"], g["coords"]
        for k in range(3):
            binding = g["kinds"][k][0]
            if mask & (4 << k):
                want = PER_VERTEX if digits[k] else OFF
            else:
                want = OVERALL if bindings[k] == 64 or k < 2 else OFF
            if binding != want:
                fail("gset %d kind %d bound %d, not %d" % (gi, k, binding, want))
        if g["static"]:
            lo, hi = g["bound"][:3], g["bound"][3:]
            if len(coords) and ((coords < lo).any() or (coords > hi).any()):
                fail("gset %d bound does not hold its vertices" % gi)
        if not len(index):
            continue
        placed = vertex_ids(coords)
        ids = placed[index]
        for pos in np.nonzero(ids < 0)[0][:5]:
            fail("gset %d entry %d at %r is no vertex" % (gi, pos, coords[index[pos]].tolist()))
        ok = ids >= 0
        ids, entries = ids[ok], np.nonzero(ok)[0]
        w = expected_w[ids]
        want = morph_rows(np.concatenate([verts["v0"][ids], verts["vd"][ids]], axis=1), 3, w)
        got = coords[index[entries]]
        for e in np.nonzero((got != want).any(axis=1))[0][:5]:
            fail("gset %d vertex %d at %r, not %r (w %r)" % (gi, ids[e], got[e].tolist(),
                                                             want[e].tolist(), float(w[e])))
        # One place per vertex across every geoset.
        seen = ~np.isnan(shown[ids, 0])
        for e in np.nonzero(seen & (shown[ids] != got).any(axis=1))[0][:5]:
            fail("vertex %d shown at %r and %r" % (ids[e], shown[ids[e]].tolist(),
                                                   got[e].tolist()))
        shown[ids] = got
        for k in range(3):
            binding, values, kindex = g["kinds"][k]
            if binding == OFF:
                continue
            value = values[kindex[entries]] if binding == PER_VERTEX else \
                np.repeat(values[:1], len(entries), axis=0)
            width = WIDTH[k]
            if digits[k] == 2:
                pairs = records[record_of[ids], offsets[k]:offsets[k] + 2 * width]
                want = morph_rows(pairs, width, w)
            elif digits[k] == 1:
                pair = overall[ooffsets[k]:ooffsets[k] + 2 * width]
                want = morph_rows(np.repeat(pair[None, :], len(ids), axis=0), width, w)
            elif bindings[k] == 64:
                want = np.repeat(overall[None, ooffsets[k]:ooffsets[k] + width], len(ids), axis=0)
            else:
                want = np.repeat(defaults[k][None, :], len(ids), axis=0)
            for e in np.nonzero((value != want).any(axis=1))[0][:5]:
                fail("gset %d vertex %d kind %d %r, not %r" % (gi, ids[e], k, value[e].tolist(),
                                                              want[e].tolist()))
        tris = placed[index[strip_triangles(g["lengths"])]]
        all_tris.append(tris[(tris >= 0).all(axis=1)])

    tris = np.concatenate(all_tris) if all_tris else np.zeros((0, 3), dtype=np.int64)
    p = verts["v0"][:, :2].astype(np.float64)
    a, b, c = p[tris[:, 0]], p[tris[:, 1]], p[tris[:, 2]]
    twice = (b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (b[:, 1] - a[:, 1]) * (c[:, 0] - a[:, 0])
    for t in np.nonzero(twice <= 0)[0][:5]:
        fail("triangle %r does not face up" % tris[t].tolist())
    area = float(twice.sum()) / 2

    # Edges: each direction once, each edge at most twice.
    directed = np.concatenate([tris[:, [0, 1]], tris[:, [1, 2]], tris[:, [2, 0]]])
    pairs, counts = np.unique(directed, axis=0, return_counts=True)
    for e in np.nonzero(counts > 1)[0][:5]:
        fail("edge %r used %d times in one direction" % (pairs[e].tolist(), counts[e]))
    undirected = np.sort(directed, axis=1)
    keys, uses = np.unique(undirected, axis=0, return_counts=True)
    border = f32(params["domain"])
    whole = int(params["whole"][0])
    if whole and len(keys):
        va, vb = verts["v0"][keys[:, 0]], verts["v0"][keys[:, 1]]

        def on_border(v):
            return (v[:, 0] == border[0]) | (v[:, 1] == border[1]) | \
                (v[:, 0] == border[2]) | (v[:, 1] == border[3])

        along = on_border(va) & on_border(vb) & ((va[:, 0] == vb[:, 0]) | (va[:, 1] == vb[:, 1]))
        for e in np.nonzero(uses != np.where(along, 1, 2))[0][:5]:
            fail("edge %r used %d times" % (keys[e].tolist(), uses[e]))
        domain = float(border[2] - border[0]) * float(border[3] - border[1])
        if abs(area - domain) > 1e-4 * domain:
            fail("triangles cover %r of %r" % (area, domain))
    elif len(uses) and uses.max() > 2:
        fail("an edge is used %d times" % uses.max())

    # The view: a visited face outside a plane is dropped with its
    # descendants; one inside them all is output or refined.
    planes = f32(params["planes"][1:]).reshape(-1, 4)
    tests = box_planes(boxes, planes) if len(planes) else np.full((len(faces), 0), 7)
    outside = (tests == 0).any(axis=1)
    visited = state["visited"] == 1
    kids = faces["child"]
    kids_seen = ((kids >= 0) & visited[np.maximum(kids, 0)]).any(axis=1)
    out = state["output"] == 1
    for f in np.nonzero(visited & outside & (out | kids_seen))[0][:5]:
        fail("face %d outside the view is not dropped" % f)
    for f in np.nonzero(visited & ~outside & ~out & ~kids_seen)[0][:5]:
        fail("face %d in view is neither output nor refined" % f)
    # Planes known to hold a face in view, and all of them.
    inside = ((tests == 7) * (1 << np.arange(len(planes)))).sum(axis=1)
    every = (1 << len(planes)) - 1
    flags = state["flags"]
    wrong = visited & ~outside & (((flags & 0x80) != 0) != (inside == every)) | \
        (visited & ~outside & ((flags & every) != inside))
    for f in np.nonzero(wrong)[0][:5]:
        fail("face %d flags %#x, inside planes %#x" % (f, flags[f], inside[f]))
    base = int(params["base"][0])
    for f in np.nonzero(~visited[:base])[0][:5]:
        fail("base face %d not visited" % f)

    # Against a plain distance walk of the whole view.
    depth = int(params["depth"][0])
    plain = 0
    todo = list(range(base))
    while todo:
        f = todo.pop()
        if outside[f]:
            continue
        kid = [int(c) for c in faces[f]["child"] if c != -1]
        ref = [int(r) for r in faces[f]["ref"] if r != -1]
        if kid and faces[f]["level"] < depth and any(w_np[r] < 1 for r in ref):
            todo.extend(kid)
        else:
            plain += 1
    for line in fails:
        print("FAIL %d %s" % (number, line))
    print("%d faces %d triangles %d geosets %d plain %d" % (number, len(output), len(tris),
                                                            len(gsets), plain))


def finest_faces(faces, base, resident):
    """The faces of the finest resident surface: from the base faces down
    through resident children; faces with mode bit 2 and everything below
    them are left out."""
    out, todo = [], [f for f in range(base) if not faces[f]["m"] & 2]
    while todo:
        f = todo.pop()
        kids = children(faces, f)
        if kids and resident[f]:
            todo.extend(c for c in kids if not faces[c]["m"] & 2)
        else:
            out.append(f)
    return np.array(sorted(out), dtype=np.int64)


def displayed_triangles(folder):
    """Every triangle of the dumped output geosets, corners as drawn."""
    tris = [np.zeros((0, 3, 3))]
    for g in read_gsets(folder):
        at = strip_triangles(g["lengths"])
        if len(at):
            tris.append(g["coords"][g["index"][at]].astype(np.float64))
    return np.concatenate(tris)


def moller_trumbore(origin, direction, tris, slack=1e-6):
    """Distances along the line to each triangle it crosses (edges
    included, within `slack` in barycentric units), NaN where it misses."""
    t0, t1, t2 = tris[:, 0], tris[:, 1], tris[:, 2]
    e1, e2 = t1 - t0, t2 - t0
    pvec = np.cross(direction, e2)
    det = np.einsum("ij,ij->i", e1, pvec)
    ok = np.abs(det) > 1e-300
    inv = np.where(ok, 1.0 / np.where(ok, det, 1.0), 0.0)
    tvec = origin - t0
    u = np.einsum("ij,ij->i", tvec, pvec) * inv
    qvec = np.cross(tvec, e1)
    v = (qvec @ direction) * inv
    t = np.einsum("ij,ij->i", e2, qvec) * inv
    hit = ok & (u >= -slack) & (v >= -slack) & (u + v <= 1 + slack)
    return np.where(hit, t, np.nan)


def nearest(origin, direction, tris, lo, hi):
    """Index and distance of the crossing nearest the origin with t in
    [lo, hi], or None."""
    t = moller_trumbore(origin, direction, tris)
    t[(t < lo) | (t > hi)] = np.nan
    if np.all(np.isnan(t)):
        return None
    i = int(np.nanargmin(np.abs(t)))
    return i, float(t[i])


def unit_normal(tri, down):
    n = np.cross(tri[1] - tri[0], tri[2] - tri[0])
    n = n / np.linalg.norm(n)
    return -n if down is not None and n @ down > 0 else n


def segments(folder, base):
    """segs.bin: position, unit direction, length per segment (float32)."""
    faces, verts = load(folder)
    resident = np.fromfile(os.path.join(folder, "resident.bin"), dtype="=i4")
    segs = np.fromfile(os.path.join(folder, "segs.bin"), dtype="=f4").reshape(-1, 7)
    ids = finest_faces(faces, base, resident)
    tris = verts["v0"][faces["vert"][ids]].astype(np.float64)
    for s in segs.astype(np.float64):
        found = nearest(s[:3], s[3:6], tris, 0.0, s[6])
        if found is None:
            print("miss")
            continue
        i, t = found
        point = s[:3] + t * s[3:6]
        normal = unit_normal(tris[i], None)
        print("hit %d %s" % (ids[i], " ".join(fmt(x) for x in list(point) + list(normal))))


def lines(folder, base, which, mode):
    """lines.bin: point and unit direction per line (float32); the
    crossing nearest the point along the direction (ray) or both ways
    (line), with the unit normal facing against the direction, then the
    normals of the triangles whose edges it lies on."""
    if which == "finest":
        faces, verts = load(folder)
        resident = np.fromfile(os.path.join(folder, "resident.bin"), dtype="=i4")
        ids = finest_faces(faces, base, resident)
        tris = verts["v0"][faces["vert"][ids]].astype(np.float64)
    else:
        tris = displayed_triangles(folder)
    rows = np.fromfile(os.path.join(folder, "lines.bin"), dtype="=f4").reshape(-1, 6)
    for r in rows.astype(np.float64):
        found = nearest(r[:3], r[3:], tris, 0.0 if mode == "ray" else -np.inf, np.inf)
        if found is None:
            print("miss")
            continue
        i, t = found
        point = r[:3] + t * r[3:]
        normals = list(unit_normal(tris[i], r[3:]))
        # Triangles whose edge the crossing lies on, within the band of the
        # library's inclusion tests.
        near = moller_trumbore(r[:3], r[3:], tris, slack=0.02)
        close = np.abs(near - t) <= 1e-4 * (1.0 + np.abs(r[:3]).max())
        for j in np.nonzero(close)[0]:
            if j != i:
                normals.extend(unit_normal(tris[j], r[3:]))
        print("hit %s" % " ".join(fmt(x) for x in list(point) + normals))


def morph(folder):
    """morph.bin rows: point, down, final corners, deltas, weights (float32):
    where the line meets the plane of the morphed corners (float64), and
    the sign test of the point in the morphed triangle in x, y, oriented by
    the final corners, with its smallest margin."""
    rows = np.fromfile(os.path.join(folder, "morph.bin"), dtype="=f4").reshape(-1, 27)
    for r in rows.astype(np.float64):
        p, d = r[0:3], r[3:6]
        q, dq, w = r[6:15].reshape(3, 3), r[15:24].reshape(3, 3), r[24:27]
        m = q + w[:, None] * dq
        n = np.cross(m[1] - m[0], m[2] - m[0])
        t = n @ (m[0] - p) / (n @ d)
        x = p + t * d
        sigma = 1.0 if ((q[1, 1] - q[0, 1]) * (q[2, 0] - q[0, 0]) -
                        (q[1, 0] - q[0, 0]) * (q[2, 1] - q[0, 1])) > 0 else -1.0
        margin = min(sigma * ((p[0] - m[i, 0]) * (m[(i + 1) % 3, 1] - m[i, 1]) -
                              (p[1] - m[i, 1]) * (m[(i + 1) % 3, 0] - m[i, 0]))
                     for i in range(3))
        print("%s %d %s" % (" ".join(fmt(v) for v in x), margin >= 0, fmt(margin)))


def inside_2d(tri, p, band=0.01):
    """The library's 2D rule: crosses beyond the band agree in sign; three
    degenerate edges contain nothing."""
    signs, degenerate = set(), 0
    for i in range(3):
        s, e = tri[i], tri[(i + 1) % 3]
        if e[0] == s[0] and e[1] == s[1]:
            degenerate += 1
        c = (p[0] - s[0]) * (e[1] - s[1]) - (p[1] - s[1]) * (e[0] - s[0])
        if abs(c) > band:
            signs.add(c > 0)
    return degenerate < 3 and len(signs) < 2


def contains(folder, base):
    """points.txt: x y per line, vertical down. 0 on no base face, 2 when
    faces hold the point level after level down to a level without
    children, else 1; the first base face holding it starts with its
    children and its neighbours' children."""
    faces, verts = load(folder)
    resident = np.fromfile(os.path.join(folder, "resident.bin"), dtype="=i4")
    nbrs = np.fromfile(os.path.join(folder, "neighbours.bin"), dtype="=i4").reshape(-1, 3)
    v0 = verts["v0"].astype(np.float64)

    def holds(f, p):
        if faces[f]["m"] & 2:
            return False
        tri = v0[faces[f]["vert"]]
        if abs(np.cross(tri[0] - tri[1], tri[2] - tri[1])[2]) < 0.01:
            return False
        return inside_2d(tri, p)

    def kids(f):
        return children(faces, f) if f >= 0 and resident[f] else []

    for line in open(os.path.join(folder, "points.txt")):
        p = [float(v) for v in line.split()]
        first = next((f for f in range(base) if holds(f, p)), None)
        if first is None:
            print(0)
            continue
        seen = set()
        level = []
        for f in [first] + [int(n) for n in nbrs[first]]:
            for c in kids(f):
                if c not in seen:
                    seen.add(c)
                    level.append(c)
        answer, top = None, True
        while answer is None:
            if not level:
                answer = 2
                break
            nxt, any_in, any_kids = [], False, False
            for f in level:
                if not holds(f, p):
                    continue
                any_in = True
                own = kids(f)
                any_kids = any_kids or bool(own)
                for g in [f] + [int(n) for n in nbrs[f]]:
                    for c in kids(g):
                        if c not in seen:
                            seen.add(c)
                            nxt.append(c)
            if not any_in:
                answer = 0 if top else 1
            elif not any_kids:
                answer = 2
            level, top = nxt, False
        print(2 if answer == 2 else 1)


def plan(points, down):
    """Points carried along down onto z = 0, as x, y."""
    p = np.asarray(points, dtype=np.float64)
    return p[..., :2] - (p[..., 2:3] / down[2]) * down[:2]


def area2(poly):
    """Signed area of a plan polygon."""
    if len(poly) < 3:
        return 0.0
    x, y = poly[:, 0], poly[:, 1]
    return 0.5 * float(np.dot(x, np.roll(y, -1)) - np.dot(y, np.roll(x, -1)))


def clip(subject, tri):
    """Sutherland-Hodgman: the subject polygon inside the plan triangle."""
    if area2(tri) < 0:
        tri = tri[::-1]
    out = [np.asarray(p) for p in subject]
    for k in range(3):
        a, b = tri[k], tri[(k + 1) % 3]
        side = lambda p: (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])
        src, out = out, []
        for i in range(len(src)):
            p, q = src[i], src[(i + 1) % len(src)]
            sp, sq = side(p), side(q)
            if (sp > 0) != (sq > 0) and sp != sq:
                out.append(p + (q - p) * (sp / (sp - sq)))
            if sq > 0:
                out.append(q)
        if not out:
            break
    return np.array(out).reshape(-1, 2)


def inside_convex(poly, q, tol):
    """Whether plan point q lies in the convex plan polygon, within tol."""
    if len(poly) < 3:
        return False
    sign = 1.0 if area2(poly) >= 0 else -1.0
    for k in range(len(poly)):
        a, b = poly[k], poly[(k + 1) % len(poly)]
        edge = b - a
        length = float(np.hypot(edge[0], edge[1]))
        if length == 0:
            continue
        if sign * (edge[0] * (q[1] - a[1]) - edge[1] * (q[0] - a[0])) / length < -tol:
            return False
    return True


def drape(folder):
    """tris.bin: per registered triangle its projected corners, down,
    texture coordinates and colours (30 float32); polys.bin: per triangle
    the polygon count, then per polygon its point count and points (x, y,
    z, s, t, r, g, b, a). Each triangle cast along down onto the displayed
    triangles, clipped to each in plan: the pieces must cover it exactly,
    each piece lie on its displayed triangle's plane, its corners be the
    clip's, and its texture coordinates and colours be the corners'
    interpolated linearly. One line per triangle: ok, or what differs."""
    shown = displayed_triangles(folder)
    rows = np.fromfile(os.path.join(folder, "tris.bin"), dtype="=f4").reshape(-1, 30)
    r = Reader(os.path.join(folder, "polys.bin"))
    scale = 1.0 + float(np.abs(shown).max())
    tol = 2e-5 * scale
    for row in rows.astype(np.float64):
        corners, down = row[:9].reshape(3, 3), row[9:12]
        attrs = np.concatenate([row[12:18].reshape(3, 2), row[18:30].reshape(3, 4)], axis=1)
        tplan = plan(corners, down)
        polys = []
        for _ in range(r.int()):
            polys.append(r.take("=f4", 9 * r.int()).reshape(-1, 9).astype(np.float64))
        problems = []
        # The pieces numpy expects: per displayed triangle, the clip.
        want = []
        for tri in shown:
            dplan = plan(tri, down)
            if abs(area2(dplan)) < 1e-12 * scale * scale:
                continue
            lo, hi = dplan.min(axis=0), dplan.max(axis=0)
            if (tplan.max(axis=0) < lo - tol).any() or (tplan.min(axis=0) > hi + tol).any():
                continue
            piece = clip(tplan, dplan)
            if abs(area2(piece)) > 1e-9 * scale * scale:
                want.append((tri, dplan, piece))
        got_area = sum(abs(area2(plan(p[:, :3], down))) for p in polys)
        want_area = sum(abs(area2(w[2])) for w in want)
        if abs(got_area - want_area) > 1e-4 * max(want_area, 1e-9) + tol * tol:
            problems.append("area %g, numpy %g" % (got_area, want_area))
        # Barycentric weights of a plan point in the registered triangle.
        m = np.array([[tplan[1][0] - tplan[0][0], tplan[2][0] - tplan[0][0]],
                      [tplan[1][1] - tplan[0][1], tplan[2][1] - tplan[0][1]]])
        for n, p in enumerate(polys):
            pp = plan(p[:, :3], down)
            if len(p) < 3 or abs(area2(pp)) <= 1e-9 * scale * scale:
                continue
            centre = pp.mean(axis=0)
            # The displayed triangles of this piece's face: the output
            # splits a face at its finer neighbours' vertices, so a piece
            # is the union of numpy's pieces whose centres it holds.
            own = [w for w in want if inside_convex(pp, w[2].mean(axis=0), tol)]
            holder = [w for w in want if inside_convex(w[1], centre, tol)]
            if not own or not holder:
                problems.append("piece %d at %s matches no displayed triangle" % (n, centre))
                continue
            tri = holder[0][0]
            parts = np.concatenate([w[2] for w in own])
            perimeter = float(np.hypot(*(np.roll(pp, -1, axis=0) - pp).T).sum())
            if abs(sum(abs(area2(w[2])) for w in own) - abs(area2(pp))) > tol * perimeter:
                problems.append("piece %d area %g, numpy %g" % (
                    n, abs(area2(pp)), sum(abs(area2(w[2])) for w in own)))
            if any(np.abs(parts - q).max(axis=1).min() > tol for q in pp) or \
                    any(not inside_convex(pp, q, tol) for q in parts):
                problems.append("piece %d corners %s, numpy %s" % (n, pp.tolist(), parts.tolist()))
            normal = np.cross(tri[1] - tri[0], tri[2] - tri[0])
            off = (p[:, :3] - tri[0]) @ normal / np.linalg.norm(normal)
            if np.abs(off).max() > tol:
                problems.append("piece %d off its plane by %g" % (n, np.abs(off).max()))
            w = np.linalg.solve(m, (pp - tplan[0]).T).T
            bary = np.column_stack([1 - w.sum(axis=1), w])
            expect = bary @ attrs
            if np.abs(expect - p[:, 3:]).max() > 1e-4:
                problems.append("piece %d attributes off by %g" %
                                (n, np.abs(expect - p[:, 3:]).max()))
        print("ok" if not problems else "; ".join(problems[:3]))


def record(folder, mask, n):
    """record.bin: a point array's results record, decoded with struct from
    the layout the mask gives (gaps counted from the record's start); one
    line: the header time (or -), then per element its time (or -), its
    position and its normal."""
    data = open(os.path.join(folder, "record.bin"), "rb").read()
    off, out = 0, []
    if mask & 16:
        out.append(fmt(struct.unpack_from("=d", data, off)[0]))
        off += 8
    else:
        out.append("-")
    for _ in range(n):
        if mask & 32:
            off += off % 8
            out.append(fmt(struct.unpack_from("=d", data, off)[0]))
            off += 8
        for bit in (1, 2):
            if mask & bit:
                out.extend(fmt(v) for v in struct.unpack_from("=3f", data, off))
                off += 12
    out.append("end %d" % off)
    print(" ".join(out))


def main(argv):
    command, folder = argv[1], argv[2]
    if command == "bounds":
        bounds(folder, int(argv[3]))
    elif command == "walk":
        walk(folder, int(argv[3]))
    elif command == "flatten":
        flatten(folder, int(argv[3]), [float(v) for v in argv[4:20]])
    elif command == "print":
        print_tree(folder, int(argv[3]), argv[4])
    elif command == "tiles":
        tiles(folder, int(argv[3]), argv[4], argv[5])
    elif command == "weights":
        weights(folder)
    elif command == "segments":
        segments(folder, int(argv[3]))
    elif command == "lines":
        lines(folder, int(argv[3]), argv[4], argv[5])
    elif command == "morph":
        morph(folder)
    elif command == "contains":
        contains(folder, int(argv[3]))
    elif command == "drape":
        drape(folder)
    elif command == "record":
        record(folder, int(argv[3]), int(argv[4]))
    elif command == "surface":
        for number, each in enumerate(argv[2:]):
            surface(each, number)
    else:
        sys.exit("terrain_oracle.py: unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
