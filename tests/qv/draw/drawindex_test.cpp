// The draw index of a set from its fields, and the choice of the active
// table from the global draw modes.
#include "drawfixture.h"
#include "geoset/drawindex.h"
#include "geoset/drawtables.h"
#include "support/gltest.h"
#include "support/notifycapture.h"

#include <ztGeoSet.h>
#include <ztModes.h>
#include <ztState.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The arrays stay zero because no test in this file draws them. The index depends on whether a
// list is bound and whether it has an index list, not on the values either one holds.
float gCoords[64 * 3];
float gColors[64 * 4];
float gNormals[64 * 3];
float gTex[64 * 2];
unsigned short gIdx[64];
// Lengths of the four primitives that strips() sets. The colour table test counts on them: as
// triangle strips they give 2 + 1 + 3 + 2 triangles.
int gLengths[4] = {4, 3, 5, 4};
char gPacked[64 * 32];
char gHighlight; // stands for a highlight object: only its presence counts
ztPlane gPlane;  // a decal plane: only its presence counts

struct IndexCase {
    const char *name;
    std::function<void(ztGeoSet &)> build;
    // drawIndex is the entry the set is drawn through. directIndex ignores highlights, decal
    // planes, compiling and mixed indexing but still counts packing; baseIndex ignores packing
    // too. vaIndex picks the vertex-array routine and is 0 off that path. A compiled packed set
    // shows three different values at once: 1154, 1155 and T + X.
    int drawIndex, directIndex, baseIndex, vaIndex;
};

// The null index list is what turns on bit X. Many cases start from this set and change one thing,
// so their numbers differ from T + X only by that change.
void tris(ztGeoSet &g)
{
    g.setPrimType(ZTGS_TRIS);
    g.setNumPrims(2);
    g.setAttr(ZTGS_COORD3, 0, gCoords, nullptr);
}

// Indexed coordinates leave bit X clear. Every other bound list then needs an index list as well,
// or the set counts as mixed and goes to the error entry.
void trisIndexed(ztGeoSet &g)
{
    g.setPrimType(ZTGS_TRIS);
    g.setNumPrims(2);
    g.setAttr(ZTGS_COORD3, 0, gCoords, gIdx);
}

void strips(ztGeoSet &g, int type)
{
    g.setPrimType(type);
    g.setNumPrims(4);
    g.setPrimLengths(gLengths);
    g.setAttr(ZTGS_COORD3, 0, gCoords, nullptr);
}

// The format decides which attributes the packed element supplies. In the cases here formats 1, 4
// and 7 bring the coordinates, while 2 and 3 leave them to the set's own coordinate list.
void packed(ztGeoSet &g, int format)
{
    g.setAttr(ZTGS_PACKED, format, gPacked, nullptr);
    g.setDrawMode(ZTGS_DRAW_PACKED, 1);
}

// An index is the primitive type times 64 plus a slot. The slot adds 8 times the colour binding, 2
// times the normal binding and 1 for texture, with off, overall, per primitive and per vertex
// counting 0 to 3. Everything per vertex in array form is thus 32 + 24 + 6 + 1 = 63.
const int T = 3 * 64, S = 5 * 64; // the TRIS and TRISTRIPS blocks
const int X = 32;                 // array form

// Most cases use setters alone, so each setter has to leave the indices up to date. Entries from
// 1152 on lie past the type blocks: 1152 is the general entry, 1153 the general vertex-array one,
// 1154 the compiled list, 1155 the vertex array, 1156 its stripped form and 1157 the error
// routine.
TEST(DrawIndex, FollowsTheSetsFields)
{
    drawtest::initToolkit();
    const std::vector<IndexCase> cases = {
        {"coordinates only", tris, T + X, T + X, T + X, 0},
        {"indexed coordinates", trisIndexed, T, T, T, 0},
        {"all attributes per vertex",
         [](ztGeoSet &g) {
             tris(g);
             g.setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, gColors, nullptr);
             g.setAttr(ZTGS_NORMAL3, ZTGS_PER_VERTEX, gNormals, nullptr);
             g.setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, gTex, nullptr);
         },
         T + 63, T + 63, T + 63, 0},
        {"indexed per-primitive colour, overall normal, texture",
         [](ztGeoSet &g) {
             trisIndexed(g);
             // Per primitive is 2, so colour adds 2 * 8 = 16; the overall normal adds 1 * 2 and
             // texture 1. The sum 19 has no X because the lists are indexed.
             g.setAttr(ZTGS_COLOR4, ZTGS_PER_PRIM, gColors, gIdx);
             g.setAttr(ZTGS_NORMAL3, ZTGS_OVERALL, gNormals, gIdx);
             g.setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, gTex, gIdx);
         },
         T + 16 + 2 + 1, T + 19, T + 19, 0},
        {"indexed, colours without their index list",
         [](ztGeoSet &g) {
             trisIndexed(g);
             // One slot bit covers all lists, so it cannot say that only some are indexed.
             // directIndex and baseIndex still follow the coordinates and give T + 24, but
             // drawIndex has to be the error entry.
             g.setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, gColors, nullptr);
         },
         1157, T + 24, T + 24, 0},
        {"array form, normals with an index list",
         [](ztGeoSet &g) {
             tris(g);
             g.setAttr(ZTGS_NORMAL3, ZTGS_PER_PRIM, gNormals, gIdx);
         },
         1157, T + X + 4, T + X + 4, 0},
        {"indexed, texture coordinates without their index list",
         [](ztGeoSet &g) {
             trisIndexed(g);
             g.setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, gTex, nullptr);
         },
         1157, T + 1, T + 1, 0},
        {"array form, texture coordinates with an index list",
         [](ztGeoSet &g) {
             tris(g);
             g.setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, gTex, gIdx);
         },
         1157, T + X + 1, T + X + 1, 0},
        {"bindings without their lists draw as unbound",
         [](ztGeoSet &g) {
             tris(g);
             // A binding counts only together with its list. Colour, normal and texture are all
             // switched on here without data, and the slot still comes out as coordinates only.
             g.setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, nullptr, nullptr);
             g.setAttr(ZTGS_NORMAL3, ZTGS_OVERALL, nullptr, nullptr);
             g.setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, nullptr, nullptr);
         },
         T + X, T + X, T + X, 0},
        {"no coordinates", [](ztGeoSet &g) { g.setPrimType(ZTGS_TRIS); }, 1157, 1157, 1157, 0},
        {"strips", [](ztGeoSet &g) { strips(g, ZTGS_TRISTRIPS); }, S + X, S + X, S + X, 0},
        {"strips without lengths",
         [](ztGeoSet &g) {
             // Without lengths there is no telling where a strip ends, so even directIndex and
             // baseIndex are the error entry, unlike in the mixed-index cases.
             g.setPrimType(ZTGS_TRISTRIPS);
             g.setNumPrims(4);
             g.setAttr(ZTGS_COORD3, 0, gCoords, nullptr);
         },
         1157, 1157, 1157, 0},
        {"polygons without lengths",
         [](ztGeoSet &g) {
             g.setPrimType(ZTGS_POLYS);
             g.setAttr(ZTGS_COORD3, 0, gCoords, nullptr);
         },
         1157, 1157, 1157, 0},
        {"fans drawn as outlines use the wireframe fan block",
         [](ztGeoSet &g) {
             strips(g, ZTGS_TRIFANS);
             // Outline mode moves fans from block 9 to block 16 and keeps the slot bits.
             g.setDrawMode(ZTGS_DRAW_WIRE, 1);
         },
         16 * 64 + X, 16 * 64 + X, 16 * 64 + X, 0},
        {"fans filled again",
         [](ztGeoSet &g) {
             strips(g, ZTGS_TRIFANS);
             g.setDrawMode(ZTGS_DRAW_WIRE, 1);
             // Leaving outline mode has to bring back block 9, so the switch to the wireframe
             // block must not lose the type the set was given.
             g.setDrawMode(ZTGS_DRAW_WIRE, 0);
         },
         9 * 64 + X, 9 * 64 + X, 9 * 64 + X, 0},
        {"a type past the last block",
         [](ztGeoSet &g) {
             tris(g);
             // The blocks run from 0 to 17. Type 18 would compute to 18 * 64 = 1152, the general
             // entry, so it must be caught and sent to 1157. The field is written directly, hence
             // the explicit recomputation.
             g.primType = 18;
             g.qv_computeIndex();
         },
         1157, 1157, 1157, 0},
        {"packed strips, format 1, per-vertex colours",
         [](ztGeoSet &g) {
             strips(g, ZTGS_TRISTRIPS);
             // The colours come from the element, so their list is null: vaIndex counts them (32,
             // plus 1 for coordinates in the element) while baseIndex stays at S + X. The next
             // case has the same bindings and the same 33, but its format leads to 1153 instead of
             // 1156.
             g.setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, nullptr, nullptr);
             packed(g, 1);
         },
         1156, 1156, S + X, 33},
        {"packed strips, format 4",
         [](ztGeoSet &g) {
             strips(g, ZTGS_TRISTRIPS);
             g.setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, nullptr, nullptr);
             packed(g, 4);
         },
         1153, 1153, S + X, 33},
        {"packed, normals from the normal list (format 3)",
         [](ztGeoSet &g) {
             tris(g);
             // Format 3 takes per-vertex normals from the set's own list, which vaIndex records as
             // 3 * 4 = 12. Without that list, as in the next case, the normals drop out of both
             // vaIndex and baseIndex.
             g.setAttr(ZTGS_NORMAL3, ZTGS_PER_VERTEX, gNormals, nullptr);
             packed(g, 3);
         },
         1155, 1155, T + X + 6, 12},
        {"packed, format 3 normals without a normal list",
         [](ztGeoSet &g) {
             tris(g);
             g.setAttr(ZTGS_NORMAL3, ZTGS_PER_VERTEX, nullptr, nullptr);
             packed(g, 3);
         },
         1155, 1155, T + X, 0},
        {"packed, overall colour and normal, texture in the element",
         [](ztGeoSet &g) {
             tris(g);
             // vaIndex is 16 for the overall colour, 4 for the overall normal and 2 for texture.
             // Its lowest bit stays clear because format 2 has no coordinates. baseIndex has no
             // texture bit, since no texture list is bound.
             g.setAttr(ZTGS_COLOR4, ZTGS_OVERALL, gColors, nullptr);
             g.setAttr(ZTGS_NORMAL3, ZTGS_OVERALL, gNormals, nullptr);
             g.setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, nullptr, nullptr);
             packed(g, 2);
         },
         1155, 1155, T + X + 8 + 2, 16 + 4 + 2},
        {"packed, overall colour without a colour list",
         [](ztGeoSet &g) {
             tris(g);
             g.setAttr(ZTGS_COLOR4, ZTGS_OVERALL, nullptr, nullptr);
             packed(g, 2);
         },
         1155, 1155, T + X, 0},
        {"packed, per-primitive colours",
         [](ztGeoSet &g) {
             tris(g);
             // A per-primitive colour sends the set to the general vertex-array entry. vaIndex
             // leaves the colour out and keeps only the 1 for the coordinates, while baseIndex
             // records it as 16.
             g.setAttr(ZTGS_COLOR4, ZTGS_PER_PRIM, gColors, nullptr);
             packed(g, 1);
         },
         1153, 1153, T + X + 16, 1},
        {"packed, per-primitive normals",
         [](ztGeoSet &g) {
             tris(g);
             g.setAttr(ZTGS_NORMAL3, ZTGS_PER_PRIM, gNormals, nullptr);
             packed(g, 1);
         },
         1153, 1153, T + X + 4, 1},
        {"packed, coordinates in the element only",
         [](ztGeoSet &g) {
             g.setPrimType(ZTGS_TRIS);
             g.setNumPrims(2);
             packed(g, 1);
         },
         1155, 1155, T + X, 1},
        {"packed, format without coordinates and no coordinate list",
         [](ztGeoSet &g) {
             g.setPrimType(ZTGS_TRIS);
             g.setNumPrims(2);
             packed(g, 2);
         },
         1157, 1157, 1157, 0},
        {"packed without its packed array",
         [](ztGeoSet &g) {
             tris(g);
             g.setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, nullptr, nullptr);
             // Packed mode without a packed array is an error even though the set has coordinates
             // of its own; there is no falling back to the immediate routine.
             g.setDrawMode(ZTGS_DRAW_PACKED, 1);
         },
         1157, 1157, 1157, 0},
        {"packed but indexed: drawn by an immediate routine",
         [](ztGeoSet &g) {
             trisIndexed(g);
             // Indexed coordinates take precedence over packing: the set keeps its immediate entry
             // T + 24 and vaIndex stays 0.
             g.setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, gColors, gIdx);
             packed(g, 2);
         },
         T + 24, T + 24, T + 24, 0},
        {"packed, indexed, with mixed indexing",
         [](ztGeoSet &g) {
             trisIndexed(g);
             g.setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, gColors, nullptr);
             packed(g, 2);
         },
         1157, T + 24, T + 24, 0},
        {"highlighted",
         [](ztGeoSet &g) {
             tris(g);
             // A highlight changes only drawIndex. directIndex goes on naming the routine that
             // fits the set's lists, T + X.
             g.setHlight(reinterpret_cast<ztHighlight *>(&gHighlight));
         },
         1152, T + X, T + X, 0},
        {"highlight cleared",
         [](ztGeoSet &g) {
             tris(g);
             g.setHlight(reinterpret_cast<ztHighlight *>(&gHighlight));
             g.setHlight(nullptr);
         },
         T + X, T + X, T + X, 0},
        {"with a decal plane",
         [](ztGeoSet &g) {
             tris(g);
             g.setDecalPlane(&gPlane);
         },
         1152, T + X, T + X, 0},
        {"compiled",
         [](ztGeoSet &g) {
             tris(g);
             g.setDrawMode(ZTGS_DRAW_COMPILE, 1);
         },
         1154, T + X, T + X, 0},
        {"compiled and highlighted",
         [](ztGeoSet &g) {
             tris(g);
             g.setDrawMode(ZTGS_DRAW_COMPILE, 1);
             // The general entry wins over the compiled one, so the set goes to 1152 and not 1154.
             g.setHlight(reinterpret_cast<ztHighlight *>(&gHighlight));
         },
         1152, T + X, T + X, 0},
        {"compiled packed set",
         [](ztGeoSet &g) {
             tris(g);
             packed(g, 2);
             g.setDrawMode(ZTGS_DRAW_COMPILE, 1);
         },
         1154, 1155, T + X, 0},
        {"coordinates held in a buffered list",
         [](ztGeoSet &g) {
             tris(g);
             // gCoords is a plain array, so the flag is raised only while the index is computed.
             // The indices are stored values and keep the result after it is cleared.
             g.flags |= ZTGS_F_FLUX_COORD;
             g.qv_computeIndex();
             g.flags &= ~ZTGS_F_FLUX_COORD;
         },
         1152, T + X, T + X, 0},
    };
    for (const IndexCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto g = std::make_unique<ztGeoSet>();
        c.build(*g);
        EXPECT_EQ(g->drawIndex, c.drawIndex);
        EXPECT_EQ(g->directIndex, c.directIndex);
        EXPECT_EQ(g->baseIndex, c.baseIndex);
        // objIndex follows directIndex and not drawIndex: for the compiled packed set it is 1155
        // while drawIndex is 1154.
        if (c.directIndex != 1154) {
            EXPECT_EQ(g->objIndex, c.directIndex);
        }
        EXPECT_EQ(g->vaIndex, c.vaIndex);
        // The flag must agree with the index in both directions, so the error, compiled and
        // vertex-array entries all have to leave it clear.
        EXPECT_EQ((g->flags & ZTGS_F_GENERAL) != 0, c.drawIndex == 1152);
    }
}

// These flags tell which attributes come from vertex arrays. An overall colour raises none, as the
// format 2 row shows, and format 3 raises the normal flag but not the coordinate one.
TEST(DrawIndex, VertexArrayFlagsFollowTheElement)
{
    drawtest::initToolkit();
    struct Case {
        int format, color, normal, tex;
        unsigned int flags;
    } cases[] = {
        {1, ZTGS_PER_VERTEX, ZTGS_PER_VERTEX, 1,
         ZTGS_F_VA_COLORS | ZTGS_F_VA_NORMALS | ZTGS_F_VA_TEXCOORDS |
             ZTGS_F_VA_COORDS},
        {2, ZTGS_OVERALL, ZTGS_OFF, 0, 0},
        {3, ZTGS_OFF, ZTGS_PER_VERTEX, 0, ZTGS_F_VA_NORMALS},
        {7, ZTGS_PER_VERTEX, ZTGS_OFF, 0, ZTGS_F_VA_COLORS | ZTGS_F_VA_COORDS},
    };
    const unsigned int all = ZTGS_F_VA_COLORS | ZTGS_F_VA_NORMALS |
                             ZTGS_F_VA_TEXCOORDS | ZTGS_F_VA_COORDS;
    for (const Case &c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format));
        auto g = std::make_unique<ztGeoSet>();
        tris(*g);
        // All lists are bound with real data, so a flag that is missing comes from the binding or
        // the format and not from an absent list.
        g->setAttr(ZTGS_COLOR4, c.color, gColors, nullptr);
        g->setAttr(ZTGS_NORMAL3, c.normal, gNormals, nullptr);
        g->setAttr(ZTGS_TEXCOORD2, c.tex ? ZTGS_PER_VERTEX : ZTGS_OFF, gTex, nullptr);
        packed(*g, c.format);
        EXPECT_EQ(g->flags & all, c.flags);
        // Leaving the vertex-array path clears them.
        g->setDrawMode(ZTGS_DRAW_PACKED, 0);
        EXPECT_EQ(g->flags & all, 0u);
        EXPECT_EQ(g->vaIndex, 0);
    }
}

// A colour table stands in for a set's colours only when it holds every
// colour the set's routine reads.
TEST(DrawIndex, ColourTableReach)
{
    drawtest::initToolkit();
    // The largest entry is 9, so reading all six needs a table of 10 colours. An overall colour
    // reads only the first entry, 2, and needs 3.
    unsigned short idx[6] = {2, 9, 4, 0, 1, 3};
    struct Case {
        const char *name;
        std::function<void(ztGeoSet &)> build;
        int reach;
    } cases[] = {
        {"colours off", tris, 0},
        {"overall, in order", [](ztGeoSet &g) {
             tris(g);
             g.setAttr(ZTGS_COLOR4, ZTGS_OVERALL, gColors, nullptr);
         }, 1},
        {"per primitive, in order", [](ztGeoSet &g) {
             tris(g);
             g.setAttr(ZTGS_COLOR4, ZTGS_PER_PRIM, gColors, nullptr);
         }, 2},
        {"per vertex, in order", [](ztGeoSet &g) {
             tris(g);
             g.setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, gColors, nullptr);
         }, 6},
        {"per vertex, indexed", [&](ztGeoSet &g) {
             trisIndexed(g);
             g.setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, gColors, idx);
         }, 10},
        {"overall, indexed", [&](ztGeoSet &g) {
             trisIndexed(g);
             g.setAttr(ZTGS_COLOR4, ZTGS_OVERALL, gColors, idx);
         }, 3},
        {"flat strips: one colour per triangle", [](ztGeoSet &g) {
             // Flat strips take one colour for each triangle, and a strip of n vertices has n - 2.
             // Lengths 4, 3, 5 and 4 make 8, not the 16 vertices.
             strips(g, ZTGS_FLAT_TRISTRIPS);
             g.setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, gColors, nullptr);
         }, 2 + 1 + 3 + 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto g = std::make_unique<ztGeoSet>();
        c.build(*g);
        EXPECT_EQ(qvColorReach(g.get()), c.reach);
        EXPECT_TRUE(qvColorsFitTable(g.get(), c.reach));
        // One colour fewer must already be refused, which pins the limit exactly. With reach 0
        // there is no smaller table to try.
        if (c.reach > 0) {
            EXPECT_FALSE(qvColorsFitTable(g.get(), c.reach - 1));
        }
    }
}

// The active table follows the global modes of the current GeoState.
class DrawSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        drawtest::initToolkit();
        state_ = ztNewState(nullptr);
        ztGeoSet::activeModeMask = 0;
        ztGeoSet::filterMask = 0;
        ztGeoSet::qv_selectDrawFuncs();
    }
    void TearDown() override
    {
        // The masks are static and would carry over into the next test. reset() also writes
        // through ztCurGState, so it has to run before the state is deleted.
        reset();
        ztMemory::checkDelete(state_);
    }
    void reset()
    {
        ztGeoSet::activeModeMask = 0;
        ztGeoSet::filterMask = 0;
        ztCurGState->enWireframe = ztCurGState->enColortable = ztCurGState->enHighlighting = 0;
        ztCurGState->decal = 0;
        ztGeoSet::qv_selectDrawFuncs();
    }
    ztState *state_ = nullptr;
};

// The direct table and the GL primitives follow wireframe alone, while a nonzero mask puts the
// general table in the active place. The sprite bit is kept from the mask itself; the other bits
// are worked out anew from the state and filterMask.
TEST_F(DrawSelection, GlobalModesChooseTheTable)
{
    struct Case {
        const char *name;
        std::function<void()> set;
        const ztGSetDrawFunc *active, *direct;
        const GLenum *prims;
        unsigned int mask;
    };
    const ztGSetDrawFunc *n = nonWFDrawFuncs.data(), *w = WFDrawFuncs.data(),
                         *g = genDrawFuncs.data();
    const std::vector<Case> cases = {
        {"nothing", [] {}, n, n, _ztGLPrimTypesNonWF, 0},
        {"wireframe", [] { ztCurGState->enWireframe = 1; }, w, w, _ztGLPrimTypesWF, 0},
        {"colour table", [] { ztCurGState->enColortable = 1; }, g, n, _ztGLPrimTypesNonWF,
         QV_MODE_COLORTABLE},
        {"highlighting", [] { ztCurGState->enHighlighting = 1; }, g, n, _ztGLPrimTypesNonWF,
         QV_MODE_HIGHLIGHT},
        {"decal plane", [] { ztCurGState->decal = 0x10 | 2; }, g, n, _ztGLPrimTypesNonWF,
         QV_MODE_DECAL_PLANE},
        {"decal without the plane", [] { ztCurGState->decal = 3; }, n, n, _ztGLPrimTypesNonWF,
         0},
        {"pass filter", [] { ztGeoSet::filterMask = 0x4; }, g, n, _ztGLPrimTypesNonWF,
         QV_MODE_FILTER},
        {"sprite kept, with wireframe",
         [] {
             ztGeoSet::qv_enableDrawMode(QV_MODE_SPRITE);
             ztCurGState->enWireframe = 1;
         },
         g, w, _ztGLPrimTypesWF, QV_MODE_SPRITE},
        {"all modes",
         [] {
             ztGeoSet::activeModeMask = QV_MODE_SPRITE;
             ztCurGState->enColortable = ztCurGState->enHighlighting = 1;
             ztCurGState->decal = 0x12;
             ztGeoSet::filterMask = 1;
         },
         g, n, _ztGLPrimTypesNonWF, 0x1f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one state and the static masks, so a sprite bit left by one case would
        // hold the general table in the next.
        reset();
        c.set();
        ztGeoSet::qv_selectDrawFuncs();
        EXPECT_EQ(_ztGSetDrawFuncs, c.active);
        EXPECT_EQ(_ztGSetDirectDrawFuncs, c.direct);
        EXPECT_EQ(_ztGLPrimTypes, c.prims);
        EXPECT_EQ(ztGeoSet::activeModeMask, c.mask);
    }
}

TEST_F(DrawSelection, ModeBitsAndForcedWireframeSwitchTheActiveTable)
{
    ztGeoSet::qv_enableDrawMode(QV_MODE_SPRITE);
    EXPECT_EQ(_ztGSetDrawFuncs, genDrawFuncs.data());
    ztGeoSet::qv_setWFDrawMode(1);
    EXPECT_EQ(_ztGSetDrawFuncs, genDrawFuncs.data()) << "a mode still holds the general table";
    EXPECT_EQ(_ztGSetDirectDrawFuncs, WFDrawFuncs.data());
    EXPECT_EQ(_ztGLPrimTypes, _ztGLPrimTypesWF);
    // Highlighting is switched on before sprite goes off, so the mask is never empty in between.
    // Only when the last bit goes does the active table become the wireframe one, which is still
    // forced.
    ztGeoSet::qv_enableDrawMode(QV_MODE_HIGHLIGHT);
    ztGeoSet::qv_disableDrawMode(QV_MODE_SPRITE);
    EXPECT_EQ(_ztGSetDrawFuncs, genDrawFuncs.data()) << "highlighting is still on";
    ztGeoSet::qv_disableDrawMode(QV_MODE_HIGHLIGHT);
    EXPECT_EQ(_ztGSetDrawFuncs, WFDrawFuncs.data());
    ztGeoSet::qv_setWFDrawMode(0);
    EXPECT_EQ(_ztGSetDrawFuncs, nonWFDrawFuncs.data());
    EXPECT_EQ(_ztGLPrimTypes, _ztGLPrimTypesNonWF);
}

// The graphics state's own mode calls reselect the tables.
TEST_F(DrawSelection, TheStatesModeCallsSwitchTheTables)
{
    // No call to qv_selectDrawFuncs follows here: the mode calls have to reselect the tables on
    // their own.
    _ztEnable(ZTEN_WIREFRAME);
    EXPECT_EQ(_ztGSetDirectDrawFuncs, WFDrawFuncs.data());
    EXPECT_EQ(_ztGSetDrawFuncs, WFDrawFuncs.data());
    _ztEnable(ZTEN_HIGHLIGHTING);
    EXPECT_EQ(_ztGSetDrawFuncs, genDrawFuncs.data());
    EXPECT_EQ(ztGeoSet::activeModeMask, QV_MODE_HIGHLIGHT);
    _ztDisable(ZTEN_HIGHLIGHTING);
    _ztDisable(ZTEN_WIREFRAME);
    EXPECT_EQ(_ztGSetDrawFuncs, nonWFDrawFuncs.data());
    EXPECT_EQ(ztGeoSet::activeModeMask, 0u);
    // And their preprocess twins.
    _ztPreprocessEnable(ZTEN_COLORTABLE);
    EXPECT_EQ(ztGeoSet::activeModeMask, QV_MODE_COLORTABLE);
    _ztPreprocessDisable(ZTEN_COLORTABLE);
    EXPECT_EQ(ztGeoSet::activeModeMask, 0u);
    _ztPreprocessEnable(ZTEN_WIREFRAME);
    EXPECT_EQ(_ztGSetDrawFuncs, WFDrawFuncs.data());
    _ztPreprocessDisable(ZTEN_WIREFRAME);
    EXPECT_EQ(_ztGSetDrawFuncs, nonWFDrawFuncs.data());
}

// The shading functions set GL's shade model and record it in the global
// GeoState, except while a set's GL list is compiled.
class ShadeFunctions : public zttest::GLWindowTest {
protected:
    void SetUp() override
    {
        drawtest::initToolkit();
        // The window comes before the state and goes after it, since the shading functions and the
        // queries need a current GL context.
        GLWindowTest::SetUp();
        state_ = ztNewState(nullptr);
    }
    void TearDown() override
    {
        ztMemory::checkDelete(state_);
        GLWindowTest::TearDown();
    }
    ztState *state_ = nullptr;
};

GLint glShade()
{
    // Zero is neither GL_FLAT nor GL_SMOOTH, so a query that writes nothing cannot pass as a
    // match.
    GLint m = 0;
    glGetIntegerv(GL_SHADE_MODEL, &m);
    return m;
}

TEST_F(ShadeFunctions, RecordTheModelInTheGlobalGeoState)
{
    // Bit 0x8 is set beforehand to show that flat shading adds 0x4 to the flags and does not
    // overwrite them.
    ztCurGState->shadeFlags = 0x8;
    ztGeoSet::qv_flatShade();
    EXPECT_EQ(glShade(), GL_FLAT);
    EXPECT_EQ(ztCurGState->shadeModel, GL_FLAT);
    EXPECT_EQ(ztCurGState->shadeFlags, 0x8 | 0x4);
    ztGeoSet::qv_gourShade();
    EXPECT_EQ(glShade(), GL_SMOOTH);
    EXPECT_EQ(ztCurGState->shadeModel, GL_SMOOTH);
    EXPECT_EQ(ztCurGState->shadeFlags, 0x8 | 0x4) << "smooth leaves the flags";

    // GL and the state are both smooth at this point, so a flat call that got through would show
    // in either. The flag is global and has to be cleared again for later tests.
    _ztBuildingGSetObject = 1;
    ztGeoSet::qv_flatShade();
    EXPECT_EQ(glShade(), GL_SMOOTH);
    EXPECT_EQ(ztCurGState->shadeModel, GL_SMOOTH);
    _ztBuildingGSetObject = 0;
    EXPECT_NO_GL_ERROR("the shading functions");
}

} // namespace
