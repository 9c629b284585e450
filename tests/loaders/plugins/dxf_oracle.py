"""DXF drawings written by ezdxf, and what ezdxf reads back from them.

    dxf_oracle.py write DIR   writes DIR/r12.dxf, DIR/r2000.dxf and
                              DIR/draw.dxf
    dxf_oracle.py faces FILE  prints the triangles of FILE's faces as ezdxf
                              reads them, one a line: three corners, each
                              its position, the unit facet normal, the
                              colour (r g b 1) and no texture coordinate

The faces are 3DFACEs (outline order), SOLIDs and TRACEs (corners 0, 1,
3, 2: DXF stores them zig-zag) and the face records of polyface meshes:
a face record's indices (codes 71 to 74) name stored vertices by
absolute value, a first index of 0 goes on with the polygon before, and a
polygon takes the colour of the record that started it. Polygons are
split as a fan from their first corner; triangles without area are left
out. Colours are the loader's table of indices 0 to 9, white otherwise.
"""
import sys

import ezdxf
import numpy as np

TABLE = {0: (0, 0, 0), 1: (1, 0, 0), 2: (1, 1, 0), 3: (0, 1, 0), 4: (0, 1, 1),
         5: (0, 0, 1), 6: (1, 0, 1), 7: (1, 1, 1), 8: (0.5, 0.5, 0.5),
         9: (0.75, 0.75, 0.75)}


def colour(entity):
    return TABLE.get(entity.dxf.get("color", 256), (1, 1, 1))


def box_faces(x, y, z, s):
    """The six faces of a cube, wound outwards."""
    p = [(x, y, z), (x + s, y, z), (x + s, y + s, z), (x, y + s, z),
         (x, y, z + s), (x + s, y, z + s), (x + s, y + s, z + s), (x, y + s, z + s)]
    quads = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6),
             (3, 0, 4, 7)]
    return [[p[i] for i in q] for q in quads]


def face_records(mesh):
    return [v for v in mesh.vertices if v.dxf.flags & 128 and not v.dxf.flags & 64]


def drawing(version):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    # Every colour of the table, 256 (by layer) and one past it.
    for i, c in enumerate(list(range(10)) + [256, 42]):
        x = 2.0 * i
        msp.add_3dface([(x, 0, 0), (x + 1, 0, 0.5), (x + 1, 1, 0), (x, 1, 0.25)],
                       dxfattribs={"color": c})
    msp.add_3dface([(0, 3, 0), (1, 3, 0), (0.5, 4, 1)], dxfattribs={"color": 1})
    msp.add_solid([(0, 6, 0), (2, 6, 0), (0, 7, 0), (2, 7, 0)], dxfattribs={"color": 3})
    msp.add_solid([(3, 6, 0), (5, 6, 0), (4, 7, 0)], dxfattribs={"color": 4})
    msp.add_trace([(6, 6, 0), (8, 6, 0), (6, 7, 0), (8, 7.5, 0)], dxfattribs={"color": 5})
    # A closed box of quadrilaterals, and a mesh with triangles after
    # quadrilaterals, a chained face and invisible edges.
    box = msp.add_polyface()
    for i, f in enumerate(box_faces(0, 10, 0, 2)):
        box.append_face(f, dxfattribs={"color": i + 1})
    mesh = msp.add_polyface()
    pts = [(10, 10, 0), (12, 10, 0), (13, 12, 0), (11, 13, 0), (9, 12, 0), (11, 11, 2)]
    mesh.append_face([pts[0], pts[1], pts[5], pts[4]], dxfattribs={"color": 2})
    mesh.append_face([pts[1], pts[2], pts[5]], dxfattribs={"color": 6})
    mesh.append_face([pts[2], pts[3], pts[5]], dxfattribs={"color": 8})
    mesh.append_face([pts[3], pts[4], pts[5]], dxfattribs={"color": 9})
    mesh.append_face([pts[0], pts[1], pts[2]], dxfattribs={"color": 1})
    mesh.append_face([pts[0], pts[3], pts[4]], dxfattribs={"color": 5})
    records = face_records(mesh)
    # Invisible edges: negative indices.
    records[1].dxf.vtx1 = -records[1].dxf.vtx1
    records[2].dxf.vtx0 = -records[2].dxf.vtx0
    # The fifth record's polygon goes on in the sixth: 1 2 3 then 4 5.
    records[4].dxf.vtx3 = 0
    records[5].dxf.vtx0 = 0
    records[5].dxf.vtx1 = 4
    records[5].dxf.vtx2 = 5
    # What the loader reads and ignores.
    msp.add_line((0, -2, 0), (5, -2, 0))
    msp.add_point((1, -3, 0))
    msp.add_circle((3, -4, 0), 1)
    msp.add_arc((6, -4, 0), 1, 0, 90)
    msp.add_text("faces", dxfattribs={"insert": (0, -6, 0)})
    msp.add_polyline3d([(0, -8, 0), (1, -8, 1), (2, -9, 0)])
    msp.add_polyline2d([(0, -10), (1, -10), (1, -11)])
    grid = msp.add_polymesh((3, 3))
    for m in range(3):
        for n in range(3):
            grid.set_mesh_vertex((m, n), (20 + m, 20 + n, m * n))
    block = doc.blocks.new("B")
    block.add_3dface([(0, 0, 9), (1, 0, 9), (1, 1, 9)])
    block.add_attdef("TAG", (0, 0))
    ref = msp.add_blockref("B", (30, 30, 0))
    ref.add_attrib("TAG", "value", (30, 30))
    if version != "R12":
        msp.add_ellipse((0, -14, 0), (2, 0, 0), 0.5)
        msp.add_spline([(0, -16, 0), (1, -15, 0), (2, -16, 0), (3, -15, 0)])
        msp.add_lwpolyline([(0, -18), (1, -18), (1, -19)])
        msp.add_mtext("more text", dxfattribs={"insert": (0, -20, 0)})
        msp.add_3dsolid()
        msp.add_ray((0, 0, 0), (1, 0, 0))
        msp.add_xline((0, 0, 0), (0, 1, 0))
    return doc


def draw_drawing():
    """Planar faces in front of an eye on -y looking along +y."""
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    msp.add_3dface([(-3, 0, -2), (-1, 0, -2), (-1, 0, 0), (-3, 0, 0)], dxfattribs={"color": 1})
    msp.add_3dface([(0, 0, 0.5), (2, 0, 0.5), (1, 0, 2.5)], dxfattribs={"color": 3})
    # Facing away from the eye: culled.
    msp.add_3dface([(2, 0, -2), (2, 0, -0.5), (3.5, 0, -0.5), (3.5, 0, -2)],
                   dxfattribs={"color": 5})
    msp.add_solid([(-3.5, 1, 1), (-1.5, 1, 1), (-3.5, 1, 2.5), (-1.5, 1, 2.5)],
                  dxfattribs={"color": 2})
    box = msp.add_polyface()
    for i, f in enumerate(box_faces(0, 2, -2.5, 1.5)):
        box.append_face(f, dxfattribs={"color": 4 + i % 3})
    return doc


def polygons(doc):
    """(corners, colour) of every face, in the file's order."""
    out = []
    for e in doc.modelspace():
        kind = e.dxftype()
        if kind == "3DFACE":
            out.append(([e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx2, e.dxf.vtx3], colour(e)))
        elif kind in ("SOLID", "TRACE"):
            ocs = e.ocs()
            corners = [e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx3, e.dxf.vtx2]
            out.append(([ocs.to_wcs(c) for c in corners], colour(e)))
        elif kind == "POLYLINE" and e.is_poly_face_mesh:
            stored = [v.dxf.location for v in e.vertices if v.dxf.flags & 64]
            current = None
            for r in face_records(e):
                idx = [r.dxf.get("vtx%d" % i, 0) for i in range(4)]
                if idx[0] != 0:
                    if current:
                        out.append(current)
                    current = ([], colour(r))
                elif current is None:
                    current = ([], (1, 1, 1))
                current[0].extend(stored[abs(i) - 1] for i in idx if i != 0)
            if current:
                out.append(current)
    return out


def triangles(doc):
    lines = []
    for corners, rgb in polygons(doc):
        p = np.array([tuple(c) for c in corners], dtype=np.float64)
        if len(p) < 3:
            continue
        newell = np.zeros(3)
        for i in range(len(p)):
            a, b = p[i], p[(i + 1) % len(p)]
            newell += [(a[1] - b[1]) * (a[2] + b[2]), (a[2] - b[2]) * (a[0] + b[0]),
                       (a[0] - b[0]) * (a[1] + b[1])]
        size = np.linalg.norm(newell)
        if size == 0:
            continue
        for k in range(1, len(p) - 1):
            c = np.cross(p[k] - p[0], p[k + 1] - p[0])
            if np.linalg.norm(c) <= size * 1e-7:
                continue
            n = c / np.linalg.norm(c)
            corners = [[*p[i], *n, *rgb, 1, 0, 0] for i in (0, k, k + 1)]
            lines.append(" ".join("%.9g" % v for c in corners for v in c))
    return lines


def main():
    if sys.argv[1] == "write":
        d = sys.argv[2]
        drawing("R12").saveas(d + "/r12.dxf")
        drawing("R2000").saveas(d + "/r2000.dxf")
        draw_drawing().saveas(d + "/draw.dxf")
    else:
        print("\n".join(triangles(ezdxf.readfile(sys.argv[2]))))


main()
