// What every routine does besides its primitives: the shading prologue,
// the overall attributes of an empty set, and the error routine.
#include "drawfixture.h"
#include "geoset/drawtables.h"
#include "support/notifycapture.h"

#include <ztGeoState.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

using namespace drawtest;

// Nine vertices that serve two ways: as three separate triangles, or as one strip of nine when
// gLength gives the length.
float gCoords[9 * 3] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0, 0.5f, 0,
                        -0.9f, 0.9f,  0, -0.5f, 0.9f, 0, -0.7f, 0.5f, 0,
                        0.5f,  0.5f,  0, 0.9f,  0.5f, 0, 0.7f,  0.9f, 0};
// One RGBA colour per vertex. Under an overall binding only the first, red, applies to the whole
// set.
float gColors[9 * 4] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1,
                        1, 0, 1, 1, 1, 1, 1, 1, 0.5f, 0.5f, 0.5f, 1, 0.2f, 0.3f, 0.4f, 1};
// Left unfilled, since the tests only need an array to attach: the shading test reads back the
// shade model and never the pixels, and the error case expects nothing to be drawn.
unsigned char gPacked[9 * 16];
int gLength[1] = {9};

// Sets of each prologue kind, drawn through the immediate routines and
// through vertex arrays.
struct Kind {
    const char *name;
    // Sets up a new ztGeoSet. It runs once per kind, and the same set is then drawn from all six
    // starting states.
    std::function<void(ztGeoSet *)> build;
    // The model after the draw, for each starting model and shade flags:
    // smooth/0, smooth/0x8, flat/0, flat/0x4, flat/0x8, flat/0xc.
    GLenum after[6];
};

const GLenum F = GL_FLAT, S = GL_SMOOTH;

// Three triangles use all nine vertices, without an index list or primitive lengths. The error
// cases build on this: changing the type to strips is enough to leave lengths missing, and adding
// an indexed colour is enough to mix indexing.
void tris(ztGeoSet *g)
{
    g->setPrimType(ZTGS_TRIS);
    g->setNumPrims(3);
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, gCoords, nullptr);
}

// The triangles of tris() switched to packed drawing, so that the colour binding is the only thing
// that differs between callers.
void packedTris(ztGeoSet *g, int colorBinding)
{
    tris(g);
    g->setAttr(ZTGS_COLOR4, colorBinding, gColors, nullptr);
    g->setAttr(ZTGS_PACKED, 2, gPacked, nullptr);
    g->setDrawMode(ZTGS_DRAW_PACKED, 1);
}

TEST_F(DrawTest, ShadingPrologueOfEachKindOfRoutine)
{
    // The tables follow three rules. Constant colours end flat unless flag 0x8 is set, which gives
    // smooth even from flat. Per-vertex colours leave the model alone, except that flat with 0x4
    // set returns to smooth. Flat strips and flat sets end flat from every start. So a
    // constant-colour draw from smooth/0 goes flat and sets 0x4, and a per-vertex draw from that
    // state, flat/0x4, goes back to smooth.
    const Kind kinds[] = {
        {"constant colours",
         [](ztGeoSet *g) {
             tris(g);
             g->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, gColors, nullptr);
         },
         {F, S, F, F, S, S}},
        {"per-vertex colours",
         [](ztGeoSet *g) {
             tris(g);
             g->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, gColors, nullptr);
         },
         {S, S, F, S, F, S}},
        {"flat strips",
         [](ztGeoSet *g) {
             g->setPrimType(ZTGS_FLAT_TRISTRIPS);
             g->setNumPrims(1);
             g->setPrimLengths(gLength);
             g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, gCoords, nullptr);
             g->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, gColors, nullptr);
         },
         {F, F, F, F, F, F}},
        {"vertex arrays, overall colour",
         [](ztGeoSet *g) { packedTris(g, ZTGS_OVERALL); },
         {F, S, F, F, S, S}},
        {"vertex arrays, per-vertex colours",
         [](ztGeoSet *g) { packedTris(g, ZTGS_PER_VERTEX); },
         {S, S, F, S, F, S}},
        {"vertex arrays, flat set",
         [](ztGeoSet *g) {
             // The colours stay per vertex as in the kind before, so the flat draw mode alone
             // accounts for the different results.
             packedTris(g, ZTGS_PER_VERTEX);
             g->setDrawMode(ZTGS_DRAW_FLAT, 1);
         },
         {F, F, F, F, F, F}},
    };
    // Entry i pairs with after[i] of each kind, so the two orders must change together.
    const struct {
        GLenum model;
        unsigned char flags;
    } starts[6] = {{S, 0}, {S, 0x8}, {F, 0}, {F, 0x4}, {F, 0x8}, {F, 0xc}};
    for (const Kind &k : kinds) {
        ztGeoSet *g = ztNewGSet(nullptr);
        k.build(g);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(std::string(k.name) + ", starting " +
                         (starts[i].model == F ? "flat" : "smooth") + " with flags " +
                         std::to_string(starts[i].flags));
            // GL's model and the library's record of it are set to agree, and the flags are
            // rewritten, so that no result depends on the draw before.
            glShadeModel(starts[i].model);
            ztCurGState->shadeModel = static_cast<unsigned short>(starts[i].model);
            ztCurGState->shadeFlags = starts[i].flags;
            drawThroughTable(g);
            GLint model = 0;
            glGetIntegerv(GL_SHADE_MODEL, &model);
            EXPECT_EQ(static_cast<GLenum>(model), k.after[i]);
            // The record must follow GL, or a later prologue would decide from a stale model.
            EXPECT_EQ(ztCurGState->shadeModel, k.after[i]);
            // Choosing flat marks that a draw routine chose it.
            const bool chose = starts[i].model == S && k.after[i] == F;
            // The mark also survives a return to smooth: per-vertex colours from flat/0x4 end
            // smooth with 0x4 still set.
            EXPECT_EQ((ztCurGState->shadeFlags & 0x4) != 0, chose || (starts[i].flags & 0x4));
        }
        ztMemory::checkDelete(g);
    }
    EXPECT_NO_GL_ERROR("prologues");
}

// A set without primitives sends its overall colour and normal and draws
// nothing; so does one with a negative count.
TEST_F(DrawTest, EmptySetsSendTheirOverallAttributes)
{
    float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    float normal[3] = {0.0f, 0.6f, 0.8f};
    const int types[] = {ZTGS_TRIS, ZTGS_QUADS, ZTGS_POLYS, ZTGS_TRISTRIPS, ZTGS_FLAT_TRIFANS};
    for (int type : types) {
        for (int count : {0, -1}) {
            SCOPED_TRACE("type " + std::to_string(type) + " count " + std::to_string(count));
            ztGeoSet *g = ztNewGSet(nullptr);
            g->setPrimType(type);
            g->setNumPrims(count);
            // Strips without lengths get the error routine in the test below, so lengths are given
            // even though there is no primitive to use them.
            g->setPrimLengths(gLength);
            g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, gCoords, nullptr);
            g->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, color, nullptr);
            g->setAttr(ZTGS_NORMAL3, ZTGS_OVERALL, normal, nullptr);
            resetState(false, false);
            const auto got = drawn([&] { drawThroughTable(g); });
            EXPECT_EQ(litPixels(got), 0);
            float c[4], n[3];
            glGetFloatv(GL_CURRENT_COLOR, c);
            glGetFloatv(GL_CURRENT_NORMAL, n);
            // The values differ from GL's initial white and (0, 0, 1), and are compared exactly
            // because they should pass through unchanged.
            EXPECT_EQ(c[0], color[0]);
            EXPECT_EQ(c[2], color[2]);
            EXPECT_EQ(n[1], normal[1]);
            EXPECT_NO_GL_ERROR("an empty set");
            ztMemory::checkDelete(g);
        }
    }
}

// The error routine draws nothing and says why.
TEST_F(DrawTest, ErrorRoutineDrawsNothingAndSaysWhy)
{
    unsigned short index[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char *name;
        std::function<void(ztGeoSet *)> build;
        int severity;
        const char *text;
    } cases[] = {
        {"nothing at all", [](ztGeoSet *) {}, ZT_NFY_DEBUG, "ztGeoSet has no primitives."},
        {"no coordinates", [](ztGeoSet *g) { g->setNumPrims(3); }, ZT_NFY_DEBUG,
         "ztGeoSet has no coordinates."},
        {"packed without coordinates where it needs them",
         [](ztGeoSet *g) {
             g->setNumPrims(3);
             g->setAttr(ZTGS_PACKED, 2, gPacked, nullptr);
             g->setDrawMode(ZTGS_DRAW_PACKED, 1);
         },
         ZT_NFY_DEBUG, "ztGeoSet has no coordinates."},
        {"strips without lengths",
         [](ztGeoSet *g) {
             tris(g);
             g->setPrimType(ZTGS_TRISTRIPS);
         },
         ZT_NFY_WARN, "ztGeoSet has no primitive lengths."},
        {"packed without its array",
         [](ztGeoSet *g) {
             tris(g);
             // Coordinates and primitives are present, so the report must name the packed array,
             // although the colour array is null too.
             g->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, nullptr, nullptr);
             g->setDrawMode(ZTGS_DRAW_PACKED, 1);
         },
         ZT_NFY_WARN, "ztGeoSet has no packed attribute array."},
        {"mixed indexing",
         [&](ztGeoSet *g) {
             tris(g);
             g->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, gColors, index);
         },
         ZT_NFY_WARN, "Cannot mixindexed and non-indexed attributes. Expect garbage or core dump."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ztGeoSet *g = ztNewGSet(nullptr);
        g->setPrimType(ZTGS_TRIS);
        c.build(g);
        // Every case leads to the same table entry before anything is drawn, so the routine itself
        // must work out the reason from the set.
        ASSERT_EQ(g->drawIndex, 1157);
        // Created after the set is built, so that the one message expected below comes from the
        // draw.
        zttest::NotifyCapture capture;
        resetState(false, false);
        const auto got = drawn([&] { drawThroughTable(g); });
        EXPECT_EQ(litPixels(got), 0);
        char text[256];
        // The message begins with the set's own address in hexadecimal, so the expected text has
        // to be put together for each set.
        snprintf(text, sizeof text, "ztDrawGSet(0x%lx) %s",
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(g)), c.text);
        // Fatal on a mismatch, because the checks below index the first message.
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_EQ(capture.messages()[0].text, text);
        EXPECT_EQ(capture.messages()[0].severity, c.severity);
        EXPECT_EQ(capture.messages()[0].errorClass, ZT_NFY_USAGE);
        ztMemory::checkDelete(g);
    }
}

} // namespace
