#!/usr/bin/env python3
"""Makes the seed files of the terrain tile reader's fuzz target
(tests/data/asd-seeds): small valid tile files (.asd, host byte order) for
the layout the target reads into: LOD 0 one tile, LOD 1 two by two tiles,
8 faces and 12 vertices a tile (faces 0-39, vertices 0-59), 2 base faces,
20 attribute records. A tile of LOD 1's tile (1, 0) holds faces from 24
and vertices from 36; LOD 0's tile faces from 0. Uses only the standard
library.

    make_asd_seeds.py [folder]"""
import os
import struct
import sys

FACES, VERTS = 40, 60


def face(level, tsid, vert, ref=(-1, -1, -1), child=(-1, -1, -1, -1), gsid=0, m=0):
    attr = tuple(v % 20 for v in vert)
    ref_attr = tuple(r % 20 if r != -1 else 0 for r in ref)
    return struct.pack("=2i3i3i3i3i4iHH", level, tsid, *vert, *attr, *ref, *ref_attr, *child,
                       gsid, m)


def box(lo, hi):
    return struct.pack("=6f", *lo, *hi)


def vert(x, y, z, dz=0.0, nbr=(-1, -1)):
    return struct.pack("=3f3f2ii", x, y, z, 0.0, 0.0, dz, nbr[0], nbr[1], 0)


def key(refs=((0xFFFF, 0xFFFF),) * 3, child=(0xFFFF, 0xFFFF)):
    return struct.pack("=8H", *(c for r in refs for c in r), *child)


def tile(faces, boxes, verts, keys):
    return struct.pack("=2i", len(faces), len(verts)) + b"".join(faces + boxes + verts + keys)


def seeds():
    out = {"empty.asd": tile([], [], [], [])}

    # LOD 0: two base faces over a square, each with four children in
    # LOD 1's blocks (from face 8), refinement vertices in LOD 1's blocks
    # (from vertex 12).
    base = [face(0, 0, (0, 1, 2), ref=(12, 13, 14), child=(8, 9, 10, 11)),
            face(0, 1, (2, 1, 3), ref=(13, 15, 16), child=(16, 17, 18, 19), gsid=1)]
    out["lod0.asd"] = tile(
        base, [box((0, 0, 0), (10, 10, 1)), box((0, 0, 0), (10, 10, 2))],
        [vert(0, 0, 0), vert(10, 0, 0.5), vert(0, 10, 0.2), vert(10, 10, 1)],
        [key(((0, 0), (0, 0), (0, 0)), (0, 0)), key(((0, 0), (0, 1), (0, 1)), (0, 1))])

    # LOD 1's tile (1, 0): four faces of level 1, one with children after
    # it, owners among the faces, and a full tile.
    faces = [face(1, 0, (36, 37, 38), ref=(39, 40, -1), child=(28, 29, -1, -1)),
             face(1, 1, (38, 37, 41), m=1),
             face(1, 2, (0, 36, 38), gsid=3),
             face(1, 5, (41, 37, 1), ref=(-1, -1, 40), m=2)]
    boxes = [box((5, 0, 0), (10, 5, 1))] * 4
    verts = [vert(5, 0, 0.1), vert(7.5, 0, 0.2, 0.05, (8, 24)), vert(5, 2.5, 0.3),
             vert(6, 1, 0.1, -0.1, (24, -1)), vert(6, 2, 0.0, 0.02, (24, 27)),
             vert(10, 5, 0.4)]
    keys = [key(((1, 0), (1, 0), (0xFFFF, 0xFFFF)), (1, 0)), key(), key(),
            key(((0xFFFF, 0xFFFF),) * 2 + ((1, 0),))]
    out["lod1.asd"] = tile(faces, boxes, verts, keys)

    full_faces = [face(1, i, (36 + i, 37 + i, 38 + i), child=(32 + i, -1, -1, -1) if i < 7
                       else (-1,) * 4) for i in range(8)]
    full_verts = [vert(5 + i * 0.4, 0, 0.1 * i, 0.01, (24 + i % 8, -1)) for i in range(12)]
    out["full.asd"] = tile(full_faces, [box((5, 0, 0), (10, 5, 1))] * 8, full_verts,
                           [key(child=(1, 1))] * 8)
    return out


def main(argv):
    folder = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "asd-seeds")
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv)
