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
    else:
        sys.exit("terrain_oracle.py: unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
