"""DXF drawings written by ezdxf, and what ezdxf reads back from them.

    dxf_oracle.py write DIR [NAME...]
        writes DIR/NAME.dxf for each NAME of r12, r2000, blocks, blocks12,
        deep, draw, copies, placed, placedturned, arrayonly, keyhole,
        bigfaces, degenerate, cut, cutbytes, sides and binary (all of them
        when none is named); binary is r2000 as a binary drawing
    dxf_oracle.py seeds DIR
        writes DIR/NAME.dxf for each small drawing of SEEDS, the fuzz
        target's seeds: faces, meshes, block references and arrays,
        colours; each only the layer table, the blocks and the entities,
        as ezdxf writes them (sections())
    dxf_oracle.py array FILE CORNERS COLUMNS ROWS [COLUMNS2 ROWS2 [SQUARE]]
        writes FILE: a block of one polygon of CORNERS corners (a thin
        crescent: a polyface mesh whose face records after the first go on
        with the face before, a first index of 0), inserted once as an
        array of COLUMNS x ROWS copies; with COLUMNS2 and ROWS2, inserted
        first as an array of that many copies apart from the other; with
        SQUARE 1, a polyface square (0, 500) (1, 501) after them
    dxf_oracle.py mirrors FILE
        writes FILE: a block of every kind of face drawn through plain,
        mirrored and turned references (mirrors_drawing), and prints for
        each copy and face a line "COPY|KIND|x y z" of a point inside it,
        and "COPY|gap|x y z" for points between the teeth of its concave
        face
    dxf_oracle.py minsert FILE COLUMNS ROWS [COLUMNS ROWS...]
        writes FILE: a block of one 3DFACE of three corners (its fourth
        corner its third), inserted by one MINSERT array of COLUMNS x ROWS
        copies for each pair, each array apart from the others
    dxf_oracle.py crossing FILE CORNERS COPIES ARRAY
        writes FILE: a block of one polyface face of CORNERS corners drawn
        at random from 16 places (a fixed seed), an outline that crosses
        itself everywhere, drawn COPIES times in a row 120 apart: by as
        many INSERTs (ARRAY 0), or by one MINSERT of COPIES columns
        (ARRAY 1)
    dxf_oracle.py read FILE...
        prints, for each FILE, a line "file FILE", the triangles of its
        faces as ezdxf reads them, one a line (three corners, each its
        position, the unit facet normal, the colour r g b 1 and no
        texture coordinate), a line "skipped" and the kinds of entity
        that draw no faces, one a line with their count, sorted

The faces are ezdxf's: 3DFACEs, SOLIDs and TRACEs (their corners in
ezdxf's order), the virtual 3DFACEs of polyface and polygon meshes, and
the virtual entities of block references (INSERT, each copy of a MINSERT
array), to a depth of 16 nested references; a block that refers to
itself is left out. A face drawn by a reference whose map mirrors has
its corners taken the other way round from its first, so that it faces
as in its block. A face of three corners has its fourth corner at its
third. Colours are ezdxf's resolution (the drawing add-on's render
context: BYLAYER, BYBLOCK, layer "0" in blocks, true colour), on a dark
background. Polygons are split as a fan from their first corner;
triangles without area are left out.
"""
import io
import math
import os
import random
import sys

import ezdxf
import numpy as np
from ezdxf.addons.drawing.properties import RenderContext
from ezdxf.lldxf.tagwriter import TagWriter

FACES = ("3DFACE", "SOLID", "TRACE")
DEPTH = 16


def box_faces(x, y, z, s):
    """The six faces of a cube, wound outwards."""
    p = [(x, y, z), (x + s, y, z), (x + s, y + s, z), (x, y + s, z),
         (x, y, z + s), (x + s, y, z + s), (x + s, y + s, z + s), (x, y + s, z + s)]
    quads = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6),
             (3, 0, 4, 7)]
    return [[p[i] for i in q] for q in quads]


def face_records(mesh):
    return [v for v in mesh.vertices if v.dxf.flags & 128 and not v.dxf.flags & 64]


def add_faces(msp, colours):
    """A 3DFACE of four corners in each colour, one of three corners, SOLIDs
    of four and three corners and a TRACE."""
    for i, c in enumerate(colours):
        x = 2.0 * i
        msp.add_3dface([(x, 0, 0), (x + 1, 0, 0.5), (x + 1, 1, 0), (x, 1, 0.25)],
                       dxfattribs={"color": c})
    msp.add_3dface([(0, 3, 0), (1, 3, 0), (0.5, 4, 1)], dxfattribs={"color": 1})
    msp.add_solid([(0, 6, 0), (2, 6, 0), (0, 7, 0), (2, 7, 0)], dxfattribs={"color": 3})
    msp.add_solid([(3, 6, 0), (5, 6, 0), (4, 7, 0)], dxfattribs={"color": 4})
    msp.add_trace([(6, 6, 0), (8, 6, 0), (6, 7, 0), (8, 7.5, 0)], dxfattribs={"color": 5})


def add_meshes(msp):
    """A closed box of quadrilaterals, a mesh with triangles after
    quadrilaterals and invisible edges, and a polygon mesh of 3 x 3
    vertices."""
    box = msp.add_polyface()
    for i, f in enumerate(box_faces(0, 10, 0, 2)):
        box.append_face(f, dxfattribs={"color": i + 1})
    mesh = msp.add_polyface()
    pts = [(10, 10, 0), (12, 10, 0), (13, 12, 0), (11, 13, 0), (9, 12, 0), (11, 11, 2)]
    mesh.append_face([pts[0], pts[1], pts[5], pts[4]], dxfattribs={"color": 2})
    mesh.append_face([pts[1], pts[2], pts[5]], dxfattribs={"color": 6})
    mesh.append_face([pts[2], pts[3], pts[5]], dxfattribs={"color": 8})
    mesh.append_face([pts[3], pts[4], pts[5]], dxfattribs={"color": 9})
    records = face_records(mesh)
    records[1].dxf.vtx1 = -records[1].dxf.vtx1
    records[2].dxf.vtx0 = -records[2].dxf.vtx0
    grid = msp.add_polymesh((3, 3))
    for m in range(3):
        for n in range(3):
            grid.set_mesh_vertex((m, n), (20 + m, 20 + n, 0.25 * m * n))


def add_undrawn(doc, msp):
    """What the loader reads and does not draw: lines, a point, a circle,
    an arc, text, 3-D and 2-D polylines, and a reference with an attribute
    to a block of a face, an attribute definition and a line."""
    msp.add_line((0, -2, 0), (5, -2, 0))
    msp.add_line((0, -3, 0), (5, -3, 0))
    msp.add_point((1, -3, 0))
    msp.add_circle((3, -4, 0), 1)
    msp.add_arc((6, -4, 0), 1, 0, 90)
    msp.add_text("faces", dxfattribs={"insert": (0, -6, 0)})
    msp.add_polyline3d([(0, -8, 0), (1, -8, 1), (2, -9, 0)])
    msp.add_polyline2d([(0, -10), (1, -10), (1, -11)])
    block = doc.blocks.new("B")
    block.add_3dface([(0, 0, 9), (1, 0, 9), (1, 1, 9)])
    block.add_attdef("TAG", (0, 0))
    block.add_line((0, 0, 0), (1, 1, 1))
    ref = msp.add_blockref("B", (30, 30, 0))
    ref.add_attrib("TAG", "value", (30, 30))


def drawing(version):
    """Faces of every kind, colours by index and by layer, and the
    entities the loader does not draw."""
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    # Colours 0 to 9 (0: BYBLOCK, white outside a block), 256 (by layer)
    # and indices past the first ten.
    add_faces(msp, list(range(10)) + [256, 42, 140, 250, 255])
    add_meshes(msp)
    add_undrawn(doc, msp)
    if version != "R12":
        msp.add_ellipse((0, -14, 0), (2, 0, 0), 0.5)
        msp.add_spline([(0, -16, 0), (1, -15, 0), (2, -16, 0), (3, -15, 0)])
        msp.add_lwpolyline([(0, -18), (1, -18), (1, -19)])
        msp.add_mtext("more text", dxfattribs={"insert": (0, -20, 0)})
        msp.add_3dsolid()
        msp.add_ray((0, 0, 0), (1, 0, 0))
        msp.add_xline((0, 0, 0), (0, 1, 0))
    return doc


def blocks_drawing(version):
    """A drawing made mostly of block references, as CAD exports are:
    rotated, scaled, mirrored, extruded, nested and arrayed, with colours
    by block, by layer (layer "0" in a block takes the reference's layer)
    and true colours, polygon meshes and a polyface mesh of thousands of
    vertices."""
    doc = ezdxf.new(version)
    true_colour = version != "R12"
    doc.layers.add("Red", color=1)
    doc.layers.add("Teal", color=140)
    off = doc.layers.add("Off", color=5)
    off.off()
    lime = doc.layers.add("Lime", color=3)
    if true_colour:
        lime.rgb = (10, 200, 30)
    msp = doc.modelspace()

    tile = doc.blocks.new("Tile", base_point=(1, 1, 0))
    tile.add_3dface([(0, 0, 0), (2, 0, 0), (2, 2, 0.5), (0, 2, 0)], dxfattribs={"color": 0})
    tile.add_3dface([(0, 0, 1), (2, 0, 1), (1, 1.5, 1.5)], dxfattribs={"layer": "0"})
    tile.add_3dface([(3, 0, 0), (4, 0, 0), (4, 1, 0.25)], dxfattribs={"layer": "Teal"})
    tile.add_solid([(0, 3, 0), (2, 3, 0), (0, 4, 0), (2, 4, 0)],
                   dxfattribs={"color": 30, "extrusion": (0, 0, -1)})
    trace = tile.add_trace([(3, 3, 0.5), (4, 3, 0.5), (3, 4, 0.5), (4, 4.5, 0.5)],
                           dxfattribs={"color": 200})
    if true_colour:
        trace.rgb = (250, 128, 3)
    tile.add_line((0, 0, 0), (1, 0, 0))

    mesh = doc.blocks.new("Mesh")
    grid = mesh.add_polymesh((4, 3), dxfattribs={"color": 0})
    grid.close(False, True)  # closed in N: a tube
    for m in range(4):
        for n in range(3):
            a = 2 * math.pi * n / 3
            grid.set_mesh_vertex((m, n), (m, math.cos(a), math.sin(a)))
    pf = mesh.add_polyface(dxfattribs={"layer": "Red"})
    for i, f in enumerate(box_faces(5, 0, 0, 1)):
        pf.append_face(f, dxfattribs={"color": 256 if i % 2 else 0})
    mesh.add_circle((0, 0, 0), 1)

    nest = doc.blocks.new("Nest", base_point=(0, 0, 1))
    nest.add_blockref("Tile", (0, 0, 0),
                      dxfattribs={"color": 0, "xscale": 2, "rotation": 90})
    nest.add_blockref("Mesh", (10, 0, 0), dxfattribs={"layer": "0", "zscale": 0.5})
    nest.add_3dface([(0, 0, 3), (1, 0, 3), (1, 1, 3)], dxfattribs={"color": 0})

    msp.add_blockref("Tile", (10, 0, 0), dxfattribs={"rotation": 30, "color": 5, "layer": "Red"})
    msp.add_blockref("Tile", (20, 0, 0), dxfattribs={"xscale": -1, "layer": "Teal"})
    msp.add_blockref("Tile", (0, 5, 2), dxfattribs={"extrusion": (1, 0, 0), "layer": "Off"})
    msp.add_blockref("Tile", (0, -5, 2),
                     dxfattribs={"extrusion": (0, 0, -1), "rotation": 180, "yscale": 3})
    msp.add_blockref("Nest", (30, 0, 0), dxfattribs={"color": 6, "layer": "Lime"})
    msp.add_blockref("Nest", (30, 20, 0), dxfattribs={"layer": "Lime", "rotation": 270})
    msp.add_blockref("Mesh", (0, 30, 0), dxfattribs={"color": 2})
    array = msp.add_blockref("Tile", (50, 0, 0), dxfattribs={"rotation": 90, "color": 4})
    array.grid(size=(2, 3), spacing=(6, 5))
    # Three corners after four, and a solid without heights after a
    # raised face: neither takes the other's values.
    msp.add_3dface([(0, 50, 4), (1, 50, 4), (1, 51, 4), (0, 51, 5)], dxfattribs={"color": 1})
    msp.add_3dface([(2, 50, 0), (3, 50, 0), (3, 51, 0)], dxfattribs={"layer": "Teal"})
    msp.add_solid([(5, 50), (6, 50), (5, 51)], dxfattribs={"color": 3})
    # A polyface mesh of 2,471 vertices.
    big = msp.add_polyface(dxfattribs={"layer": "Lime"})
    big.append_faces([[(100 + i, j, 0), (101 + i, j, 0), (101 + i, j + 1, 0.5),
                       (100 + i, j + 1, 0.5)] for i in range(30) for j in range(40)])
    return doc


def deep_drawing():
    """Blocks nested 18 deep, each holding a face, and a block that refers
    to itself."""
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    for level in range(18):
        b = doc.blocks.new("L%d" % level)
        b.add_3dface([(level, 0, 0), (level + 1, 0, 0), (level + 1, 1, 0)])
        if level < 17:
            b.add_blockref("L%d" % (level + 1), (0, 0, 1))
    msp.add_blockref("L0", (0, 0, 0))
    loop = doc.blocks.new("Loop")
    loop.add_3dface([(0, 5, 0), (1, 5, 0), (1, 6, 0)], dxfattribs={"color": 2})
    loop.add_blockref("Loop", (0, 0, 2))
    msp.add_blockref("Loop", (0, 0, 0))
    return doc


def draw_drawing():
    """Planar faces in front of an eye on -y looking along +y, some of
    them through a block reference."""
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    msp.add_3dface([(-3, 0, -2), (-1, 0, -2), (-1, 0, 0), (-3, 0, 0)], dxfattribs={"color": 1})
    msp.add_3dface([(0, 0, 0.5), (2, 0, 0.5), (1, 0, 2.5)], dxfattribs={"color": 3})
    # Facing away from the eye: culled.
    msp.add_3dface([(2, 0, -2), (2, 0, -0.5), (3.5, 0, -0.5), (3.5, 0, -2)],
                   dxfattribs={"color": 5})
    msp.add_solid([(-3.5, 1, 1), (-1.5, 1, 1), (-3.5, 1, 2.5), (-1.5, 1, 2.5)],
                  dxfattribs={"color": 2})
    box = doc.blocks.new("Box")
    for i, f in enumerate(box_faces(0, 0, 0, 1.5)):
        box.add_3dface(f, dxfattribs={"color": 4 + i % 3})
    msp.add_blockref("Box", (0, 2, -2.5), dxfattribs={"rotation": 20})
    return doc


def crescent(n):
    """A thin crescent of n corners: an arc of radius 10 over half a turn
    and back along radius 9.9."""
    outer = (n + 1) // 2
    inner = n - outer
    pts = [(10 * math.cos(math.pi * i / (outer - 1)), 10 * math.sin(math.pi * i / (outer - 1)), 0)
           for i in range(outer)]
    pts += [(9.9 * math.cos(math.pi * (inner - 1 - i) / (inner - 1)),
             9.9 * math.sin(math.pi * (inner - 1 - i) / (inner - 1)), 0) for i in range(inner)]
    return pts


def polygon(layout, points):
    """One polygon of any number of corners: a polyface mesh whose face
    records after the first go on with the face before."""
    mesh = layout.add_polyface()
    for p in points:
        mesh.append_vertex(p, dxfattribs={"flags": 192})
    faces = 0
    index = 1
    while index <= len(points):
        attribs = {"flags": 128}
        names = ["vtx0", "vtx1", "vtx2", "vtx3"]
        if index > 1:
            attribs["vtx0"] = 0
            names = names[1:]
        for name in names:
            if index <= len(points):
                attribs[name] = index
                index += 1
        mesh.append_vertex((0, 0, 0), dxfattribs=attribs)
        faces += 1
    mesh.dxf.m_count = len(points)
    mesh.dxf.n_count = faces


def array_drawing(corners, columns, rows, columns2=0, rows2=0, square=0):
    doc = ezdxf.new("R2000")
    polygon(doc.blocks.new("Crescent"), crescent(corners))
    if columns2 and rows2:
        first = doc.modelspace().add_blockref("Crescent", (0, -1000, 0))
        first.grid(size=(rows2, columns2), spacing=(12, 22))
    ref = doc.modelspace().add_blockref("Crescent", (0, 0, 0))
    ref.grid(size=(rows, columns), spacing=(12, 22))
    if square:
        polygon(doc.modelspace(), [(0, 500, 0), (1, 500, 0), (1, 501, 0), (0, 501, 0)])
    return doc


def minsert_drawing(*sizes):
    """A block of one 3DFACE of three corners, inserted by MINSERT arrays
    of the given columns and rows, each array 10,000 below the one
    before."""
    doc = ezdxf.new("R2000")
    doc.blocks.new("Tri").add_3dface([(0, 0, 0), (1, 0, 0), (0, 1, 0)])
    for k in range(0, len(sizes) - 1, 2):
        ref = doc.modelspace().add_blockref("Tri", (0, -5000 * k, 0))
        ref.grid(size=(sizes[k + 1], sizes[k]), spacing=(2, 2))
    return doc


def crossing_drawing(corners, copies, array):
    rng = random.Random(120)
    places = [(rng.uniform(0, 100), rng.uniform(0, 100), 0) for _ in range(16)]
    doc = ezdxf.new("R2000")
    polygon(doc.blocks.new("Crossing"), [rng.choice(places) for _ in range(corners)])
    if array:
        doc.modelspace().add_blockref("Crossing", (0, 0, 0)).grid(size=(1, copies),
                                                                 spacing=(1, 120))
    else:
        for k in range(copies):
            doc.modelspace().add_blockref("Crossing", (120 * k, 0, 0))
    return doc


def comb(n):
    """A comb of n corners (n even): teeth 9 high on a back 1 high
    (tests/loaders/polygons.h)."""
    pts = [(i, 10 if i % 2 else 1) for i in range(n - 2)]
    return pts + [(n - 3, 0), (0, 0)]


def spiral(n):
    """A band of width 0.5 wound 3 times about the origin, of n corners
    (tests/loaders/polygons.h)."""
    half = n // 2
    out = []
    for i in range(half):
        a = 6 * math.pi * i / half
        out.append(((1 + a) * math.cos(a), (1 + a) * math.sin(a)))
    for i in range(half - 1, -1, -1):
        a = 6 * math.pi * i / half
        out.append(((1.5 + a) * math.cos(a), (1.5 + a) * math.sin(a)))
    return out


def cut_drawing():
    """Two 3DFACEs and a polyface mesh of four quadrilaterals, each face
    flat, of its own colour: a whole drawing to cut short."""
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)], dxfattribs={"color": 1})
    msp.add_3dface([(2, 0, 0), (3, 0, 0), (3, 1, 1), (2, 1, 1)], dxfattribs={"color": 2})
    mesh = msp.add_polyface()
    for i in range(4):
        mesh.append_face([(i, 3, 0), (i + 1, 3, 0), (i + 1, 4, 0), (i, 4, 0)],
                         dxfattribs={"color": 3 + i})
    return doc


def cut_bytes_drawing():
    """Two 3DFACEs, a polyface mesh and two more 3DFACEs, each face flat
    and of its own colour index (1 to 7 in the drawing's order): the mesh
    holds a quadrilateral, a convex pentagon of two face records (the
    second, with a first index of 0, goes on with the first) and a
    triangle."""
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)], dxfattribs={"color": 1})
    msp.add_3dface([(2, 0, 0), (3, 0, 0), (2, 1, 0)], dxfattribs={"color": 2})
    mesh = msp.add_polyface()
    points = [(0, 3, 0), (1, 3, 0), (1, 4, 0), (0, 4, 0),
              (2, 3, 0), (3, 3, 0), (3.5, 3.5, 0), (3, 4, 0), (2, 4, 0),
              (4, 3, 0), (5, 3, 0), (4, 4, 0)]
    for p in points:
        mesh.append_vertex(p, dxfattribs={"flags": 192})
    records = [((1, 2, 3, 4), 3), ((5, 6, 7, 8), 4), ((0, 9), 4), ((10, 11, 12), 5)]
    for indices, color in records:
        attribs = {"flags": 128, "color": color}
        for name, i in zip(("vtx0", "vtx1", "vtx2", "vtx3"), indices):
            attribs[name] = i
        mesh.append_vertex((0, 0, 0), dxfattribs=attribs)
        mesh.vertices[-1].dxf.flags = 128
    mesh.dxf.m_count = len(points)
    mesh.dxf.n_count = len(records)
    msp.add_3dface([(0, 6, 0), (1, 6, 0), (1, 7, 0), (0, 7, 0)], dxfattribs={"color": 6})
    msp.add_3dface([(2, 6, 0), (3, 6, 0), (2, 7, 0)], dxfattribs={"color": 7})
    return doc


def sides_drawing():
    """Three squares of one colour (dark red) at z = 0: one
    counter-clockwise seen from +z (x 0 to 2), one clockwise (x 3 to 5),
    and a block's counter-clockwise square drawn by a reference extruded
    along -z, turned over about the y axis (x 6 to 8)."""
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_3dface([(0, 0, 0), (2, 0, 0), (2, 2, 0), (0, 2, 0)], dxfattribs={"color": 14})
    msp.add_3dface([(3, 0, 0), (3, 2, 0), (5, 2, 0), (5, 0, 0)], dxfattribs={"color": 14})
    doc.blocks.new("Up").add_3dface([(0, 0, 0), (2, 0, 0), (2, 2, 0), (0, 2, 0)],
                                    dxfattribs={"color": 14})
    msp.add_blockref("Up", (-8, 0), dxfattribs={"extrusion": (0, 0, -1)})
    return doc


def degenerate_drawing():
    """One 3DFACE, its four corners on one line."""
    doc = ezdxf.new("R12")
    doc.modelspace().add_3dface([(0, 0, 0), (1, 1, 1), (2, 2, 2), (3, 3, 3)],
                                dxfattribs={"color": 1})
    return doc


def big_faces_drawing():
    """Polyface faces past 2,048 corners, each one face of records that go
    on with it: a comb of 3,060 corners at z = 0, a spiral band of 3,000
    at z = 1."""
    doc = ezdxf.new("R2000")
    polygon(doc.modelspace(), [(x, y, 0) for x, y in comb(3060)])
    polygon(doc.modelspace(), [(x, y, 1) for x, y in spiral(3000)])
    return doc


def keyhole_drawing():
    """Faces whose outline passes one place twice, each one polyface face
    whose records after the first go on with it (a first index of 0): a
    keyhole (a 4 x 4 square with a 2 x 2 hole reached from a corner by a
    slit of no width, its corners stored once and named twice) at z = 0,
    the same in a block inserted at z = 2, a U with a corner given twice
    in a row at z = 1, and the faces with spikes and slits of no width in
    line with a corner of tests/loaders/polygons.h (flat at z = 3 and 4,
    tilted at heights 20 and 21)."""
    doc = ezdxf.new("R2000")
    square = [(0, 0), (4, 0), (4, 4), (0, 4), (1, 1), (1, 3), (3, 3), (3, 1)]
    outline = [1, 2, 3, 4, 1, 5, 6, 7, 8, 5]
    u = [(0, 0), (3, 0), (3, 3), (2, 3), (2, 1), (2, 1), (1, 1), (1, 3), (0, 3)]

    def face(layout, points, indices):
        mesh = layout.add_polyface()
        for p in points:
            mesh.append_vertex(p, dxfattribs={"flags": 192})
        records = [indices[:4]] + [[0] + indices[k:k + 3] for k in range(4, len(indices), 3)]
        for r in records:
            attribs = {"flags": 128}
            for name, i in zip(("vtx0", "vtx1", "vtx2", "vtx3"), r):
                attribs[name] = i
            mesh.append_vertex((0, 0, 0), dxfattribs=attribs)
        mesh.dxf.m_count = len(points)
        mesh.dxf.n_count = len(records)

    def at(points, z):
        return [(x, y, z) for x, y in points]

    msp = doc.modelspace()
    face(msp, at(square, 0), outline)
    face(msp, at(u, 1), list(range(1, len(u) + 1)))
    face(doc.blocks.new("Keyhole"), at(square, 0), outline)
    msp.add_blockref("Keyhole", (0, 0, 2))
    # Spikes and slits of no width in line with a corner, each corner
    # stored as given: a triangle with a bent tail at z = 3, spikes
    # through a corner at z = 4, and the two in a tilted plane at heights
    # 20 and 21 along its normal w (a corner (x, y) at x u + y v + h w).
    tail = [(0, 0), (-1, -2), (-3, -2), (-2, -2), (-1, -2), (0, 0), (4, 0), (0, 4)]
    spikes = [(0, 4), (0, 2), (0, 0), (0, 4), (4, 0), (4, 0), (3, 1), (1, 4)]
    u, v, w = (0.6, 0, 0.8), (-0.64, 0.6, 0.48), (-0.48, -0.8, 0.36)
    for points, h, tilted in ((tail, 3, False), (spikes, 4, False), (tail, 20, True),
                              (spikes, 21, True)):
        placed = ([tuple(x * u[k] + y * v[k] + h * w[k] for k in range(3)) for x, y in points]
                  if tilted else at(points, h))
        face(msp, placed, list(range(1, len(points) + 1)))
    return doc


def mirrors(ref):
    """Whether the map of a block reference mirrors (the reference's own
    map: ezdxf's virtual references nested in a copy hold the whole map
    from the block to the model)."""
    m = ref.matrix44()
    return np.linalg.det(np.array([list(m.get_row(i))[:3] for i in range(3)])) < 0


def place(ref, msp, turned):
    """The faces of every copy of a block reference drawn where the copy
    puts them (ezdxf's own mapping), nested references included: in msp,
    or in turned where the copy's map mirrors (their corners in the
    block's order)."""
    for copy in ref.multi_insert() if ref.mcount > 1 else [ref]:
        into = turned if mirrors(copy) else msp
        for e in copy.virtual_entities():
            if e.dxftype() == "INSERT":
                place(e, msp, turned)
            elif e.dxftype() == "3DFACE":
                into.add_3dface(list(e.wcs_vertices()))
            else:
                mesh = into.add_polyface()
                for v in e.vertices:
                    attribs = {"flags": v.dxf.flags}
                    for name in ("vtx0", "vtx1", "vtx2", "vtx3"):
                        if v.dxf.hasattr(name):
                            attribs[name] = v.dxf.get(name)
                    mesh.append_vertex(v.dxf.location, dxfattribs=attribs)
                mesh.dxf.m_count = e.dxf.m_count
                mesh.dxf.n_count = e.dxf.n_count


def copies_drawings():
    """A block of two concave polygons of 40 corners, a face and two
    references to a block of a comb, inserted as a rotated, scaled and
    mirrored array of 2 x 3 copies, then by three INSERTs (scaled,
    mirrored the other way, and extruded along a tilted axis); apart, the
    same drawn without blocks at each copy's place, those of the copies
    that mirror apart again; and the block inserted as the array alone.
    (ezdxf places the nested references exactly only when x and y are
    scaled alike and they are no arrays.)"""
    def tile(doc):
        comb = [(i, 4 + (i % 2) * 5 + 0.37 * ((7 * i) % 5), 0) for i in range(22)]
        polygon(doc.blocks.new("Comb"), comb + [(21, 0, 0), (0, 0, 0)])
        block = doc.blocks.new("Tile", base_point=(1, 2, 0))
        polygon(block, crescent(40))
        star = [((1 + ((37 * i) % 11) / 4) * math.cos(math.pi * i / 20),
                 (1 + ((37 * i) % 11) / 4) * math.sin(math.pi * i / 20), 0.5) for i in range(40)]
        polygon(block, star)
        block.add_3dface([(0, 0, 0), (3, 0, 0), (3, 1, 1), (0, 1, 0)])
        for x in (-10, 20):
            block.add_blockref("Comb", (x, 12, 0), dxfattribs={"rotation": 90})

    def array(doc):
        ref = doc.modelspace().add_blockref(
            "Tile", (5, 5, 1),
            dxfattribs={"rotation": 30, "xscale": -1.5, "yscale": 1.5, "zscale": 2})
        ref.grid(size=(2, 3), spacing=(60, 80))
        return ref

    doc, alone, placed, turned = (ezdxf.new("R2000") for _ in range(4))
    tile(doc)
    tile(alone)
    array(alone)
    refs = [array(doc)]
    for at, attribs in (((-40, 100, 0), {"rotation": 75, "xscale": 2, "yscale": 2, "zscale": 2}),
                        ((90, -30, 3), {"rotation": 200, "xscale": 1.5, "yscale": -1.5}),
                        ((10, 10, 0), {"extrusion": (0.6, 0, 0.8)})):
        refs.append(doc.modelspace().add_blockref("Tile", at, dxfattribs=attribs))
    for ref in refs:
        place(ref, placed.modelspace(), turned.modelspace())
    return doc, placed, alone, turned


def fill_triangles(doc):
    """A face of three corners has its fourth at its third."""
    for layout in [doc.modelspace()] + list(doc.blocks):
        for e in layout:
            if e.dxftype() in FACES and not e.dxf.hasattr("vtx3"):
                e.dxf.vtx3 = e.dxf.vtx2


def walk(ctx, entities, depth, stack, out, reached, mirrored=False):
    """(corners, rgb) of the faces of entities at a depth of references;
    where the references' map mirrors, each face's corners are taken the
    other way round from its first, so that it faces as in its block."""
    for e in entities:
        kind = e.dxftype()
        if kind == "INSERT":
            name = e.dxf.name.lower()
            if depth + 1 > DEPTH or name in stack or e.block() is None:
                continue
            reached.add(name)
            copies = e.multi_insert() if e.mcount > 1 else [e]
            for ref in copies:
                ctx.push_state(ctx.resolve_all(ref))
                walk(ctx, ref.virtual_entities(), depth + 1, stack + [name], out, reached,
                     mirrors(ref))
                ctx.pop_state()
        elif kind == "POLYLINE" and (e.is_poly_face_mesh or e.is_polygon_mesh):
            walk(ctx, e.virtual_entities(), depth, stack, out, reached, mirrored)
        elif kind in FACES:
            rgb = ctx.resolve_color(e)
            corners = list(e.wcs_vertices())
            if mirrored:
                corners = corners[:1] + corners[:0:-1]
            out.append((corners, tuple(int(rgb[i:i + 2], 16) / 255.0 for i in (1, 3, 5))))
    return out


def polygons(doc):
    fill_triangles(doc)
    ctx = RenderContext(doc)
    ctx.set_current_layout(doc.modelspace())
    reached = set()
    return walk(ctx, doc.modelspace(), 0, [], [], reached), reached


def triangles(doc):
    lines = []
    for corners, rgb in polygons(doc)[0]:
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


def skipped(doc):
    """Kinds that draw nothing, in the model and in the blocks its
    references reach (each block counted once)."""
    counts = {}

    def count(entities):
        for e in entities:
            kind = e.dxftype()
            if kind == "INSERT":
                for _ in e.attribs:
                    counts["ATTRIB"] = counts.get("ATTRIB", 0) + 1
            elif kind == "POLYLINE":
                if not (e.is_poly_face_mesh or e.is_polygon_mesh):
                    counts[kind] = counts.get(kind, 0) + 1
            elif kind not in FACES:
                counts[kind] = counts.get(kind, 0) + 1

    count(doc.modelspace())
    for name in polygons(doc)[1]:
        count(doc.blocks.get(name))
    return ["%s %d" % (k, counts[k]) for k in sorted(counts)]


def castle():
    """A concave outline of 32 corners, counter-clockwise about +z: a base
    15 x 1 at y = 3 with eight teeth 1 wide and 2 high on it, gaps of 1
    between them."""
    pts = [(0, 3, 0), (15, 3, 0)]
    for k in range(7, -1, -1):
        pts += [(2 * k + 1, 6, 0), (2 * k, 6, 0)]
        if k > 0:
            pts += [(2 * k, 4, 0), (2 * k - 1, 4, 0)]
    return pts


# Where the faces of the block "Kinds" of mirrors_drawing() lie: a point
# inside each (by its kind), and points in the gaps between its teeth.
KINDS_INSIDE = [("3DFACE", (1, 1, 0)), ("SOLID", (4, 1, 0)), ("TRACE", (7, 1, 0)),
                ("polymesh", (10, 1, 0)), ("polyface", (13, 1, 0)),
                ("castle-base", (7.5, 3.5, 0)), ("castle-tooth", (0.5, 5, 0)),
                ("castle-tooth", (8.5, 5, 0)), ("castle-tooth", (14.5, 5, 0))]
KINDS_GAPS = [(2 * k + 1.5, 5, 0) for k in range(7)]


def mirrors_drawing():
    """A block of every kind of face, each counter-clockwise about +z at
    z = 0: a 3DFACE, a SOLID, a TRACE, a polygon mesh of 2 x 2 vertices, a
    polyface face of four corners and a polyface face of the castle's 32
    (a concave face of a block: split once, kept and moved to each copy),
    drawn through references that keep it as it is, mirror it once or
    twice, or turn it over; the name of each copy and the map of its
    block to the model, as ezdxf places it."""
    doc = ezdxf.new("R2000")
    kinds = doc.blocks.new("Kinds")
    kinds.add_3dface([(0, 0, 0), (2, 0, 0), (2, 2, 0), (0, 2, 0)])
    kinds.add_solid([(3, 0), (5, 0), (3, 2), (5, 2)])
    kinds.add_trace([(6, 0), (8, 0), (6, 2), (8, 2)])
    grid = kinds.add_polymesh((2, 2))
    for m in range(2):
        for n in range(2):
            grid.set_mesh_vertex((m, n), (9 + 2 * m, 2 * n, 0))
    kinds.add_polyface().append_face([(12, 0, 0), (14, 0, 0), (14, 2, 0), (12, 2, 0)])
    polygon(kinds, castle())
    doc.blocks.new("Mirror").add_blockref("Kinds", (16, 0), dxfattribs={"xscale": -1})
    msp = doc.modelspace()
    refs = [
        ("plain", msp.add_blockref("Kinds", (0, 0))),
        ("mirrored", msp.add_blockref("Kinds", (38, 0), dxfattribs={"xscale": -1})),
        ("mirrored twice", msp.add_blockref("Kinds", (16, 14),
                                            dxfattribs={"xscale": -1, "yscale": -1})),
        ("a mirror in a block", msp.add_blockref("Mirror", (22, 8))),
        ("a mirror in a mirrored block",
         msp.add_blockref("Mirror", (16, 16), dxfattribs={"xscale": -1})),
        ("a mirrored array", msp.add_blockref("Kinds", (16, 24), dxfattribs={"xscale": -1})),
        # Extruded along -z: turned over about the y axis, no mirror.
        ("turned over", msp.add_blockref("Kinds", (-38, 16), dxfattribs={"extrusion": (0, 0, -1)})),
        ("mirrored through its plane", msp.add_blockref("Kinds", (0, 32),
                                                        dxfattribs={"zscale": -1})),
    ]
    refs[5][1].grid(size=(1, 2), spacing=(8, 22))
    copies = []
    for name, ref in refs:
        for copy in ref.multi_insert() if ref.mcount > 1 else [ref]:
            inner = [e for e in copy.virtual_entities() if e.dxftype() == "INSERT"]
            copies.append((name, (inner[0] if inner else copy).matrix44()))
    return doc, copies


def sections(doc):
    """The drawing as ezdxf writes the parts the loader reads: its layer
    table, its blocks and its entities, then EOF; no header, no other
    table, no objects, and no handles in an R12 drawing."""
    out = io.StringIO()
    writer = TagWriter(out, write_handles=doc.dxfversion != "AC1009", dxfversion=doc.dxfversion)
    writer.write_str("  0\nSECTION\n  2\nTABLES\n")
    doc.tables.layers.export_dxf(writer)
    writer.write_tag2(0, "ENDSEC")
    doc.blocks.export_dxf(writer)
    doc.entities.export_dxf(writer)
    writer.write_tag2(0, "EOF")
    return out.getvalue()


def seed_faces():
    """Faces of every kind in colours by index (0 is BYBLOCK), by layer
    (256) and past the first ten."""
    doc = ezdxf.new("R12")
    add_faces(doc.modelspace(), (0, 1, 7, 9, 256, 42, 250))
    return doc


def seed_meshes():
    doc = ezdxf.new("R12")
    add_meshes(doc.modelspace())
    return doc


def seed_blocks():
    """Block references: rotated, mirrored, extruded, nested and an array
    of 2 x 3 copies (MINSERT), with colours by block and by layer (layer
    "0" in a block takes the reference's layer) and a layer that is off."""
    doc = ezdxf.new("R12")
    doc.layers.add("Red", color=1)
    doc.layers.add("Off", color=5).off()
    tile = doc.blocks.new("Tile", base_point=(1, 1, 0))
    tile.add_3dface([(0, 0, 0), (2, 0, 0), (2, 2, 0.5), (0, 2, 0)], dxfattribs={"color": 0})
    tile.add_3dface([(0, 0, 1), (2, 0, 1), (1, 1.5, 1.5)], dxfattribs={"layer": "0"})
    tile.add_solid([(0, 3, 0), (2, 3, 0), (0, 4, 0)],
                   dxfattribs={"color": 30, "extrusion": (0, 0, -1)})
    nest = doc.blocks.new("Nest", base_point=(0, 0, 1))
    nest.add_blockref("Tile", (0, 0, 0), dxfattribs={"color": 0, "xscale": 2, "rotation": 90})
    msp = doc.modelspace()
    msp.add_blockref("Tile", (10, 0, 0), dxfattribs={"rotation": 30, "color": 5, "layer": "Red"})
    msp.add_blockref("Tile", (20, 0, 0), dxfattribs={"xscale": -1})
    msp.add_blockref("Tile", (0, 5, 2), dxfattribs={"extrusion": (1, 0, 0), "layer": "Off"})
    msp.add_blockref("Nest", (30, 0, 0), dxfattribs={"color": 6, "layer": "Red"})
    array = msp.add_blockref("Tile", (50, 0, 0), dxfattribs={"rotation": 90, "color": 4})
    array.grid(size=(2, 3), spacing=(6, 5))
    return doc


def seed_true_colours():
    """True colours on a face, on a layer and on a block's TRACE drawn by
    a reference (R2000)."""
    doc = ezdxf.new("R2000")
    doc.layers.add("Lime", color=3).rgb = (10, 200, 30)
    msp = doc.modelspace()
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0)], dxfattribs={"layer": "Lime"})
    msp.add_3dface([(2, 0, 0), (3, 0, 0), (3, 1, 0), (2, 1, 0)]).rgb = (250, 128, 3)
    block = doc.blocks.new("T")
    block.add_trace([(3, 3, 0.5), (4, 3, 0.5), (3, 4, 0.5), (4, 4.5, 0.5)]).rgb = (1, 2, 250)
    msp.add_blockref("T", (5, 0, 0), dxfattribs={"layer": "Lime"})
    return doc


def seed_deep():
    """Blocks nested 18 deep, faces in the last three, and a block that
    refers to itself."""
    doc = ezdxf.new("R12")
    for level in range(18):
        b = doc.blocks.new("L%d" % level)
        if level >= 15:
            b.add_3dface([(level, 0, 0), (level + 1, 0, 0), (level + 1, 1, 0)])
        if level < 17:
            b.add_blockref("L%d" % (level + 1), (0, 0, 1))
    doc.modelspace().add_blockref("L0", (0, 0, 0))
    loop = doc.blocks.new("Loop")
    loop.add_3dface([(0, 5, 0), (1, 5, 0), (1, 6, 0)], dxfattribs={"color": 2})
    loop.add_blockref("Loop", (0, 0, 2))
    doc.modelspace().add_blockref("Loop", (0, 0, 0))
    return doc


def seed_polygons():
    """Polyface faces of many corners, each of records that go on with the
    face (a first index of 0): the castle's concave outline of 32 corners,
    and a crescent of 8 in a block drawn as an array of 2 x 2 copies."""
    doc = ezdxf.new("R12")
    polygon(doc.modelspace(), castle())
    polygon(doc.blocks.new("Crescent"), crescent(8))
    doc.modelspace().add_blockref("Crescent", (0, 20, 0)).grid(size=(2, 2), spacing=(12, 22))
    return doc


def seed_undrawn():
    doc = ezdxf.new("R12")
    add_undrawn(doc, doc.modelspace())
    return doc


# Small drawings for the fuzz target (scripts/fuzz.sh), each written with
# sections() so that it lies whole within the target's input limit (4 KB).
SEEDS = {
    "faces": seed_faces,
    "meshes": seed_meshes,
    "blocks": seed_blocks,
    "truecolours": seed_true_colours,
    "deep": seed_deep,
    "polygons": seed_polygons,
    "undrawn": seed_undrawn,
    # An array of 2,250,000 triangles, past the load's budget.
    "budget": lambda: minsert_drawing(1500, 1500),
    "draw": draw_drawing,
    "cut": cut_drawing,
    "cutbytes": cut_bytes_drawing,
    "degenerate": degenerate_drawing,
    "sides": sides_drawing,
}


DRAWINGS = {
    "r12": lambda: drawing("R12"),
    "r2000": lambda: drawing("R2000"),
    "blocks": lambda: blocks_drawing("R2000"),
    "blocks12": lambda: blocks_drawing("R12"),
    "deep": deep_drawing,
    "draw": draw_drawing,
    "copies": lambda: copies_drawings()[0],
    "placed": lambda: copies_drawings()[1],
    "arrayonly": lambda: copies_drawings()[2],
    "placedturned": lambda: copies_drawings()[3],
    "keyhole": keyhole_drawing,
    "bigfaces": big_faces_drawing,
    "degenerate": degenerate_drawing,
    "cut": cut_drawing,
    "cutbytes": cut_bytes_drawing,
    "binary": lambda: drawing("R2000"),
    "sides": sides_drawing,
}


def main():
    if sys.argv[1] == "mirrors":
        doc, copies = mirrors_drawing()
        doc.saveas(sys.argv[2])
        for name, m in copies:
            for kind, p in KINDS_INSIDE:
                print("%s|%s|%.9g %.9g %.9g" % ((name, kind) + tuple(m.transform(p))))
            for p in KINDS_GAPS:
                print("%s|gap|%.9g %.9g %.9g" % ((name,) + tuple(m.transform(p))))
    elif sys.argv[1] == "array":
        array_drawing(*(int(v) for v in sys.argv[3:9])).saveas(sys.argv[2])
    elif sys.argv[1] == "minsert":
        minsert_drawing(*(int(v) for v in sys.argv[3:])).saveas(sys.argv[2])
    elif sys.argv[1] == "crossing":
        crossing_drawing(*(int(v) for v in sys.argv[3:6])).saveas(sys.argv[2])
    elif sys.argv[1] == "seeds":
        os.makedirs(sys.argv[2], exist_ok=True)
        for name, make in SEEDS.items():
            with open("%s/%s.dxf" % (sys.argv[2], name), "w") as out:
                out.write(sections(make()))
    elif sys.argv[1] == "write":
        for name in sys.argv[3:] or DRAWINGS:
            DRAWINGS[name]().saveas("%s/%s.dxf" % (sys.argv[2], name),
                                    fmt="bin" if name == "binary" else "asc")
    else:
        for path in sys.argv[2:]:
            print("file " + path)
            for line in triangles(ezdxf.readfile(path)):
                print(line)
            print("skipped")
            for line in skipped(ezdxf.readfile(path)):
                print(line)


main()
