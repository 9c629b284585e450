// Geometry-set counts, attribute ranges, bounds and queries, checked
// against an independent walk over the primitives: every primitive type,
// hidden and short strips, wireframe forms, indexed and not.
#include <ztGeoSet.h>
#include <ztCycleBuffer.h>
#include <ztFlux.h>
#include <qvInit.h>

#include "support/notifycapture.h"
#include "qv/geoset/gsoracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// The generator starts from a fixed seed in SetUp, so each test sees the same arrays on every run
// and a failure can be repeated. The expected values are worked out from these arrays too, so
// changing the seed or the order of the draws needs no new constants.
class GeoSetCounts : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvInit();
        unsigned int seed = 12345;
        auto next = [&seed]() {
            // Unsigned arithmetic wraps, which the generator relies on. The lowest bits of such a
            // generator repeat after short periods, so the result is taken from bits 8 to 23.
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) & 0xffff;
        };
        // Coordinates run from -100.0 to 100.0 in steps of a tenth: a draw of 0 modulo 2001 gives
        // -100.0, a draw of 2000 gives 100.0.
        for (float &c : coords)
            c = (float)((int)next() % 2001 - 1000) / 10.0f;
        // Indices stay below 60 because coords holds 60 vertices, and the expected boxes read
        // coords through them.
        for (unsigned short &i : coordIdx)
            i = (unsigned short)(next() % 60);
        // These run from 3 to 502, past the 64 colours in the array. They serve for comparing
        // index ranges and must not be used to fetch a colour. Starting at 3 also keeps a true
        // minimum from being mistaken for the 0 of an absent range.
        for (unsigned short &i : colorIdx)
            i = (unsigned short)(next() % 500 + 3);
    }

    // A case may use at most 60 vertices when it is not indexed, and 64 when it is, or expectedBox
    // would read past these arrays.
    float coords[3 * 60];
    unsigned short coordIdx[64];
    unsigned short colorIdx[64];
    float colors[4 * 64] = {};
};

struct Case {
    const char *name;
    int type;
    int numPrims;
    std::vector<int> lengths; // empty: no length array
    bool wire;
};

// A negative length marks a hidden strip, whose magnitude still counts: {3, -2, 4} has nine
// vertices. The rows with lengths 0 and 1, with no length array and with a count of zero or below
// cover sets that are short of primitives or have none.
const Case cases[] = {
    {"points", ZTGS_POINTS, 5, {}, false},
    {"lines", ZTGS_LINES, 3, {}, false},
    {"line strips", ZTGS_LINESTRIPS, 3, {3, -2, 4}, false},
    {"flat line strips", ZTGS_FLAT_LINESTRIPS, 4, {3, -2, 4, 1}, false},
    {"short line strips", ZTGS_LINESTRIPS, 4, {1, 0, -1, 2}, false},
    {"tris", ZTGS_TRIS, 4, {}, false},
    {"quads", ZTGS_QUADS, 3, {}, false},
    {"tristrips", ZTGS_TRISTRIPS, 3, {4, -5, 3}, false},
    {"flat tristrips", ZTGS_FLAT_TRISTRIPS, 3, {4, -5, 3}, false},
    {"short tristrips", ZTGS_TRISTRIPS, 5, {1, 2, -1, 0, 3}, false},
    {"short flat tristrips", ZTGS_FLAT_TRISTRIPS, 4, {2, -1, 5, 1}, false},
    {"polys", ZTGS_POLYS, 3, {5, 3, -4}, false},
    {"trifans", ZTGS_TRIFANS, 2, {6, -3}, false},
    {"flat trifans", ZTGS_FLAT_TRIFANS, 2, {3, 4}, false},
    {"wire tris", ZTGS_TRIS, 4, {}, true},
    {"wire quads", ZTGS_QUADS, 2, {}, true},
    {"wire tristrips", ZTGS_TRISTRIPS, 2, {-4, 6}, true},
    {"wire flat tristrips", ZTGS_FLAT_TRISTRIPS, 2, {4, 6}, true},
    {"wire polys", ZTGS_POLYS, 2, {4, -6}, true},
    {"wire trifans", ZTGS_TRIFANS, 2, {5, 3}, true},
    {"wire flat trifans", ZTGS_FLAT_TRIFANS, 3, {5, -3, 2}, true},
    {"strips without lengths", ZTGS_TRISTRIPS, 3, {}, false},
    {"no primitives", ZTGS_TRIS, 0, {}, false},
    {"negative count", ZTGS_QUADS, -3, {}, false},
};

// Builds the box the slow way, one walked vertex slot at a time. With an index list, slot s reads
// vertex index[s], so index[2] = 7 takes floats 21 to 23; without one, slots read the vertices in
// order. A walk with no slots returns the box as makeEmpty left it.
ztBox expectedBox(const gstest::Walk &w, const float *coords, const unsigned short *index)
{
    ztBox b;
    b.makeEmpty();
    for (int s = 0; s < w.slots; s++) {
        const float *v = coords + 3 * (index ? index[s] : s);
        ztVec3 p(v[0], v[1], v[2]);
        b.extendBy(p);
    }
    return b;
}

// The comparison is exact because a bound's corners are input coordinates picked out unchanged,
// with no arithmetic that could round. An empty box can be compared the same way.
void expectBox(const ztBox &got, const ztBox &want, const std::string &where)
{
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(got.min.vec[i], want.min.vec[i]) << where << " min " << i;
        EXPECT_EQ(got.max.vec[i], want.max.vec[i]) << where << " max " << i;
    }
}

TEST_F(GeoSetCounts, CountsRangesAndBoundsFollowTheWalk)
{
    // The capture spans the whole table, since the last line of the test requires that no case,
    // not even a negative count or missing lengths, gives a message.
    zttest::NotifyCapture capture;
    for (const Case &c : cases) {
        for (int indexed = 0; indexed < 2; indexed++) {
            std::string where = std::string(c.name) + (indexed ? " indexed" : "");
            // The set is handed a pointer into this copy, so the constant table cannot be changed
            // through it. The copy has to outlive the set, which is deleted at the end of the same
            // pass.
            std::vector<int> lengths = c.lengths;
            ztGeoSet *g = new ztGeoSet;
            g->setPrimType(c.type);
            if (c.wire)
                g->setDrawMode(ZTGS_DRAW_WIRE, 1);
            g->setNumPrims(c.numPrims);
            if (!lengths.empty())
                g->setPrimLengths(lengths.data());
            g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, indexed ? coordIdx : NULL);
            g->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, colors, indexed ? colorIdx : NULL);
            g->setAttr(ZTGS_NORMAL3, ZTGS_PER_PRIM, colors, indexed ? colorIdx : NULL);
            g->setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, colors, indexed ? colorIdx : NULL);

            // The walk follows the primType field, while getPrimType must answer the type that was
            // set, also in wire mode. Keep the two apart when adding checks.
            gstest::Walk w = gstest::walk(g->primType, c.numPrims,
                                          lengths.empty() ? NULL : lengths.data());
            int prims = (int)w.prims.size();
            EXPECT_EQ(g->getPrimType(), c.type) << where;

            // The fields read next are brought up to date on demand, so they are computed here
            // before being looked at directly.
            g->qv_computeCounts();
            EXPECT_EQ(g->numVerts, w.slots) << where;
            EXPECT_EQ(g->numGLPrims, prims) << where;
            EXPECT_EQ(g->qv_getNumVerts(), w.slots) << where;
            // The -7 is a value no count can have, so an answer that was not written shows up.
            int answers[2] = {-7, -7};
            unsigned int tokens[] = {ZTGS_QUERY_TRIS, ZTGS_QUERY_VERTS, 0};
            // The result is the number of bytes written, two ints here, and the 0 ends the token
            // list.
            EXPECT_EQ(g->mQuery(tokens, answers), 8) << where;
            // This goes by the type that was set, not by the field: wireframe triangles still
            // answer their triangle count, while points and lines answer 0.
            EXPECT_EQ(answers[0], gstest::isLineOrPointType(c.type) ? 0 : prims) << where;
            EXPECT_EQ(answers[1], w.slots) << where;

            // Ranges: per-vertex colours of a flat type come one per
            // segment or triangle; texture coordinates and coordinates one
            // per vertex; per-primitive normals one per primitive.
            struct Range {
                int attr, count;
            } ranges[] = {
                {ZTGS_COLOR4, gstest::isFlatType(g->primType) ? prims : w.slots},
                {ZTGS_NORMAL3, std::max(c.numPrims, 0)},
                {ZTGS_TEXCOORD2, w.slots},
                {ZTGS_COORD3, w.slots},
            };
            for (const Range &r : ranges) {
                int lo = -7, hi = -7;
                EXPECT_EQ(g->getAttrRange(r.attr, &lo, &hi), r.count) << where << " attr " << r.attr;
                const unsigned short *idx = r.attr == ZTGS_COORD3 ? coordIdx : colorIdx;
                // An empty range is kept out of this branch because minmax_element would return
                // the end pointer, which must not be read.
                if (indexed && r.count > 0) {
                    // The index list is read from its start, one entry per counted element, so the
                    // first r.count entries decide the range.
                    auto mm = std::minmax_element(idx, idx + r.count);
                    EXPECT_EQ(lo, *mm.first) << where << " attr " << r.attr;
                    EXPECT_EQ(hi, *mm.second) << where << " attr " << r.attr;
                } else {
                    // Without indices the range is the empty one, 0 to -1, although the count
                    // returned may be above zero.
                    EXPECT_EQ(lo, 0) << where << " attr " << r.attr;
                    EXPECT_EQ(hi, -1) << where << " attr " << r.attr;
                }
            }

            ztBox box;
            // The result is the bound's mode: 2 is dynamic, which a new set has, and 1 is static.
            EXPECT_EQ(g->getBound(&box), 2) << where;
            expectBox(box, expectedBox(w, coords, indexed ? coordIdx : NULL), where);
            // A set without vertices keeps no valid box, so the pointer is null even right after
            // getBound.
            EXPECT_EQ(g->qv_getBBoxP() != NULL, w.slots > 0) << where;
            g->checkDelete();
        }
    }
    // The streamed text is evaluated when the check fails, and then there is at least one message,
    // so reading the first is in range.
    EXPECT_TRUE(capture.messages().empty()) << capture.messages()[0].text;
}

TEST_F(GeoSetCounts, BindingsGiveTheirRangeCounts)
{
    // A set of 3 triangle strips: 9 vertices, 3 triangles.
    int lengths[] = {3, 3, 3};
    ztGeoSet *g = new ztGeoSet;
    g->setPrimType(ZTGS_TRISTRIPS);
    g->setNumPrims(3);
    g->setPrimLengths(lengths);
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    // One set goes through the rows in turn, each row replacing what the last one set. An overall
    // colour or normal counts as one element, but an overall texture coordinate counts as none.
    struct {
        int attr, binding, count;
    } table[] = {
        {ZTGS_COLOR4, ZTGS_OFF, 0},         {ZTGS_COLOR4, ZTGS_OVERALL, 1},
        {ZTGS_COLOR4, ZTGS_PER_PRIM, 3},    {ZTGS_COLOR4, ZTGS_PER_VERTEX, 9},
        {ZTGS_NORMAL3, ZTGS_OVERALL, 1},    {ZTGS_TEXCOORD2, ZTGS_OVERALL, 0},
        {ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, 9},
        // The packed array's format stands in for its binding.
        {ZTGS_PACKED, 1, 1},                {ZTGS_PACKED, 3, 9},
        {ZTGS_PACKED, 7, 0},
    };
    for (auto &t : table) {
        // (A packed array given again keeps its format: a new one each time.)
        g->setAttr(t.attr, t.binding, t.attr == ZTGS_PACKED ? (void *)&t : colors, NULL);
        // Both start at 5 so that the 0 and -1 below must have been written by the call, also in
        // the rows whose count is 0.
        int lo = 5, hi = 5;
        EXPECT_EQ(g->getAttrRange(t.attr, &lo, &hi), t.count)
            << "attr " << t.attr << " binding " << t.binding;
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, -1);
    }
    g->checkDelete();
}

// A flat type's per-vertex colours and normals come one per triangle,
// except normals a set drawn from its packed array reads from the normal
// list (formats 3, 6, 9, 12): one per vertex, like the element.
TEST_F(GeoSetCounts, PackedFlatSetsCountListNormalsPerVertex)
{
    // The vertices are 4 + 5 + 3, and a strip or fan of n vertices gives n - 2 triangles, so 2 + 3
    // + 1. The hidden strip counts in both sums.
    int lengths[] = {4, -5, 3}; // 12 vertices, 6 triangles
    // Nothing is drawn here and the test asks for counts alone, so four bytes do for a packed
    // array of whichever format.
    unsigned char element[4] = {};
    struct {
        const char *name;
        int type;
        bool packed;
        int format;
        bool indexed;
        // 12 means one normal per vertex, 6 one per triangle.
        int normals;
    } table[] = {
        {"not packed", ZTGS_FLAT_TRISTRIPS, false, 3, false, 6},
        {"format 3", ZTGS_FLAT_TRISTRIPS, true, 3, false, 12},
        {"format 12, fans", ZTGS_FLAT_TRIFANS, true, 12, false, 12},
        {"normals in the element", ZTGS_FLAT_TRISTRIPS, true, 2, false, 6},
        {"indexed, drawn from its lists", ZTGS_FLAT_TRISTRIPS, true, 3, true, 6},
        {"not flat", ZTGS_TRISTRIPS, true, 3, false, 12},
    };
    for (auto &t : table) {
        ztGeoSet *g = new ztGeoSet;
        g->setPrimType(t.type);
        g->setNumPrims(3);
        g->setPrimLengths(lengths);
        g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, t.indexed ? coordIdx : NULL);
        g->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, colors, t.indexed ? colorIdx : NULL);
        g->setAttr(ZTGS_NORMAL3, ZTGS_PER_VERTEX, colors, t.indexed ? colorIdx : NULL);
        g->setAttr(ZTGS_PACKED, t.format, element, NULL);
        // The packed array is attached in every row, so the first row shows that the draw mode,
        // not the presence of the array, changes the count.
        g->setDrawMode(ZTGS_DRAW_PACKED, t.packed);
        EXPECT_EQ(g->getAttrRange(ZTGS_NORMAL3, NULL, NULL), t.normals) << t.name;
        // Colours are not moved by the packed format: the flat types keep one per triangle in
        // every row, and the plain strip has one per vertex.
        EXPECT_EQ(g->getAttrRange(ZTGS_COLOR4, NULL, NULL), t.type == ZTGS_TRISTRIPS ? 12 : 6)
            << t.name;
        g->checkDelete();
    }
}

TEST_F(GeoSetCounts, IndexRangeOfPerPrimitiveColours)
{
    // Three primitives read 5, 2 and 9, giving a range of 2 to 9. The fourth entry, 1, lies below
    // that range, so reading one entry too many would change the minimum.
    unsigned short cidx[] = {5, 2, 9, 1};
    ztGeoSet *g = new ztGeoSet;
    g->setPrimType(ZTGS_TRIS);
    g->setNumPrims(3);
    g->setAttr(ZTGS_COLOR4, ZTGS_PER_PRIM, colors, cidx);
    // Without an indexed coordinate list the set is not indexed.
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    int lo = 7, hi = 7;
    EXPECT_EQ(g->getAttrRange(ZTGS_COLOR4, &lo, &hi), 3);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, -1);

    // The colour attribute is left alone; giving the coordinates an index list is enough to make
    // its own list count.
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, coordIdx);
    EXPECT_EQ(g->getAttrRange(ZTGS_COLOR4, &lo, &hi), 3);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 9);
    // Either output may be left out.
    EXPECT_EQ(g->getAttrRange(ZTGS_COLOR4, NULL, &hi), 3);
    EXPECT_EQ(hi, 9);
    // An indexed set without an index list for the attribute.
    g->setAttr(ZTGS_NORMAL3, ZTGS_PER_PRIM, colors, NULL);
    EXPECT_EQ(g->getAttrRange(ZTGS_NORMAL3, &lo, &hi), 3);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, -1);
    g->checkDelete();
}

TEST_F(GeoSetCounts, UnknownTokensAndNullDestinationsAnswerNothing)
{
    zttest::NotifyCapture capture;
    ztGeoSet *g = new ztGeoSet;
    g->setPrimType(ZTGS_POINTS);
    g->setNumPrims(4);
    // An attribute that is not known still resets both outputs to the empty range, in contrast to
    // query below, which leaves its destination as it was for an unknown token.
    int lo = 7, hi = 7;
    EXPECT_EQ(g->getAttrRange(4, &lo, &hi), 0);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, -1);
    EXPECT_TRUE(capture.has("ztGeoSet::getAttrBind() Unrecognized ztGeoSet binding type 4\n"));

    int dst = -7;
    // Cleared so that the count of one warning covers the next query alone.
    capture.clear();
    EXPECT_EQ(g->query(99, &dst), 0);
    EXPECT_EQ(dst, -7);
    EXPECT_TRUE(capture.has("ztGeoSet::query() - unknown query token 99"));
    EXPECT_EQ(capture.count(ZT_NFY_WARN), 1u);
    EXPECT_EQ(g->mQuery(NULL, &dst), 0);
    unsigned int mixed[] = {ZTGS_QUERY_VERTS, 99, ZTGS_QUERY_TRIS, 0};
    int out[3] = {-1, -1, -1};
    // The unknown token is skipped without taking a place: the vertex count goes to out[0], the
    // triangle count to out[1], and out[2] keeps its -1. Two answers of four bytes make 8.
    EXPECT_EQ(g->mQuery(mixed, out), 8);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 0) << "points have no triangles";
    EXPECT_EQ(out[2], -1);

    // No destination: refused with a warning, nothing written anywhere.
    struct NullCase {
        const char *name;
        std::function<int()> call;
        const char *text;
    } nulls[] = {
        {"query", [&] { return g->query(ZTGS_QUERY_VERTS, NULL); },
         "ztGeoSet::query() - NULL destination."},
        {"mQuery", [&] { return g->mQuery(mixed, NULL); },
         "ztGeoSet::mQuery() - NULL destination."},
    };
    for (const NullCase &c : nulls) {
        SCOPED_TRACE(c.name);
        capture.clear();
        EXPECT_EQ(c.call(), 0);
        EXPECT_TRUE(capture.has(c.text));
        EXPECT_EQ(capture.count(ZT_NFY_WARN), 1u);
    }

    // A type past the last one has no counts (only reachable by writing
    // the field): the internal warning and -1, counts left as they were.
    g->qv_computeCounts();
    g->primType = 40;
    // Makes the counts dirty with a number that differs from the 4 points counted before, so
    // numVerts still being 4 proves that nothing was recomputed.
    g->setNumPrims(9);
    EXPECT_EQ(g->qv_getNumVerts(), -1);
    EXPECT_TRUE(capture.has("ztGeoSet::qv_getNumVerts - Primitive type Unknown: 40 "));
    g->qv_computeCounts();
    EXPECT_EQ(g->numVerts, 4);
    // The dirty flag is cleared even though the type had no counts to give.
    EXPECT_EQ(g->flags & ZTGS_F_COUNTS_DIRTY, 0u);
    EXPECT_EQ(g->query(ZTGS_QUERY_TRIS, &dst), 4);
    EXPECT_EQ(dst, 0);
    // Puts a real type back before the set is deleted.
    g->primType = ZTGS_POINTS;
    g->checkDelete();
}

TEST_F(GeoSetCounts, CountsAreRecomputedWhenDirty)
{
    ztGeoSet *g = new ztGeoSet;
    int lengths[] = {4, 4};
    g->setPrimType(ZTGS_TRISTRIPS);
    g->setNumPrims(2);
    g->setPrimLengths(lengths);
    int v = 0;
    g->query(ZTGS_QUERY_VERTS, &v);
    EXPECT_EQ(v, 8);
    g->hideStripPrim(1);
    g->query(ZTGS_QUERY_VERTS, &v);
    EXPECT_EQ(v, 8) << "a hidden strip keeps its vertices";
    // One strip of four vertices is left, which makes two triangles.
    g->setNumPrims(1);
    g->query(ZTGS_QUERY_TRIS, &v);
    EXPECT_EQ(v, 2);
    // Independent triangles take three vertices each, so the length array that is still attached
    // no longer matters.
    g->setPrimType(ZTGS_TRIS);
    g->query(ZTGS_QUERY_VERTS, &v);
    EXPECT_EQ(v, 3);
    // The packed mode brings dirty counts up to date at once.
    g->setNumPrims(5);
    g->setDrawMode(ZTGS_DRAW_PACKED, 1);
    // The field is read with no query in between, so the 5 * 3 vertices must have been counted by
    // setDrawMode itself.
    EXPECT_EQ(g->numVerts, 15);
    EXPECT_EQ(g->flags & ZTGS_F_COUNTS_DIRTY, 0u);
    g->checkDelete();
}

// ---- bounds ----

ztBox makeBox(float x0, float y0, float z0, float x1, float y1, float z1)
{
    ztBox b;
    b.min.set(x0, y0, z0);
    b.max.set(x1, y1, z1);
    return b;
}

TEST_F(GeoSetCounts, DynamicBoundFollowsChangesButNotInPlaceEdits)
{
    // The fourth point lies outside the box of the first three, so raising the count from 3 to 4
    // has to change the bound.
    float pts[] = {0, 0, 0, 1, 2, 3, -1, 5, 2, 9, 9, 9};
    ztGeoSet *g = new ztGeoSet;
    g->setPrimType(ZTGS_POINTS);
    g->setNumPrims(3);
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, pts, NULL);
    ztBox b;
    g->getBound(&b);
    expectBox(b, makeBox(-1, 0, 0, 1, 5, 3), "three points");

    g->setNumPrims(4);
    // This has to be asked before getBound, which would compute a new box and hide the
    // invalidation.
    EXPECT_EQ(g->qv_getBBoxP(), nullptr) << "a new count invalidates the bound";
    g->getBound(&b);
    expectBox(b, makeBox(-1, 0, 0, 9, 9, 9), "four points");

    pts[0] = -20;
    g->getBound(&b);
    EXPECT_EQ(b.min.vec[0], -1) << "editing in place does not invalidate";
    // Setting the dynamic mode without a box forces a new computation, which is how an application
    // reports an edit made in place.
    g->setBound(NULL, 2);
    g->getBound(&b);
    EXPECT_EQ(b.min.vec[0], -20);

    // A new coordinate list, a new length array, a new type.
    float other[] = {4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7};
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, other, NULL);
    g->getBound(&b);
    expectBox(b, makeBox(4, 4, 4, 7, 7, 7), "new coordinates");
    // The strips use 2 + 1 vertices, so the box ends at 6 and leaves out the point at 7. The strip
    // of a single vertex draws no segment, yet its vertex belongs to the bound.
    int lengths[] = {2, 1};
    g->setPrimType(ZTGS_LINESTRIPS);
    g->setNumPrims(2);
    g->setPrimLengths(lengths);
    g->getBound(&b);
    expectBox(b, makeBox(4, 4, 4, 6, 6, 6), "line strips");

    // setIsectMask computes an invalid bound first.
    g->setNumPrims(1);
    // One strip of two vertices is left, hence 4 to 5. The box is read through the pointer, as
    // getBound would compute it and prove nothing about this call.
    g->setIsectMask(0, 0, 0);
    ASSERT_NE(g->qv_getBBoxP(), nullptr);
    expectBox(*g->qv_getBBoxP(), makeBox(4, 4, 4, 5, 5, 5), "after setIsectMask");
    g->checkDelete();
}

TEST_F(GeoSetCounts, SetsWithoutVerticesHaveAnEmptyInvalidBox)
{
    ztBox empty;
    empty.makeEmpty();
    struct {
        const char *name;
        int type, numPrims;
        bool coords, lengths;
    } table[] = {
        {"no primitives", ZTGS_TRIS, 0, true, false},
        {"no coordinates", ZTGS_TRIS, 2, false, false},
        {"strips without lengths", ZTGS_TRISTRIPS, 2, true, false},
        {"zero-length strips", ZTGS_TRISTRIPS, 2, true, true},
    };
    int zero[] = {0, 0};
    for (auto &t : table) {
        ztGeoSet *g = new ztGeoSet;
        g->setPrimType(t.type);
        g->setNumPrims(t.numPrims);
        if (t.coords)
            g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
        if (t.lengths)
            g->setPrimLengths(zero);
        // Filled with a real box first, so the empty one must have been written by getBound.
        ztBox b = makeBox(1, 1, 1, 2, 2, 2);
        EXPECT_EQ(g->getBound(&b), 2) << t.name;
        expectBox(b, empty, t.name);
        // The empty box is handed out but not kept as valid.
        EXPECT_EQ(g->qv_getBBoxP(), nullptr) << t.name;
        EXPECT_EQ(g->flags & ZTGS_F_BOUND_VALID, 0u) << t.name;
        g->checkDelete();
    }
}

TEST_F(GeoSetCounts, StaticBoundIsKeptUntilMadeDynamic)
{
    ztGeoSet *g = new ztGeoSet;
    g->setPrimType(ZTGS_POINTS);
    g->setNumPrims(2);
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    // The given box has nothing to do with the coordinates, so a recomputed bound would be told
    // apart from it.
    ztBox given = makeBox(-5, -5, -5, 5, 5, 5), b;
    g->setBound(&given, 1);
    g->setNumPrims(3);
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords + 3, NULL);
    EXPECT_EQ(g->getBound(&b), 1);
    expectBox(b, given, "static");
    // With no destination the call just reports the mode.
    EXPECT_EQ(g->getBound(NULL), 1);
    g->setBound(NULL, 1);
    g->getBound(&b);
    expectBox(b, given, "static kept by setBound(NULL, 1)");

    // Made dynamic without a box: computed at once from the coordinates.
    g->setBound(NULL, 2);
    EXPECT_EQ(g->getBound(&b), 2);
    expectBox(b, expectedBox(gstest::walk(ZTGS_POINTS, 3, NULL), coords + 3, NULL), "dynamic");

    // setBound(NULL, 1) on a dynamic bound computes it and freezes it.
    g->setNumPrims(1);
    g->setBound(NULL, 1);
    // Raised again after the freeze: the box must still be that of the single point present when
    // setBound ran.
    g->setNumPrims(3);
    EXPECT_EQ(g->getBound(&b), 1);
    expectBox(b, expectedBox(gstest::walk(ZTGS_POINTS, 1, NULL), coords + 3, NULL), "frozen");

    // A given box with a dynamic mode is recomputed once invalidated.
    g->setBound(&given, 2);
    g->getBound(&b);
    expectBox(b, given, "given, dynamic");
    // The given box held until this change, which makes the dynamic bound start again from the
    // coordinates.
    g->setNumPrims(2);
    g->getBound(&b);
    expectBox(b, expectedBox(gstest::walk(ZTGS_POINTS, 2, NULL), coords + 3, NULL), "recomputed");
    g->checkDelete();
}

TEST_F(GeoSetCounts, BoundInAFlux)
{
    zttest::NotifyCapture capture;
    ztGeoSet *g = new ztGeoSet;
    g->setPrimType(ZTGS_POINTS);
    g->setNumPrims(2);
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    ztFlux *flux = new ztFlux(sizeof(ztBox), ZTFLUX_DEFAULT_NUM_BUFFERS);
    ztBox first = makeBox(0, 0, 0, 1, 1, 1), b;
    // A flux is filled through its writable buffer and then released with writeComplete; the set
    // is attached after that, so it finds a finished box.
    ztBox *w = (ztBox *)flux->getWritableData();
    *w = first;
    flux->writeComplete();

    g->setBoundFlux(flux);
    EXPECT_EQ(flux->getRef(), 1);
    EXPECT_EQ(g->getBoundFlux(), flux);
    EXPECT_EQ(g->getBound(&b), 2);
    expectBox(b, first, "flux");
    // The set points into the flux's current buffer and holds no box of its own.
    EXPECT_EQ(g->qv_getBBoxP(), flux->getCurData());
    g->setNumPrims(1);
    g->getBound(&b);
    expectBox(b, first, "flux kept over changes");

    ztBox second = makeBox(-2, -2, -2, 2, 2, 2);
    // With a flux attached, a given box is written into the flux, so whoever shares the flux sees
    // it too.
    g->setBound(&second, 1);
    EXPECT_EQ(g->getBound(&b), 1);
    expectBox(b, second, "written through the set");
    expectBox(*(ztBox *)flux->getCurData(), second, "in the flux");

    // The same flux again: still one reference.
    g->setBoundFlux(flux);
    EXPECT_EQ(flux->getRef(), 1);

    // The mode goes back to dynamic before the flux is detached, as it was static since the second
    // box. Detaching drops the reference to 0 but does not delete the flux, which is attached
    // again below.
    g->setBound(NULL, 2);
    g->setBoundFlux(NULL);
    EXPECT_EQ(flux->getRef(), 0);
    EXPECT_EQ(g->getBoundFlux(), nullptr);
    g->getBound(&b);
    expectBox(b, expectedBox(gstest::walk(ZTGS_POINTS, 1, NULL), coords, NULL), "recomputed");

    // A flux too small to hold a box is refused.
    ztFlux *small = new ztFlux(8, ZTFLUX_DEFAULT_NUM_BUFFERS);
    g->setBoundFlux(small);
    EXPECT_TRUE(capture.has("ztGeoSet::setBoundFlux() ztFlux data of 8 bytes cannot hold a ztBox."));
    EXPECT_EQ(g->getBoundFlux(), nullptr);
    // A refused flux gains no reference, so the test must delete it itself at the end.
    EXPECT_EQ(small->getRef(), 0);

    g->setBoundFlux(flux);
    g->checkDelete();
    // The flux is gone by now; its address serves only for the lookup and must not be followed.
    EXPECT_EQ(ztMemory::getMemory(flux), nullptr) << "the set's delete frees an unshared flux";
    small->checkDelete();
}

TEST_F(GeoSetCounts, CoordinatesInAFluxOrCycleBufferAreReadCurrent)
{
    ztCycleBuffer::config(1);
    ztFlux *flux = new ztFlux(6 * sizeof(float), ZTFLUX_DEFAULT_NUM_BUFFERS);
    ztCycleBuffer *cbuf = new ztCycleBuffer(6 * sizeof(float));
    // Without these references, deleting a set would free the holder it was the last to use, as
    // the flux test above shows, and the checks after the loop would read freed memory.
    flux->ref(); // the test's own references
    cbuf->ref();
    // Writes the two end points of one line, (a, a, a) and (b, b, b), so the expected box has a
    // and b as its corners.
    auto fill = [](float *p, float a, float b) {
        for (int i = 0; i < 3; i++) {
            p[i] = a;
            p[3 + i] = b;
        }
    };
    fill((float *)flux->getWritableData(), 1, 2);
    flux->writeComplete();
    fill((float *)cbuf->getCurData(), 3, 4);

    struct {
        const char *name;
        void *given;    // what the application hands the set
        void *held;     // what the set keeps
        unsigned int bit;
        std::function<void(float, float)> write;
    } table[] = {
        {"flux buffer", flux->getCurData(), flux, ZTGS_F_FLUX_COORD,
         [&](float a, float b) {
             fill((float *)flux->getWritableData(), a, b);
             flux->writeComplete();
         }},
        {"cycle-buffer copy", cbuf->getCMem(0)->getData(), cbuf, ZTGS_F_CBUF_COORD,
         [&](float a, float b) { fill((float *)cbuf->getCurData(), a, b); }},
    };
    for (auto &t : table) {
        ztGeoSet *g = new ztGeoSet;
        g->setPrimType(ZTGS_LINES);
        g->setNumPrims(1);
        g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, t.given, NULL);
        // The set is given a plain data pointer but recognises the object that owns it and keeps
        // that object instead, marking its kind with a flag bit.
        EXPECT_EQ(g->coordList, t.held) << t.name;
        EXPECT_EQ(g->flags & ZTGS_F_HOLDERS, t.bit) << t.name;
        // Written after the attribute was set, so the box is right only if the set looks up the
        // current data when it computes the bound.
        t.write(-8, 8);
        ztBox b;
        g->getBound(&b);
        expectBox(b, makeBox(-8, -8, -8, 8, 8, 8), t.name);
        t.write(-9, 1);
        // Writing new data does not invalidate the bound, so it is asked for again explicitly.
        g->setBound(NULL, 2);
        g->getBound(&b);
        expectBox(b, makeBox(-9, -9, -9, 1, 1, 1), t.name);
        g->checkDelete();
    }
    // One reference remains, the test's own: the set gave its reference back when deleted.
    // unrefDelete then drops the last one and frees each holder.
    EXPECT_EQ(flux->getRef(), 1);
    EXPECT_EQ(cbuf->getRef(), 1);
    flux->unrefDelete();
    cbuf->unrefDelete();
}

} // namespace

// A vertex that is infinite or not a number takes no part in the bound,
// wherever it lies (the first one used, one between, the last), indexed
// or not; a set with no finite vertex has an empty box.
TEST_F(GeoSetCounts, VerticesThatAreNotFiniteTakeNoPartInTheBound)
{
    // The bound of a set of triangles over `pts`, indexed or not.
    auto boundOf = [](float *pts, int prims, unsigned short *index) {
        ztGeoSet *g = new ztGeoSet;
        g->setPrimType(ZTGS_TRIS);
        g->setNumPrims(prims);
        g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, pts, index);
        ztBox b;
        g->getBound(&b);
        // The box has been copied out by now, so the set can go before the result is returned.
        g->checkDelete();
        return b;
    };
    const float bad[] = {NAN, INFINITY, -INFINITY};
    for (int at : {0, 4, 8}) {
        for (float v : bad) {
            for (bool indexed : {false, true}) {
                const std::string where = "bad vertex " + std::to_string(at) + " = " +
                                          std::to_string(v) + (indexed ? ", indexed" : "");
                // Three triangles; the used vertex `at` is spoilt on one axis.
                float pts[27];
                for (int i = 0; i < 27; i++)
                    pts[i] = (float)(i % 7) - 3.0f;
                // The list runs backwards, so the first used vertex is the last one stored and
                // code that ignored the indices would look in the wrong place.
                unsigned short index[9] = {8, 7, 6, 5, 4, 3, 2, 1, 0};
                const int slot = indexed ? index[at] : at;
                // The axis changes with the position: vertex 0 is spoilt in x, 4 in y and 8 in z.
                // Indexed, position 0 means slot 8, so the float written is pts[24].
                pts[3 * slot + at % 3] = v;
                ztBox want;
                want.makeEmpty();
                for (int k = 0; k < 9; k++) {
                    const int s = indexed ? index[k] : k;
                    // The whole vertex is left out, its two finite coordinates included, rather
                    // than just the spoilt axis.
                    if (s != slot)
                        want.extendBy(ztVec3(pts[3 * s], pts[3 * s + 1], pts[3 * s + 2]));
                }
                expectBox(boundOf(pts, 3, indexed ? index : NULL), want, where);
            }
        }
    }
    // Each of the three vertices is spoilt on a different axis and is zero elsewhere. Dropping
    // single coordinates instead of whole vertices would leave a box at the origin, not an empty
    // one.
    float none[9] = {NAN, 0, 0, 0, INFINITY, 0, 0, 0, -INFINITY};
    ztBox empty;
    empty.makeEmpty();
    expectBox(boundOf(none, 1, NULL), empty, "no finite vertex");
}
