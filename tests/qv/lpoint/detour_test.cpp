// The point routines' light-point detour and the edges of the point
// families: when the detour is taken, what a declined or a dark state
// draws, sets without points or without a size, raster points without a
// light-point state, and a packed point set under forced wireframe.
#include "lptest.h"
#include "geoset/drawtables.h"

#include <array>
#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace lptest;
using drawtest::drawThroughTable;

// Four points in the window's corners' quarters, with colours per point.
struct Four {
    std::vector<float> coords = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, 0.5f, 0};
    std::vector<float> colors = {1, 0, 0, 1, 0, 1, 0, 0.5f, 0, 0, 1, 1, 1, 1, 0, 0.8f};
    ztGeoSet *set = nullptr;
    explicit Four(int colorBinding = ZTGS_PER_VERTEX, float size = 3.0f)
    {
        set = ztNewGSet(nullptr);
        set->setPrimType(ZTGS_POINTS);
        set->setNumPrims(4);
        set->setPntSize(size);
        set->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords.data(), nullptr);
        set->setAttr(ZTGS_COLOR4, colorBinding, colors.data(), nullptr);
    }
    ~Four() { qvDelete(set); }
};

class Detour : public LPointTest {
protected:
    void SetUp() override
    {
        LPointTest::SetUp();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        lookAlongZ();
    }
    static void lookAlongZ()
    {
        ztMatrix ident;
        ident.makeIdent();
        _ztViewMat(&ident);
        _ztModelMat(&ident);
    }
    static float pointSize()
    {
        float s = 0;
        glGetFloatv(GL_POINT_SIZE, &s);
        return s;
    }
    static std::array<float, 4> currentColor()
    {
        std::array<float, 4> c;
        glGetFloatv(GL_CURRENT_COLOR, c.data());
        return c;
    }
    std::vector<unsigned char> drawnFresh(const std::function<void()> &draw)
    {
        resetState(false, false);
        glPointSize(1.0f);
        return drawn(draw);
    }
};

TEST_F(Detour, TakenOnlyWhenTheStateIsOnAndTakesTheSet)
{
    Four four;
    ztGeoSet *g = four.set;
    RasterCase rc;
    rc.sizes = {2, 6, 2, 6};
    rc.alphas = {1, 0.5f, -1, 0.25f};
    gRasterCase = &rc;
    // What the two ways draw: plain points, and light points of the
    // case's values (as the raster routine draws them).
    const auto plain = drawnFresh([&] { drawThroughTable(g); });
    ztLPointState *L = ztNewLPState(nullptr);
    L->setMode(ZTLPS_SIZING, 1);
    L->setMode(ZTLPS_HOOK, 1);
    L->setRasterFunc(fillFromCase, nullptr);
    L->apply();
    const auto light = drawnFresh([&] {
        g->qv_drawRaster(rc.sizes.data(), rc.alphas.data());
    });
    ASSERT_GT(litPixels(plain), 10);
    ASSERT_GT(differingPixels(plain, light), 10);

    ztGeoState *gs = ztNewGState(nullptr);
    gs->setAttr(ZTSTATE_LPOINTSTATE, L);
    gs->setMode(ZTSTATE_ENLPOINTSTATE, 1);
    struct Case {
        const char *name;
        std::function<void()> setup;
        bool lightPoints;
        bool called;
    };
    const Case cases[] = {
        {"state set, enable off", [] { ztDisable(ZTEN_LPOINTSTATE); }, false, false},
        {"enable on", [] { ztEnable(ZTEN_LPOINTSTATE); }, true, true},
        {"enable on, no state",
         [&] {
             ztEnable(ZTEN_LPOINTSTATE);
             ztCurGState->lpState = nullptr;
         },
         false, false},
        {"a spread of 0",
         [&] {
             ztEnable(ZTEN_LPOINTSTATE);
             L->setShape(90, 0, 0, 1, 0);
         },
         false, false},
        {"in a geometry state of the set", [&] {
             ztDisable(ZTEN_LPOINTSTATE);
             ztCurGState->lpState = nullptr;
             g->setGState(gs);
         },
         true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        L->apply();
        L->setShape(90, 90, 0, 1, 0);
        c.setup();
        rc.calls = 0;
        const auto got = drawnFresh([&] { g->draw(); });
        EXPECT_NO_GL_ERROR(c.name);
        EXPECT_EQ(rc.calls, c.called ? 1 : 0);
        EXPECT_EQ(differingPixels(got, c.lightPoints ? light : plain), 0);
        ztFlushState();
    }
    g->setGState(nullptr);
    ztDisable(ZTEN_LPOINTSTATE);
    qvDelete(L); // held by the geometry state
    qvDelete(gs);
}

// A state of intensity 0 draws nothing at all: no point, no overall
// colour, no point size; and leaves the texture matrix alone.
TEST_F(Detour, IntensityZeroDrawsNothing)
{
    Four four(ZTGS_OVERALL);
    ztLPointState *L = ztNewLPState(nullptr);
    L->setVal(ZTLPS_INTENSITY, 0.0f);
    L->apply();
    ztEnable(ZTEN_LPOINTSTATE);
    const float before[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(before);
    glMatrixMode(GL_MODELVIEW);
    const auto got = drawnFresh([&] {
        glColor4f(0.2f, 0.3f, 0.4f, 1.0f);
        drawThroughTable(four.set);
    });
    EXPECT_EQ(litPixels(got), 0);
    EXPECT_EQ(pointSize(), 1.0f);
    EXPECT_EQ(currentColor(), (std::array<float, 4>{0.2f, 0.3f, 0.4f, 1.0f}));
    float tex[16];
    glGetFloatv(GL_TEXTURE_MATRIX, tex);
    EXPECT_EQ(tex[0], 2.0f);
    EXPECT_NO_GL_ERROR("intensity 0");
    ztDisable(ZTEN_LPOINTSTATE);
    qvDelete(L);
}

// A light-point state that fades or fogs by texture loads a texture
// matrix of its own for the draw; afterwards OpenGL holds the matrix in
// force before (here a geometry state's, which the state still counts as
// loaded), whether the state drew light points or declined and plain
// points were drawn, with the model-view matrix current again.
TEST_F(Detour, TextureMatrixInForceIsGivenBack)
{
    Four four;
    ztFog *fog = ztNewFog(nullptr);
    fog->setFogType(ZTFOG_LINEAR);
    fog->setRange(1.0f, 100.0f);
    fog->apply();
    ztEnable(ZTEN_FOG);
    ztMatrix m;
    m.makeIdent();
    m.mat[0][0] = 3.0f;
    m.mat[3][1] = 0.5f;
    ztEnable(ZTEN_TEXMAT);
    ztApplyTMat(&m);
    ztLPointState *L = ztNewLPState(nullptr);
    L->setMode(ZTLPS_DIRECTIONALITY, 0);
    L->setMode(ZTLPS_FOGGING, 2);
    L->apply();
    ztEnable(ZTEN_LPOINTSTATE);
    for (int sizing = 0; sizing < 2; ++sizing) {
        SCOPED_TRACE(sizing ? "light points" : "declined: plain points");
        L->setMode(ZTLPS_SIZING, sizing);
        glClear(GL_COLOR_BUFFER_BIT);
        drawThroughTable(four.set);
        EXPECT_GT(litPixels(frame()), 4);
        float tex[16];
        glGetFloatv(GL_TEXTURE_MATRIX, tex);
        EXPECT_EQ(0, std::memcmp(tex, &m.mat[0][0], sizeof tex));
        GLint mode = 0, depth = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
        EXPECT_EQ(mode, GL_MODELVIEW);
        EXPECT_EQ(depth, 1);
        EXPECT_NO_GL_ERROR("the draw");
    }
    ztDisable(ZTEN_LPOINTSTATE);
    ztDisable(ZTEN_TEXMAT);
    ztDisable(ZTEN_FOG);
    ztFlushState();
    qvDelete(L);
    qvDelete(fog);
}

// Sets without points, and sizes of 0 or below: the point size is set
// only when there is one to set, and overall colours still go out.
TEST_F(Detour, EmptySetsAndSizesWithoutEffect)
{
    ztLPointState *L = ztNewLPState(nullptr);
    L->setVal(ZTLPS_INTENSITY, 0.5f); // alpha factors apply
    L->apply();
    struct Case {
        const char *name;
        int points;
        float setSize, pixScale;
        bool sizing;
        bool raster;
        float wantSize;
    };
    const Case cases[] = {
        {"points, no point", 0, 3.0f, 1.5f, false, false, 4.5f},
        {"points, size 0", 4, 0.0f, 1.0f, false, false, 1.0f},
        {"points, negative size", 4, -2.0f, 1.0f, false, false, 1.0f},
        {"points, pixel scale 0", 4, 3.0f, 0.0f, false, false, 1.0f},
        {"raster, no point, set size", 0, 3.0f, 1.0f, false, true, 3.0f},
        {"raster, no point, sizes", 0, 3.0f, 1.0f, true, true, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Four four(ZTGS_OVERALL, c.setSize);
        four.set->setNumPrims(c.points);
        L->setMode(ZTLPS_SIZING, c.sizing ? 1 : 0);
        _ztPixScale(c.pixScale);
        float factors[1] = {0.0f}, sizes[1] = {5.0f};
        drawnFresh([&] {
            glColor4f(0, 0, 0, 0);
            if (c.raster)
                four.set->qv_drawRaster(sizes, factors);
            else
                drawThroughTable(four.set);
        });
        EXPECT_NO_GL_ERROR(c.name);
        EXPECT_EQ(pointSize(), c.wantSize);
        // Without points no factor exists: the colour as stored.
        EXPECT_EQ(currentColor(), (std::array<float, 4>{1, 0, 0, 1}));
    }
    _ztPixScale(1.0f);
    qvDelete(L);
}

// The colour an alpha factor sends for a point's colour (1, 0, 0, 0.8),
// with the back colour (0, 0, 1, 1): read back as the current colour
// after a one-point set.
TEST_F(Detour, AlphaFactorsChooseTheColourSent)
{
    ztLPointState *L = ztNewLPState(nullptr);
    L->setVal(ZTLPS_INTENSITY, 0.5f); // alpha factors apply
    L->setBackColor(0, 0, 1, 1);
    L->apply();
    glDisable(GL_BLEND); // the colour sent is read back, not the pixels
    Four one;
    one.colors = {1, 0, 0, 0.8f};
    one.set->setNumPrims(1);
    const struct {
        const char *name;
        float factor;
        std::array<float, 4> sent;
    } cases[] = {
        {"factor 0.5", 0.5f, {1, 0, 0, 0.4f}},
        {"factor -0.5", -0.5f, {0, 0, 1, 0.5f}},
        {"factor 0", 0.0f, {1, 0, 0, 0}},
        {"factor 1", 1.0f, {1, 0, 0, 0.8f}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        float factors[1] = {c.factor}, sizes[1] = {2};
        drawnFresh([&] { one.set->qv_drawRaster(sizes, factors); });
        EXPECT_EQ(currentColor(), c.sent);
    }
    qvDelete(L);
}

// Raster points under a geometry state without a light-point state:
// plain points at the set's size, colours as stored.
TEST_F(Detour, RasterPointsWithoutAStateArePlainPoints)
{
    Four four;
    ASSERT_EQ(ztCurGState->lpState, nullptr);
    const auto plain = drawnFresh([&] { drawThroughTable(four.set); });
    float sizes[4] = {9, 9, 9, 9}, factors[4] = {-1, -1, -1, -1};
    const auto got = drawnFresh([&] { four.set->qv_drawRaster(sizes, factors); });
    EXPECT_GT(litPixels(plain), 10);
    EXPECT_EQ(differingPixels(got, plain), 0);
    EXPECT_NO_GL_ERROR("raster points without a state");
}

// A packed point set under forced wireframe is drawn through the point
// routine of its own slot, which takes the detour to the light-point
// routine of that slot: the pixels of the same set unpacked.
TEST_F(Detour, PackedSetUnderForcedWireframe)
{
    Four plainSet;
    Four packed;
    std::vector<unsigned char> bytes(4 * 16, 0);
    packed.set->setAttr(ZTGS_PACKED, 2, bytes.data(), nullptr);
    packed.set->setDrawMode(ZTGS_DRAW_PACKED, 1);
    ASSERT_EQ(packed.set->drawIndex, QV_DRAW_VA);
    ASSERT_EQ(packed.set->objIndex, QV_DRAW_VA);

    RasterCase rc;
    rc.sizes = {2, 6, 2, 6};
    rc.alphas = {1, 0.5f, -1, 0.25f};
    gRasterCase = &rc;
    ztLPointState *L = ztNewLPState(nullptr);
    L->setMode(ZTLPS_SIZING, 1);
    L->setMode(ZTLPS_HOOK, 1);
    L->setRasterFunc(fillFromCase, nullptr);
    for (int on = 0; on < 2; ++on) {
        SCOPED_TRACE(on ? "light points" : "plain points");
        L->apply();
        if (on)
            ztEnable(ZTEN_LPOINTSTATE);
        const auto want = drawnFresh([&] { drawThroughTable(plainSet.set); });
        ztGeoSet::qv_setWFDrawMode(1);
        const auto got = drawnFresh([&] { drawThroughTable(packed.set); });
        ztGeoSet::qv_setWFDrawMode(0);
        EXPECT_NO_GL_ERROR("packed points");
        EXPECT_GT(litPixels(want), 10);
        EXPECT_EQ(differingPixels(got, want), 0);
        ztDisable(ZTEN_LPOINTSTATE);
    }
    EXPECT_EQ(rc.calls, 2);
    qvDelete(L);
}

} // namespace
