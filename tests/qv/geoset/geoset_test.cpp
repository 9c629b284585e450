// The geometry set as an object: its initial state, primitives and strip
// lengths, attribute lists and their holders, draw modes, the geometry
// state, highlight, decal plane, intersection mask, and the refusals.
#include <ztGeoSet.h>
#include <ztCycleBuffer.h>
#include <ztFlux.h>
#include <ztList.h>
#include <ztGeoState.h>
#include <qvInit.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

// Checks ztGeoSet through its methods and its public fields, so both the reported value and the
// stored form behind it are pinned. Setters are called with good and bad arguments, then the tests
// compare the getters, the flags word, the caller's arrays and the captured notify messages. Tests
// that look for messages create a NotifyCapture before the calls and clear it between cases, so a
// message counts for one case alone. Sets hold references on geometry states, fluxes and cycle
// buffers, so a set is deleted with checkDelete before the objects it may still refer to, and
// reference counts are read in between.
class GeoSet : public ::testing::Test {
protected:
    // Runs before each test, so qvInit is called repeatedly when the suite runs in one process.
    // The types and allocations used by the tests come after it.
    void SetUp() override { qvInit(); }
};

// Pins the defaults that other code may rely on before any setter has run. Coordinates report
// per-vertex binding even with no list, while the other attributes are off and the packed format
// is 0. The state index, draw bin and GL handle use -1 for "none".
TEST_F(GeoSet, NewSetIsEmptyAndUnusable)
{
    ztGeoSet *g = ztNewGSet(NULL);
    // An assertion rather than an expectation, because the lines that follow dereference the
    // pointer.
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->isExactType(ztGeoSet::getClassType()));
    EXPECT_STREQ(ztGeoSet::getClassType()->getName(), "ztGeoSet");
    EXPECT_EQ(ztGetGSetClassType(), ztGeoSet::getClassType());
    EXPECT_EQ(g->getNumPrims(), 0);
    EXPECT_EQ(g->getPrimType(), ZTGS_POINTS);
    EXPECT_EQ(g->getAttrBind(ZTGS_COLOR4), ZTGS_OFF);
    EXPECT_EQ(g->getAttrBind(ZTGS_NORMAL3), ZTGS_OFF);
    EXPECT_EQ(g->getAttrBind(ZTGS_TEXCOORD2), ZTGS_OFF);
    EXPECT_EQ(g->getAttrBind(ZTGS_COORD3), ZTGS_PER_VERTEX);
    EXPECT_EQ(g->getAttrBind(ZTGS_PACKED), 0);
    EXPECT_EQ(g->getGStateIndex(), -1);
    EXPECT_EQ(g->getGState(), nullptr);
    EXPECT_EQ(g->getIsectMask(), 0xFFFFFFFFu);
    EXPECT_EQ(g->getDrawBin(), -1);
    EXPECT_EQ(g->getDrawOrder(), 0xFFFFFFFFu);
    EXPECT_EQ(g->getGLHandle(), -1);
    EXPECT_EQ(g->glStamp, 1);
    EXPECT_EQ(g->flags, (unsigned)ZTGS_F_NO_GLID);
    // With every optional attribute off, the non-indexed bit is the whole bindings word.
    EXPECT_EQ(g->bindings, ZTGS_B_NON_INDEXED);
    EXPECT_FALSE(g->qv_isIndexed());
    for (unsigned short i : {g->drawIndex, g->directIndex, g->objIndex, g->baseIndex})
        EXPECT_EQ(i, ZTGS_ERROR_DRAW_INDEX);
    EXPECT_EQ(g->getLineWidth(), 0.0f);
    EXPECT_EQ(g->getPntSize(), 0.0f);
    EXPECT_EQ(g->getHlight(), nullptr);
    EXPECT_EQ(g->getDecalPlane(), nullptr);
    EXPECT_EQ(g->qv_getBBoxP(), nullptr);
    EXPECT_GT(g->bbox.min.vec[0], g->bbox.max.vec[0]) << "an empty box";
    g->checkDelete();
}

// These setters store what they are given without a range check: a negative point size and a
// negative bin come back unchanged.
TEST_F(GeoSet, PlainFieldsStoreAndRead)
{
    ztGeoSet *g = new ztGeoSet;
    g->setLineWidth(2.5f);
    g->setPntSize(-1.0f);
    g->setDrawBin(-300);
    g->setDrawOrder(7);
    g->setNumPrims(12);
    EXPECT_EQ(g->getLineWidth(), 2.5f);
    EXPECT_EQ(g->getPntSize(), -1.0f);
    // The bin is kept in a form that must be widened with its sign. Reading it back as unsigned
    // would turn -300 into a large positive number.
    EXPECT_EQ(g->getDrawBin(), -300) << "sign-extended";
    EXPECT_EQ(g->getDrawOrder(), 7u);
    EXPECT_EQ(g->getNumPrims(), 12);
    g->checkDelete();
}

// Tells apart the public primitive type, which getPrimType returns, and the internal primType
// field, which switches to a wireframe form while wire mode is on. Points and lines have no
// separate wireframe form, so their two columns match.
TEST_F(GeoSet, PrimitiveTypesFlatBitAndWireframeForms)
{
    zttest::NotifyCapture capture;
    ztGeoSet *g = new ztGeoSet;
    struct {
        int type;
        bool flat, strip;
        int wireForm;
    } table[] = {
        {ZTGS_POINTS, false, false, ZTGS_POINTS},
        {ZTGS_LINES, false, false, ZTGS_LINES},
        {ZTGS_LINESTRIPS, false, true, ZTGS_LINESTRIPS},
        {ZTGS_TRIS, false, false, ZTGS_WF_TRIS},
        {ZTGS_QUADS, false, false, ZTGS_WF_QUADS},
        {ZTGS_TRISTRIPS, false, true, ZTGS_WF_TRISTRIPS},
        {ZTGS_FLAT_LINESTRIPS, true, true, ZTGS_FLAT_LINESTRIPS},
        {ZTGS_FLAT_TRISTRIPS, true, true, ZTGS_FLAT_WF_TRISTRIPS},
        {ZTGS_POLYS, false, true, ZTGS_WF_POLYS},
        {ZTGS_TRIFANS, false, true, ZTGS_WF_TRIFANS},
        {ZTGS_FLAT_TRIFANS, true, true, ZTGS_FLAT_WF_TRIFANS},
    };
    for (auto &t : table) {
        // setPrimType can turn the flat bit on but does not turn it off, so it is cleared before
        // each row. Without this, the polygons row, which follows the flat triangle strips row,
        // would still read 1.
        g->setDrawMode(ZTGS_DRAW_FLAT, 0);
        g->setPrimType(t.type);
        EXPECT_EQ(g->getDrawMode(ZTGS_DRAW_FLAT), t.flat ? 1 : 0) << t.type;
        EXPECT_EQ((g->flags & ZTGS_F_STRIP_TYPE) != 0, t.strip) << t.type;
        // Turning wire mode on rewrites the internal type only. For triangles primType becomes
        // ZTGS_WF_TRIS while getPrimType still answers ZTGS_TRIS, and the strip flag must survive
        // the swap because the lengths are still needed.
        g->setDrawMode(ZTGS_DRAW_WIRE, 1);
        EXPECT_EQ(g->primType, t.wireForm) << t.type;
        EXPECT_EQ(g->getPrimType(), t.type) << t.type;
        EXPECT_EQ((g->flags & ZTGS_F_STRIP_TYPE) != 0, t.strip) << t.type;
        // Leaving wire mode has to restore the exact type. It also returns the set to filled mode,
        // so the next row's setPrimType starts from the same condition.
        g->setDrawMode(ZTGS_DRAW_WIRE, 0);
        EXPECT_EQ(g->primType, t.type) << t.type;
    }

    // The flat bit stays until the flat mode clears it.
    g->setPrimType(ZTGS_FLAT_TRISTRIPS);
    g->setPrimType(ZTGS_TRISTRIPS);
    EXPECT_EQ(g->getDrawMode(ZTGS_DRAW_FLAT), 1);
    g->setDrawMode(ZTGS_DRAW_FLAT, 0);
    EXPECT_EQ(g->getDrawMode(ZTGS_DRAW_FLAT), 0);

    // A type set while in wireframe takes its internal form at once.
    g->setDrawMode(ZTGS_DRAW_WIRE, 1);
    g->setPrimType(ZTGS_TRIFANS);
    EXPECT_EQ(g->primType, ZTGS_WF_TRIFANS);
    EXPECT_EQ(g->getPrimType(), ZTGS_TRIFANS);
    g->setDrawMode(ZTGS_DRAW_WIRE, 0);
    EXPECT_EQ(g->primType, ZTGS_TRIFANS);
    EXPECT_TRUE(capture.messages().empty());

    // Types past the last one are refused.
    for (int bad : {18, -1, 65535 + 3}) {
        // The last bad value, 65538, would become 2 if cut to 16 bits, so the range check has to
        // see the full int before the value is stored. The type from before, ZTGS_TRIFANS, must
        // remain after each refusal.
        capture.clear();
        g->setPrimType(bad);
        EXPECT_TRUE(capture.has("ztGeoSet::setPrimType() Unknown primitive type " +
                                std::to_string(bad) + "."))
            << bad;
        EXPECT_EQ(g->primType, ZTGS_TRIFANS) << bad;
    }
    g->checkDelete();
}

// A hidden strip is marked by a negative length in the array itself, so hiding needs no extra
// storage and the magnitude still gives the strip's length.
TEST_F(GeoSet, StripLengthsHideAndUnhide)
{
    zttest::NotifyCapture capture;
    ztGeoSet *g = new ztGeoSet;
    g->setPrimType(ZTGS_TRISTRIPS);
    g->setNumPrims(3);
    // Without an array the length query answers 1 and the hidden query also answers 1. Hiding and
    // unhiding then have nowhere to write and do nothing, without a warning.
    EXPECT_EQ(g->getPrimLength(1), 1) << "no length array";
    EXPECT_EQ(g->isStripPrimHidden(1), 1) << "no length array";
    g->hideStripPrim(1);
    g->unhideStripPrim(1);

    int lengths[] = {4, 5, 3};
    // The set keeps the caller's pointer and makes no copy: hiding writes into this local array.
    // The array must therefore stay alive as long as the set uses it.
    g->setPrimLengths(lengths);
    EXPECT_EQ(g->getPrimLengths(), lengths);
    // Hiding twice must not flip the sign back. The length goes from 5 to -5 and stays there, and
    // unhiding twice likewise leaves 5, so both calls set a state and do not toggle it.
    g->hideStripPrim(1);
    g->hideStripPrim(1);
    EXPECT_EQ(lengths[1], -5);
    EXPECT_EQ(g->getPrimLength(1), 5);
    EXPECT_EQ(g->isStripPrimHidden(1), 1);
    EXPECT_EQ(g->isStripPrimHidden(0), 0);
    g->unhideStripPrim(1);
    g->unhideStripPrim(1);
    EXPECT_EQ(lengths[1], 5);
    EXPECT_EQ(g->isStripPrimHidden(1), 0);
    EXPECT_TRUE(capture.messages().empty());

    // Indices outside the primitives are refused: the warning, nothing
    // written, -1 from the queries.
    for (int bad : {-1, 3, INT_MAX, INT_MIN}) {
        // With three primitives the valid indices are 0 to 2, so -1 and 3 test the nearest values
        // on each side and the int limits test the comparison itself. All four methods share the
        // same wording, with only the method name changed.
        capture.clear();
        g->hideStripPrim(bad);
        g->unhideStripPrim(bad);
        EXPECT_EQ(g->getPrimLength(bad), -1) << bad;
        EXPECT_EQ(g->isStripPrimHidden(bad), -1) << bad;
        for (const char *f : {"hideStripPrim", "unhideStripPrim", "getPrimLength",
                              "isStripPrimHidden"})
            EXPECT_TRUE(capture.has(std::string("ztGeoSet::") + f + "() Primitive " +
                                    std::to_string(bad) + " out of range: the set has 3."))
                << f << " " << bad;
    }
    // The neighbours of the strip that was hidden and unhidden keep their lengths, and the refused
    // indices have not touched them either.
    EXPECT_EQ(lengths[0], 4);
    EXPECT_EQ(lengths[2], 3);

    // Extreme lengths keep their magnitude.
    int extreme[] = {INT_MIN, INT_MAX, 0};
    g->setPrimLengths(extreme);
    // INT_MIN has no positive counterpart in an int, so plain negation would overflow. The
    // magnitude is held at INT_MAX, both when queried and when unhiding writes it back.
    EXPECT_EQ(g->getPrimLength(0), INT_MAX);
    g->unhideStripPrim(0);
    EXPECT_EQ(extreme[0], INT_MAX);
    // Negating 0 gives 0, so an empty strip cannot carry the hidden mark.
    g->hideStripPrim(2);
    EXPECT_EQ(extreme[2], 0) << "a zero length is not hidden";
    g->checkDelete();
}

// A length array is refused whether the holder object itself is passed or a pointer to the data
// inside it, so setPrimLengths has to trace a data pointer back to its owner. Each kind of holder
// has its own message.
TEST_F(GeoSet, LengthArraysInFluxesOrCycleBuffersAreRefused)
{
    zttest::NotifyCapture capture;
    // The buffer count is set before the cycle buffer is made. With one buffer, index 0 is the
    // only memory to fetch from it.
    ztCycleBuffer::config(1);
    ztFlux *flux = new ztFlux(16, ZTFLUX_DEFAULT_NUM_BUFFERS);
    ztCycleBuffer *cbuf = new ztCycleBuffer(16);
    const std::string cbufText =
        "ztGeoSet::setPrimLengths() ztCycleBuffer length arrays not yet supported.";
    const std::string fluxText = "ztGeoSet::setPrimLengths() ztFlux length arrays not yet supported.";
    struct {
        void *array;
        const std::string &text;
    } table[] = {
        {flux, fluxText},
        {flux->getCurData(), fluxText},
        {cbuf, cbufText},
        {cbuf->getCMem(0)->getData(), cbufText},
    };
    ztGeoSet *g = new ztGeoSet;
    int lengths[] = {3};
    // A plain array goes in first, so that each refusal can be shown to leave the earlier pointer
    // in place and not clear it.
    g->setPrimLengths(lengths);
    for (auto &t : table) {
        capture.clear();
        g->setPrimLengths((int *)t.array);
        EXPECT_TRUE(capture.has(t.text)) << t.text;
        EXPECT_EQ(g->getPrimLengths(), lengths);
    }
    // A refused holder must not gain a reference. If it did, the count would stay above zero and
    // the checkDelete calls below would not free it.
    EXPECT_EQ(flux->getRef(), 0);
    EXPECT_EQ(cbuf->getRef(), 0);
    g->checkDelete();
    flux->checkDelete();
    cbuf->checkDelete();
}

// Only the addresses of these arrays matter, so they are left unfilled. The set keeps the pointers
// as given and the getters return the same ones.
TEST_F(GeoSet, AttributesStoreListsBindingsAndIndexing)
{
    zttest::NotifyCapture capture;
    float c[16], n[12], t[8], v[12], p[16];
    unsigned short ci[4], ni[4], ti[4], vi[4];
    ztGeoSet *g = new ztGeoSet;
    g->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, c, ci);
    g->setAttr(ZTGS_NORMAL3, ZTGS_PER_PRIM, n, ni);
    g->setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, t, ti);
    EXPECT_FALSE(g->qv_isIndexed()) << "indexing follows the coordinates, none yet";
    // The coordinate binding argument is ignored, but its index list decides whether the set
    // counts as indexed. The colour, normal and texture index lists given earlier did not change
    // that.
    g->setAttr(ZTGS_COORD3, ZTGS_OFF, v, vi);
    // For the packed attribute the binding argument is a format number, here 3. The index list
    // passed with it is not kept, as the NULL in the last row of the table below shows.
    g->setAttr(ZTGS_PACKED, 3, p, vi);
    EXPECT_TRUE(g->qv_isIndexed());
    EXPECT_EQ(g->getAttrBind(ZTGS_COLOR4), ZTGS_PER_VERTEX);
    EXPECT_EQ(g->getAttrBind(ZTGS_NORMAL3), ZTGS_PER_PRIM);
    EXPECT_EQ(g->getAttrBind(ZTGS_TEXCOORD2), ZTGS_PER_VERTEX);
    EXPECT_EQ(g->getAttrBind(ZTGS_TEXCOORD3), ZTGS_PER_VERTEX);
    EXPECT_EQ(g->getAttrBind(ZTGS_COORD3), ZTGS_PER_VERTEX) << "the binding is ignored";
    EXPECT_EQ(g->getAttrBind(ZTGS_PACKED), 3);
    // The expected word is 24 + 4 + 1 = 29, for per-vertex colours, per-primitive normals and
    // texturing on.
    EXPECT_EQ(g->bindings, 3 << 3 | 2 << 1 | 1);

    struct {
        int attr;
        void *list;
        unsigned short *index;
    } table[] = {{ZTGS_COLOR4, c, ci},  {ZTGS_NORMAL3, n, ni}, {ZTGS_TEXCOORD2, t, ti},
                 {ZTGS_COORD3, v, vi},  {ZTGS_PACKED, p, NULL}};
    for (auto &e : table) {
        void *list = NULL;
        // A non-null marker, so that the NULL expected for the packed row proves getAttrLists
        // wrote the output and did not just leave it alone.
        unsigned short *index = (unsigned short *)1;
        g->getAttrLists(e.attr, &list, &index);
        EXPECT_EQ(list, e.list) << e.attr;
        EXPECT_EQ(index, e.index) << e.attr;
        EXPECT_EQ(g->qv_getList(e.attr), e.list) << e.attr;
    }
    EXPECT_EQ(g->packedAttrs, p);
    EXPECT_TRUE(capture.messages().empty());

    // Texture coordinates bound other than per vertex are stored but off.
    g->setAttr(ZTGS_TEXCOORD2, ZTGS_OVERALL, t, NULL);
    EXPECT_EQ(g->texCoordList, t);
    EXPECT_EQ(g->getAttrBind(ZTGS_TEXCOORD2), ZTGS_OFF);

    // The packed array given again keeps its format; another one takes
    // the new format.
    g->setAttr(ZTGS_PACKED, 9, p, NULL);
    EXPECT_EQ(g->packedFormat, 3);
    g->setAttr(ZTGS_PACKED, 9, c, NULL);
    EXPECT_EQ(g->packedFormat, 9);
    EXPECT_EQ(g->packedAttrs, c);

    // noPerVertex follows the colour and normal bindings.
    struct {
        int color, normal;
        bool noPerVertex;
    } flat[] = {{ZTGS_PER_VERTEX, ZTGS_OFF, false},
                {ZTGS_OVERALL, ZTGS_PER_PRIM, true},
                {ZTGS_OFF, ZTGS_PER_VERTEX, false},
                {ZTGS_OFF, ZTGS_OFF, true}};
    // Each row sets both bindings, so rows do not depend on one another. The flag is on only when
    // neither colour nor normal is per vertex: overall colour with per-primitive normals sets it,
    // and a per-vertex normal alone clears it.
    for (auto &f : flat) {
        g->setAttr(ZTGS_COLOR4, f.color, c, NULL);
        g->setAttr(ZTGS_NORMAL3, f.normal, n, NULL);
        EXPECT_EQ((g->flags & ZTGS_F_NO_PER_VERTEX) != 0, f.noPerVertex) << f.color << f.normal;
    }
    g->checkDelete();
}

// Unlike length arrays, attribute lists may live in a flux or a cycle buffer. The set records the
// kind of holder in a flag bit for each attribute and resolves the holder to its current data when
// the list is read.
TEST_F(GeoSet, ListsHeldInFluxesAndCycleBuffers)
{
    zttest::NotifyCapture capture;
    ztCycleBuffer::config(1);
    ztFlux *flux = new ztFlux(64, ZTFLUX_DEFAULT_NUM_BUFFERS);
    ztCycleBuffer *cbuf = new ztCycleBuffer(64);
    // The write is completed before the set reads the flux, so that this buffer is the current one
    // that the getters are expected to return.
    void *fluxData = flux->getWritableData();
    flux->writeComplete();
    void *cbufData = cbuf->getCMem(0)->getData();
    struct {
        int attr;
        unsigned int cbufBit, fluxBit;
    } attrs[] = {
        {ZTGS_COLOR4, ZTGS_F_CBUF_COLOR, ZTGS_F_FLUX_COLOR},
        {ZTGS_NORMAL3, ZTGS_F_CBUF_NORMAL, ZTGS_F_FLUX_NORMAL},
        {ZTGS_TEXCOORD2, ZTGS_F_CBUF_TEXCOORD, ZTGS_F_FLUX_TEXCOORD},
        {ZTGS_COORD3, ZTGS_F_CBUF_COORD, ZTGS_F_FLUX_COORD},
        {ZTGS_PACKED, ZTGS_F_CBUF_PACKED, ZTGS_F_FLUX_PACKED},
    };
    float plain[16];
    ztGeoSet *g = new ztGeoSet;
    for (auto &a : attrs) {
        // Each row replaces the list left by the row before, so the old holder bit and reference
        // must go as the new ones arrive. Comparing the whole holder mask catches a stale flux bit
        // after switching to a cycle buffer. The plain row comes last to leave no bits set for the
        // next attribute.
        struct {
            void *given, *held, *current;
            unsigned int bit;
        } holders[] = {
            {flux, flux, fluxData, a.fluxBit},
            {fluxData, flux, fluxData, a.fluxBit},
            {cbuf, cbuf, cbufData, a.cbufBit},
            {cbufData, cbuf, cbufData, a.cbufBit},
            {plain, plain, plain, 0},
        };
        for (auto &h : holders) {
            g->setAttr(a.attr, ZTGS_PER_VERTEX, h.given, NULL);
            void *list = NULL;
            g->getAttrLists(a.attr, &list, NULL);
            EXPECT_EQ(list, h.current) << a.attr;
            EXPECT_EQ(g->qv_getList(a.attr), h.current) << a.attr;
            EXPECT_EQ(g->flags & ZTGS_F_HOLDERS, h.bit) << a.attr;
        }
    }
    // The last row for each attribute put a plain array in place, so every reference taken in the
    // loop has been given back.
    EXPECT_EQ(flux->getRef(), 0);
    EXPECT_EQ(cbuf->getRef(), 0);

    // Index lists in either holder are refused and change nothing.
    unsigned short idx[4];
    // The set again holds the flux, this time with a plain index list, as a known state for the
    // refusals to preserve.
    g->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, flux, idx);
    unsigned int before = g->flags;
    struct {
        void *index;
        const char *text;
    } refused[] = {
        {flux, "ztGeoSet::setAttr() ztFlux index lists not supported."},
        {fluxData, "ztGeoSet::setAttr() ztFlux index lists not supported."},
        {cbuf, "ztGeoSet::setAttr() ztCycleBuffer index lists not supported."},
        {cbufData, "ztGeoSet::setAttr() ztCycleBuffer index lists not supported."},
    };
    for (auto &r : refused) {
        capture.clear();
        // The list and binding here are valid and differ from the stored ones; only the index is
        // bad. The index must be checked before anything is stored, or the set would end up half
        // changed.
        g->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, plain, (unsigned short *)r.index);
        EXPECT_TRUE(capture.has(r.text)) << r.text;
        EXPECT_EQ(g->colorList, flux);
        EXPECT_EQ(g->colorIndex, idx);
        EXPECT_EQ(g->flags, before);
        EXPECT_EQ(g->getAttrBind(ZTGS_COLOR4), ZTGS_PER_VERTEX);
    }
    // The colour list held the only reference to the flux, so deleting the set frees it too and
    // the test must not delete it again. The cycle buffer is no longer referenced by the set and
    // needs its own delete.
    g->checkDelete();
    EXPECT_EQ(ztMemory::getMemory(flux), nullptr) << "the set's delete freed the flux";
    cbuf->checkDelete();
}

TEST_F(GeoSet, TexCoord3AndUnknownAttributes)
{
    zttest::NotifyCapture capture;
    ztCycleBuffer::config(1);
    ztCycleBuffer *cbuf = new ztCycleBuffer(32);
    float t[8];
    unsigned short ti[4], ti3[4];
    ztGeoSet *g = new ztGeoSet;
    // A list is stored and its holder flagged even with the binding off. This gives the refused
    // calls below something they could wrongly release.
    g->setAttr(ZTGS_TEXCOORD2, ZTGS_OFF, cbuf, ti);
    EXPECT_EQ(g->flags & ZTGS_F_CBUF_TEXCOORD, (unsigned)ZTGS_F_CBUF_TEXCOORD);

    const std::string refusal = "ztGeoSet::setAttr - ZTGS_TEXCOORD3 is not generally supported. "
                                "Per-vertex use with vertex arrays is the only supported usage.";
    unsigned int before = g->flags;
    // One call fails because it passes a list, the other because its binding is not per vertex.
    // Both give the same message, hence the count of two.
    g->setAttr(ZTGS_TEXCOORD3, ZTGS_PER_VERTEX, t, ti3);
    g->setAttr(ZTGS_TEXCOORD3, ZTGS_OVERALL, NULL, ti3);
    EXPECT_EQ(capture.messages().size(), 2u);
    EXPECT_TRUE(capture.has(refusal));
    EXPECT_EQ(g->flags, before);
    EXPECT_EQ(g->texCoordList, cbuf);

    // The one accepted use: texturing on, the list and its holder gone,
    // the index list replaced.
    capture.clear();
    g->setAttr(ZTGS_TEXCOORD3, ZTGS_PER_VERTEX, NULL, ti3);
    EXPECT_TRUE(capture.messages().empty());
    EXPECT_EQ(g->texCoordList, nullptr);
    EXPECT_EQ(g->texCoordIndex, ti3);
    EXPECT_EQ(g->getAttrBind(ZTGS_TEXCOORD2), ZTGS_PER_VERTEX);
    EXPECT_EQ(g->flags & ZTGS_F_HOLDERS, 0u);
    EXPECT_EQ(g->qv_getList(ZTGS_TEXCOORD2), nullptr);
    EXPECT_EQ(cbuf->getRef(), 0) << "the cycle buffer was released";

    // Unknown tokens change nothing; getAttrLists leaves its outputs
    // alone for them and for TEXCOORD3, and qv_getList answers NULL.
    before = g->flags;
    for (int attr : {4, 7, -1}) {
        capture.clear();
        g->setAttr(attr, ZTGS_PER_VERTEX, t, NULL);
        EXPECT_EQ(capture.messages().size(), 1u);
        EXPECT_TRUE(capture.has("ztGeoSet::setAttr() Unrecognized ztGeoSet attribute type " +
                                std::to_string(attr) + "\n"))
            << attr;
        EXPECT_EQ(g->getAttrBind(attr), -1);
        EXPECT_TRUE(capture.has("ztGeoSet::getAttrBind() Unrecognized ztGeoSet binding type " +
                                std::to_string(attr) + "\n"));
    }
    for (int attr : {ZTGS_TEXCOORD3, 4, 7, -1}) {
        capture.clear();
        // The outputs start with known addresses, so any write by getAttrLists for a refused token
        // would show.
        void *list = t;
        unsigned short *index = ti;
        g->getAttrLists(attr, &list, &index);
        EXPECT_EQ(list, t);
        EXPECT_EQ(index, ti);
        EXPECT_TRUE(capture.has("ztGeoSet::getAttrLists() Unrecognized ztGeoSet attr type " +
                                std::to_string(attr) + "\n"))
            << attr;
        EXPECT_EQ(g->qv_getList(attr), nullptr);
        EXPECT_TRUE(capture.has("ztGeoSet::qv_getList() Unrecognized ztGeoSet attr  type " +
                                std::to_string(attr) + "\n"))
            << attr;
    }
    EXPECT_EQ(g->flags, before);
    g->checkDelete();
    cbuf->checkDelete();
}

// Any nonzero value turns a mode on and reads back as 1, as 5 does here. The object and compile
// modes share one flag bit, so each reads the state the other set; they differ in how they treat
// the GL id and the stamp.
TEST_F(GeoSet, DrawModes)
{
    zttest::NotifyCapture capture;
    ztGeoSet *g = new ztGeoSet;
    struct {
        int mode;
        unsigned int bit;
    } table[] = {{ZTGS_DRAW_FLAT, ZTGS_F_FLAT},
                 {ZTGS_DRAW_WIRE, ZTGS_F_WIREFRAME},
                 {ZTGS_DRAW_PACKED, ZTGS_F_PACKED},
                 {ZTGS_DRAW_OBJECT, ZTGS_F_COMPILE},
                 {ZTGS_DRAW_COMPILE, ZTGS_F_COMPILE}};
    for (auto &t : table) {
        g->setDrawMode(t.mode, 5);
        EXPECT_EQ(g->getDrawMode(t.mode), 1) << t.mode;
        EXPECT_EQ(g->flags & t.bit, t.bit) << t.mode;
        g->setDrawMode(t.mode, 0);
        EXPECT_EQ(g->getDrawMode(t.mode), 0) << t.mode;
        EXPECT_EQ(g->flags & t.bit, 0u) << t.mode;
    }
    EXPECT_TRUE(capture.messages().empty());

    g->setDrawMode(99, 1);
    EXPECT_TRUE(capture.has("ztGeoSet::setDrawMode() Unknown mode 99."));
    EXPECT_EQ(g->getDrawMode(-4), -1);
    EXPECT_TRUE(capture.has("ztGeoSet::getDrawMode() Unknown mode -4."));
    g->checkDelete();
}

TEST_F(GeoSet, CompileModesAllocateOneGLIdAndMoveTheStamp)
{
    ztGeoSet *a = new ztGeoSet, *b = new ztGeoSet, *c = new ztGeoSet;
    // The object mode allocates only when it turns compiling on, and
    // never moves the stamp.
    a->setDrawMode(ZTGS_DRAW_OBJECT, 0);
    EXPECT_EQ(a->getGLHandle(), -1);
    EXPECT_NE(a->flags & ZTGS_F_NO_GLID, 0u);
    a->setDrawMode(ZTGS_DRAW_OBJECT, 1);
    int id = a->getGLHandle();
    EXPECT_GE(id, 2048);
    EXPECT_EQ(a->flags & ZTGS_F_NO_GLID, 0u);
    int stamp = a->glStamp;
    // The set already has an id, so switching on again must reuse it, and switching off must not
    // give it up.
    a->setDrawMode(ZTGS_DRAW_OBJECT, 1);
    a->setDrawMode(ZTGS_DRAW_OBJECT, 0);
    EXPECT_EQ(a->getGLHandle(), id);
    EXPECT_EQ(a->glStamp, stamp);

    // The compile mode allocates on its first use, on or off, and later
    // moves the stamp.
    b->setDrawMode(ZTGS_DRAW_COMPILE, 0);
    int idB = b->getGLHandle();
    EXPECT_GE(idB, 2048);
    EXPECT_NE(idB, id);
    // The stamp is read after the first use, so the check below measures only the later call.
    stamp = b->glStamp;
    b->setDrawMode(ZTGS_DRAW_COMPILE, 1);
    EXPECT_EQ(b->glStamp, stamp + 1);
    EXPECT_EQ(b->getGLHandle(), idB);

    // The packed mode moves the stamp on a change only.
    stamp = c->glStamp;
    c->setDrawMode(ZTGS_DRAW_PACKED, 0);
    EXPECT_EQ(c->glStamp, stamp);
    // The value is reduced to on or off before it is compared, so 2 after 1 is no change. From
    // stamp s the four calls give s, s + 1, s + 1 and s + 2.
    c->setDrawMode(ZTGS_DRAW_PACKED, 1);
    c->setDrawMode(ZTGS_DRAW_PACKED, 2);
    EXPECT_EQ(c->glStamp, stamp + 1);
    c->setDrawMode(ZTGS_DRAW_PACKED, 0);
    EXPECT_EQ(c->glStamp, stamp + 2);
    EXPECT_EQ(c->getGLHandle(), -1);
    for (ztGeoSet *g : {a, b, c})
        g->checkDelete();
}

// A set refers to its state either by a counted pointer or by an index into a table shared through
// a static call. Setting one form drops the other, and only the pointer form holds a reference.
TEST_F(GeoSet, GeoStateByPointerOrIndex)
{
    ztGeoSet *g = new ztGeoSet;
    ztGeoState *gs = new ztGeoState;
    g->setGState(gs);
    EXPECT_EQ(g->getGState(), gs);
    EXPECT_EQ(g->getGStateIndex(), -1);
    EXPECT_EQ(gs->getRef(), 1);

    g->setGStateIndex(2);
    EXPECT_EQ(gs->getRef(), 0) << "entering index mode releases the pointer";
    EXPECT_EQ(g->getGStateIndex(), 2);
    EXPECT_EQ(g->getGState(), nullptr) << "no table";

    // Looked up in the current table, bounded by its length.
    ztGeoState *entries[3] = {new ztGeoState, new ztGeoState, new ztGeoState};
    ztList *table = new ztList;
    for (ztGeoState *e : entries)
        table->add(e);
    ztGeoState::qv_applyTable(table);
    EXPECT_EQ(g->getGState(), entries[2]);
    EXPECT_EQ(g->qv_getGState(), entries[2]);
    // The table has three entries, so 3 is the first index past the end. The index is accepted
    // when set and checked only on lookup, which answers NULL.
    for (int i : {3, 100, INT_MAX}) {
        g->setGStateIndex(i);
        EXPECT_EQ(g->getGState(), nullptr) << i;
    }
    g->setGStateIndex(0);
    EXPECT_EQ(g->getGState(), entries[0]);
    // The current table is static and would outlive this test, so it is withdrawn before the list
    // is deleted below. The set still has index 0 but can no longer resolve it.
    ztGeoState::qv_applyTable(NULL);
    EXPECT_EQ(g->getGState(), nullptr);

    g->setGState(gs);
    EXPECT_EQ(g->getGStateIndex(), -1);
    EXPECT_EQ(gs->getRef(), 1) << "an index is never released as a pointer";
    // Index -1 means no state at all: it releases the pointer and leaves the set with neither
    // form. Other negative values end up as -1 too.
    g->setGStateIndex(-1);
    EXPECT_EQ(g->getGState(), nullptr);
    EXPECT_EQ(g->getGStateIndex(), -1);
    EXPECT_EQ(gs->getRef(), 0);
    g->setGStateIndex(-5);
    EXPECT_EQ(g->getGStateIndex(), -1);
    g->checkDelete();
    gs->checkDelete();
    table->checkDelete();
    for (ztGeoState *e : entries)
        ztMemory::checkDelete(e);
}

TEST_F(GeoSet, GLIdsGoBackWhenTheSetIsDeleted)
{
    ztGeoSet *a = new ztGeoSet;
    a->setDrawMode(ZTGS_DRAW_COMPILE, 1);
    int id = a->getGLHandle();
    ASSERT_GE(id, 2048);
    a->checkDelete();
    // The id is recycled for the next set, under a newer stamp.
    ztGeoSet *b = new ztGeoSet;
    b->setDrawMode(ZTGS_DRAW_OBJECT, 1);
    EXPECT_EQ(b->getGLHandle(), id);
    ztGeoSet *c = new ztGeoSet;
    // The second set must get a different id while the first still owns the recycled one; sharing
    // would let one set's compiled drawing replace the other's.
    c->setDrawMode(ZTGS_DRAW_OBJECT, 1);
    EXPECT_NE(c->getGLHandle(), id) << "given back once, handed out once";
    // A set that never compiled gives nothing back.
    ztGeoSet *d = new ztGeoSet;
    d->checkDelete();
    ztGeoSet *e = new ztGeoSet;
    e->setDrawMode(ZTGS_DRAW_COMPILE, 0);
    EXPECT_NE(e->getGLHandle(), id);
    EXPECT_NE(e->getGLHandle(), c->getGLHandle());
    for (ztGeoSet *g : {b, c, e})
        g->checkDelete();
}

// The change happens only if the mode contains ZTGS_ISECT_SET_MASK. Operation 1 replaces the mask,
// 2 ORs into it, and both 0 and the unknown 7 AND with it: 0xFF00 with 0xF0F0 gives 0xF000. The
// last two rows lack the set bit, so 0xFF00 stays.
TEST_F(GeoSet, IntersectionMaskOperations)
{
    ztGeoSet *g = new ztGeoSet;
    struct {
        int setMode, bitOp;
        unsigned int mask, before, after;
    } table[] = {
        {ZTGS_ISECT_SET_MASK, 1, 0x0F0, 0xFF00, 0x0F0},
        {ZTGS_ISECT_SET_MASK, 2, 0x0F0, 0xFF00, 0xFFF0},
        {ZTGS_ISECT_SET_MASK, 0, 0xF0F0, 0xFF00, 0xF000},
        {ZTGS_ISECT_SET_MASK, 7, 0xF0F0, 0xFF00, 0xF000},
        {0, 1, 0x1, 0xFF00, 0xFF00},
        {ZTGS_ISECT_FREE_CACHE | ZTTRAV_IS_CACHE, 1, 0x1, 0xFF00, 0xFF00},
    };
    for (auto &t : table) {
        // Operation 1 overwrites the mask, so each row starts from its own value whatever the
        // previous row left.
        g->setIsectMask(t.before, ZTGS_ISECT_SET_MASK, 1);
        g->setIsectMask(t.mask, t.setMode, t.bitOp);
        EXPECT_EQ(g->getIsectMask(), t.after) << t.setMode << " " << t.bitOp;
    }
    g->checkDelete();
}

// Each flat function must warn and return a neutral value when the set is NULL. Integer and float
// getters answer -1, while pointer getters and the unsigned mask and draw order answer 0. Results
// are widened to double to fit one table; void calls return a fixed 0, so for them the message is
// the real check.
TEST_F(GeoSet, FlatInterfaceRefusesANullSet)
{
    zttest::NotifyCapture capture;
    ztBox box;
    struct Case {
        const char *name;
        std::function<double()> call;
        double neutral;
    } table[] = {
        {"ztGSetNumPrims", [] { ztGSetNumPrims(NULL, 1); return 0.0; }, 0},
        {"ztGetGSetNumPrims", [] { return (double)ztGetGSetNumPrims(NULL); }, -1},
        {"ztGSetPrimType", [] { ztGSetPrimType(NULL, 1); return 0.0; }, 0},
        {"ztGetGSetPrimType", [] { return (double)ztGetGSetPrimType(NULL); }, -1},
        {"ztGSetPrimLengths", [] { ztGSetPrimLengths(NULL, NULL); return 0.0; }, 0},
        {"ztGetGSetPrimLengths", [] { return (double)(ztGetGSetPrimLengths(NULL) != NULL); }, 0},
        {"ztGetGSetPrimLength", [] { return (double)ztGetGSetPrimLength(NULL, 0); }, -1},
        {"ztHideGSetStripPrim", [] { ztHideGSetStripPrim(NULL, 0); return 0.0; }, 0},
        {"ztUnhideGSetStripPrim", [] { ztUnhideGSetStripPrim(NULL, 0); return 0.0; }, 0},
        {"ztIsGSetStripPrimHidden", [] { return (double)ztIsGSetStripPrimHidden(NULL, 0); }, -1},
        {"ztGSetAttr", [] { ztGSetAttr(NULL, 0, 0, NULL, NULL); return 0.0; }, 0},
        {"ztGetGSetAttrBind", [] { return (double)ztGetGSetAttrBind(NULL, 0); }, -1},
        {"ztGetGSetAttrLists", [] { ztGetGSetAttrLists(NULL, 0, NULL, NULL); return 0.0; }, 0},
        {"ztGetGSetAttrRange", [] { return (double)ztGetGSetAttrRange(NULL, 0, NULL, NULL); }, -1},
        {"ztGSetDrawMode", [] { ztGSetDrawMode(NULL, 2, 1); return 0.0; }, 0},
        {"ztGetGSetDrawMode", [] { return (double)ztGetGSetDrawMode(NULL, 2); }, -1},
        {"ztGSetGState", [] { ztGSetGState(NULL, NULL); return 0.0; }, 0},
        {"ztGetGSetGState", [] { return (double)(ztGetGSetGState(NULL) != NULL); }, 0},
        {"ztGSetGStateIndex", [] { ztGSetGStateIndex(NULL, 1); return 0.0; }, 0},
        {"ztGetGSetGStateIndex", [] { return (double)ztGetGSetGStateIndex(NULL); }, -1},
        {"ztGSetHlight", [] { ztGSetHlight(NULL, NULL); return 0.0; }, 0},
        {"ztGetGSetHlight", [] { return (double)(ztGetGSetHlight(NULL) != NULL); }, 0},
        {"ztGSetDecalPlane", [] { ztGSetDecalPlane(NULL, NULL); return 0.0; }, 0},
        {"ztGetGSetDecalPlane", [] { return (double)(ztGetGSetDecalPlane(NULL) != NULL); }, 0},
        {"ztGSetLineWidth", [] { ztGSetLineWidth(NULL, 1); return 0.0; }, 0},
        {"ztGetGSetLineWidth", [] { return (double)ztGetGSetLineWidth(NULL); }, -1},
        {"ztGSetPntSize", [] { ztGSetPntSize(NULL, 1); return 0.0; }, 0},
        {"ztGetGSetPntSize", [] { return (double)ztGetGSetPntSize(NULL); }, -1},
        {"ztGSetIsectMask", [] { ztGSetIsectMask(NULL, 1, 16, 1); return 0.0; }, 0},
        {"ztGetGSetIsectMask", [] { return (double)ztGetGSetIsectMask(NULL); }, 0},
        {"ztGSetDrawBin", [] { ztGSetDrawBin(NULL, 1); return 0.0; }, 0},
        {"ztGetGSetDrawBin", [] { return (double)ztGetGSetDrawBin(NULL); }, -1},
        {"ztGSetDrawOrder", [] { ztGSetDrawOrder(NULL, 1); return 0.0; }, 0},
        {"ztGetGSetDrawOrder", [] { return (double)ztGetGSetDrawOrder(NULL); }, 0},
        {"ztGSetBBox", [&box] { ztGSetBBox(NULL, &box, 1); return 0.0; }, 0},
        {"ztGetGSetBBox", [&box] { return (double)ztGetGSetBBox(NULL, &box); }, -1},
        {"ztGSetBBoxFlux", [] { ztGSetBBoxFlux(NULL, NULL); return 0.0; }, 0},
        {"ztGetGSetBBoxFlux", [] { return (double)(ztGetGSetBBoxFlux(NULL) != NULL); }, 0},
        {"ztQueryGSet", [] { return (double)ztQueryGSet(NULL, 1, NULL); }, -1},
        {"ztMQueryGSet", [] { return (double)ztMQueryGSet(NULL, NULL, NULL); }, -1},
    };
    for (const Case &c : table) {
        capture.clear();
        EXPECT_EQ(c.call(), c.neutral) << c.name;
        // Asserted because the next lines read the first message. Exactly one is required, so a
        // flat function may not warn a second time further down. The name in the table is also the
        // start of the expected text.
        ASSERT_EQ(capture.messages().size(), 1u) << c.name;
        EXPECT_EQ(capture.messages()[0].text, std::string(c.name) + "() NULL ztGeoSet*.");
        EXPECT_EQ(capture.messages()[0].severity, ZT_NFY_WARN);
    }
}

} // namespace
