// The one table the draw routines are made from: the routine families,
// their slots, and which family fills which block of the two direct
// tables. Every immediate-mode routine is qvDrawRoutine<family, slot> and
// every vertex-array routine qvDrawVARoutine<stripped, index>; the family
// modules (gspoly, gststrip, gsva, ...) define and instantiate them, and
// the tables take their addresses from the declarations here.
#ifndef QV_DRAW_DRAWCORE_H
#define QV_DRAW_DRAWCORE_H

#include <ztGeoSet.h>

enum qvDrawFamily {
    QV_FAM_POINTS,
    QV_FAM_LINES,
    QV_FAM_LINESTRIPS,
    QV_FAM_FLAT_LINESTRIPS,
    QV_FAM_TRIS,
    QV_FAM_QUADS,
    QV_FAM_POLYS,
    QV_FAM_WF_TRIS,
    QV_FAM_WF_QUADS,
    QV_FAM_WF_POLYS,
    QV_FAM_TRISTRIPS,
    QV_FAM_FLAT_TRISTRIPS,
    QV_FAM_WF_TRISTRIPS,
    QV_FAM_FLAT_WF_TRISTRIPS,
    QV_FAM_WF_TRIFANS,
    QV_FAM_FLAT_WF_TRIFANS,
    QV_FAM_LIGHT_POINTS,
    QV_FAM_RASTER_POINTS,
    QV_FAM_COUNT
};

// Per family: its name in routine names, whether it is a FLAT_ family
// (only the 28 slots with per-vertex colours or normals exist), whether
// it draws lines (and so sets the set's line width), and whether its
// routines are built into this library. A family that is not built
// leaves the error routine in its table slots.
struct qvFamilyInfo {
    const char *name;
    bool flat;
    bool lines;
    bool built;
};

constexpr qvFamilyInfo qvFamilies[QV_FAM_COUNT] = {
    {"POINTS", false, false, true},
    {"LINES", false, true, true},
    {"LINESTRIPS", false, true, true},
    {"FLAT_LINESTRIPS", true, true, true},
    {"TRIS", false, false, true},
    {"QUADS", false, false, true},
    {"POLYS", false, false, true},
    {"WF_TRIS", false, true, true},
    {"WF_QUADS", false, true, true},
    {"WF_POLYS", false, true, true},
    {"TRISTRIPS", false, false, true},
    {"FLAT_TRISTRIPS", true, false, true},
    {"WF_TRISTRIPS", false, true, true},
    {"FLAT_WF_TRISTRIPS", true, true, true},
    {"WF_TRIFANS", false, true, true},
    {"FLAT_WF_TRIFANS", true, true, true},
    {"LIGHT_POINTS", false, false, true},
    {"RASTER_POINTS", false, false, true},
};

// Slot decoding: slot = arrayForm*32 + colour*8 + normal*2 + texture.
constexpr bool qvSlotArray(int s) { return (s >> 5) & 1; }
constexpr int qvSlotColor(int s) { return (s >> 3) & 3; }
constexpr int qvSlotNormal(int s) { return (s >> 1) & 3; }
constexpr bool qvSlotTex(int s) { return s & 1; }
// A slot whose colour or normal is bound per vertex.
constexpr bool qvSlotVarying(int s)
{
    return qvSlotColor(s) == ZTGS_PER_VERTEX || qvSlotNormal(s) == ZTGS_PER_VERTEX;
}

// Whether family f has a routine in slot s.
constexpr bool qvFamilyHasSlot(int f, int s)
{
    return qvFamilies[f].built && (!qvFamilies[f].flat || qvSlotVarying(s));
}

// Which family fills block b (= primitive type) of a direct table
// (0 the normal table, 1 the forced-wireframe table): the family, and for
// the FLAT blocks the non-flat twin that fills the 36 slots without
// per-vertex colours or normals (-1: the family fills every slot).
struct qvBlockSpec {
    signed char family;
    signed char twin;
};

constexpr qvBlockSpec qvBlockSpecs[2][ZTGS_LAST_PRIM_TYPE + 1] = {
    {
        {QV_FAM_POINTS, -1},                       // 0 POINTS
        {QV_FAM_LINES, -1},                        // 1 LINES
        {QV_FAM_LINESTRIPS, -1},                   // 2 LINESTRIPS
        {QV_FAM_TRIS, -1},                         // 3 TRIS
        {QV_FAM_QUADS, -1},                        // 4 QUADS
        {QV_FAM_TRISTRIPS, -1},                    // 5 TRISTRIPS
        {QV_FAM_FLAT_LINESTRIPS, QV_FAM_LINESTRIPS}, // 6 FLAT_LINESTRIPS
        {QV_FAM_FLAT_TRISTRIPS, QV_FAM_TRISTRIPS}, // 7 FLAT_TRISTRIPS
        {QV_FAM_POLYS, -1},                        // 8 POLYS
        {QV_FAM_TRISTRIPS, -1},                    // 9 TRIFANS
        {QV_FAM_FLAT_TRISTRIPS, QV_FAM_TRISTRIPS}, // 10 FLAT_TRIFANS
        {QV_FAM_WF_TRIS, -1},                      // 11 WF_TRIS
        {QV_FAM_WF_QUADS, -1},                     // 12 WF_QUADS
        {QV_FAM_WF_TRISTRIPS, -1},                 // 13 WF_TRISTRIPS
        {QV_FAM_FLAT_WF_TRISTRIPS, QV_FAM_WF_TRISTRIPS}, // 14 FLAT_WF_TRISTRIPS
        {QV_FAM_WF_POLYS, -1},                     // 15 WF_POLYS
        {QV_FAM_WF_TRIFANS, -1},                   // 16 WF_TRIFANS
        {QV_FAM_FLAT_WF_TRIFANS, QV_FAM_WF_TRIFANS}, // 17 FLAT_WF_TRIFANS
    },
    {
        {QV_FAM_POINTS, -1},
        {QV_FAM_LINES, -1},
        {QV_FAM_LINESTRIPS, -1},
        {QV_FAM_WF_TRIS, -1},                      // 3 TRIS as outlines
        {QV_FAM_WF_QUADS, -1},                     // 4 QUADS
        {QV_FAM_WF_TRISTRIPS, -1},                 // 5 TRISTRIPS
        {QV_FAM_FLAT_LINESTRIPS, QV_FAM_LINESTRIPS},
        {QV_FAM_FLAT_WF_TRISTRIPS, QV_FAM_WF_TRISTRIPS}, // 7 FLAT_TRISTRIPS
        {QV_FAM_WF_POLYS, -1},                     // 8 POLYS
        {QV_FAM_WF_TRIFANS, -1},                   // 9 TRIFANS
        {QV_FAM_FLAT_WF_TRIFANS, QV_FAM_WF_TRIFANS}, // 10 FLAT_TRIFANS
        {QV_FAM_WF_TRIS, -1},
        {QV_FAM_WF_QUADS, -1},
        {QV_FAM_WF_TRISTRIPS, -1},
        {QV_FAM_FLAT_WF_TRISTRIPS, QV_FAM_WF_TRISTRIPS},
        {QV_FAM_WF_POLYS, -1},
        {QV_FAM_WF_TRIFANS, -1},
        {QV_FAM_FLAT_WF_TRIFANS, QV_FAM_WF_TRIFANS},
    },
};

// The family whose routine fills slot s of block b of direct table t.
constexpr int qvBlockFamily(int t, int b, int s)
{
    return (qvBlockSpecs[t][b].twin >= 0 && !qvSlotVarying(s))
               ? qvBlockSpecs[t][b].twin
               : qvBlockSpecs[t][b].family;
}

// Vertex-array index: colour*16 + normal*4 + texture*2 + coordinates, with
// colour 0 none, 1 overall (Co), 2 per vertex in the packed element (Cp);
// normal 0 none, 1 overall (No), 2 per vertex in the element (Np), 3 per
// vertex from the normal list (Na); texture 1 in the element (T);
// coordinates 1 in the element (Vp), 0 from the coordinate list (Va).
constexpr int qvVAColor(int i) { return (i >> 4) & 3; }
constexpr int qvVANormal(int i) { return (i >> 2) & 3; }
constexpr bool qvVATex(int i) { return (i >> 1) & 1; }
constexpr bool qvVACoords(int i) { return i & 1; }

// Reached only through the tables: internal to the library.
template <int Family, int Slot>
ZT_HIDDEN void qvDrawRoutine(ztGeoSet *, char *, char *, char *, char *);

template <bool Stripped, int Index>
ZT_HIDDEN void qvDrawVARoutine(ztGeoSet *, char *, char *, char *, char *);

#endif
