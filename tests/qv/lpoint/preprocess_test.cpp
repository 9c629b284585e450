// Preprocessing a list that draws light points leaves a container in
// which the pre-pass's work is already done: RASTER commands in place of
// the sets' draws, which replay to the same pixels.
#include "lptest.h"
#include "geoset/drawtables.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

namespace {

using namespace lptest;

// The draw of a set recorded into a list, and that list preprocessed with
// `flag` into a container, with the container's RASTER commands of the
// set and its draw commands counted.
struct Preprocessed {
    ztDispList *src, *box;
    int raster = 0, draws = 0;
    Preprocessed(ztGeoSet *g, int flag)
    {
        src = ztNewDList(ZTDL_FLAT, 256, nullptr);
        src->open();
        g->draw();
        ztDispList::close();
        box = ztNewDList(ZTDL_FLAT, 1024, nullptr);
        box->open();
        EXPECT_GE(src->preprocess(flag), 0);
        ztDispList::close();
        for (const auto &t : cellsOf(box)) {
            raster += t[0] == (uint64_t)DL_RASTER && t[1] == (uint64_t)(uintptr_t)g;
            draws += t[0] == (uint64_t)DL_DRAW_GSET || t[0] == (uint64_t)DL_DRAW_GSET_GSTATE;
        }
    }
    ~Preprocessed()
    {
        qvDelete(src);
        qvDelete(box);
    }
};

// A set of `n` points at `coords`.
ztGeoSet *pointSet(float *coords, int n)
{
    ztGeoSet *g = ztNewGSet(nullptr);
    g->setPrimType(ZTGS_POINTS);
    g->setNumPrims(n);
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, nullptr);
    return g;
}

// A light-point state with sizing on; hooked, its raster callback gives
// the values of gRasterCase in place of its own.
ztLPointState *sizingState(bool hooked)
{
    ztLPointState *L = ztNewLPState(nullptr);
    L->setMode(ZTLPS_SIZING, 1);
    if (hooked) {
        L->setMode(ZTLPS_HOOK, 1);
        L->setRasterFunc(fillFromCase, nullptr);
    }
    return L;
}

class LPointPreprocess : public LPointTest {
protected:
    void SetUp() override
    {
        LPointTest::SetUp();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // The eye behind the window's plane, a little off its middle.
        ztMatrix view;
        view.makeIdent();
        view.mat[3][0] = 0.3f;
        view.mat[3][1] = -2.0f;
        view.mat[3][2] = 0.2f;
        _ztViewMat(&view);
        ztMatrix ident;
        ident.makeIdent();
        _ztModelMat(&ident);
    }
    std::vector<unsigned char> drawFresh(ztDispList *dl)
    {
        ztFlushState();
        resetState(false, false);
        glPointSize(1.0f);
        return drawn([&] { dl->draw(); });
    }
};

TEST_F(LPointPreprocess, ContainerDrawsTheSameLightPoints)
{
    // Twelve points on a row across the window (OpenGL draws them with
    // its identity matrices, the pre-pass sees them from the eye), with
    // normals that turn some away from the eye.
    std::vector<float> coords, colors, normals;
    for (int i = 0; i < 12; ++i) {
        const float x = -0.8f + 0.15f * i, y = (i % 3 - 1) * 0.5f;
        coords.insert(coords.end(), {x, 0.0f, y});
        colors.insert(colors.end(), {1.0f, 0.2f + 0.06f * i, 0.3f, 1.0f});
        const float a = 0.4f * i;
        normals.insert(normals.end(), {std::sin(a), -std::cos(a), 0.0f});
    }
    ztGeoSet *g = ztNewGSet(nullptr);
    g->setPrimType(ZTGS_POINTS);
    g->setNumPrims(12);
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords.data(), nullptr);
    g->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, colors.data(), nullptr);
    g->setAttr(ZTGS_NORMAL3, ZTGS_PER_VERTEX, normals.data(), nullptr);

    struct Case {
        const char *name;
        int sizing, backside, hook;
    };
    const Case cases[] = {
        {"sized, back colour", 1, 2, 0},
        {"one size, ambient behind", 0, 0, 0},
        {"raster callback after the work", 1, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ztLPointState *L = ztNewLPState(nullptr);
        L->setMode(ZTLPS_SIZING, c.sizing);
        L->setMode(ZTLPS_BACKSIDE, c.backside);
        L->setVal(ZTLPS_REAL_SIZE, 0.004f);
        L->setVal(ZTLPS_MIN_PIXELS, 1.0f);
        L->setVal(ZTLPS_SIZE_STEP, 0.2f);
        L->setShape(120, 120, 0, 1.5f, 0.2f);
        L->setBackColor(0.2f, 0.4f, 1.0f, 1.0f);
        RasterCase rc;
        rc.alphas.assign(12, 0.6f);
        gRasterCase = &rc;
        L->setMode(ZTLPS_HOOK, c.hook);
        L->setRasterFunc(fillFromCase, nullptr);
        ztGeoState *gs = ztNewGState(nullptr);
        gs->setAttr(ZTSTATE_LPOINTSTATE, L);
        gs->setMode(ZTSTATE_ENLPOINTSTATE, 1);
        g->setGState(gs);
        g->setPntSize(2.0f);

        const Preprocessed p(g, 1);
        EXPECT_EQ(p.raster, 1);
        EXPECT_EQ(p.draws, 0);

        rc.calls = 0;
        const auto want = drawFresh(p.src);
        EXPECT_EQ(rc.calls, c.hook ? 1 : 0) << "the direct draw runs the pre-pass";
        const auto got = drawFresh(p.box);
        EXPECT_EQ(rc.calls, c.hook ? 1 : 0) << "the container does not";
        EXPECT_NO_GL_ERROR(c.name);
        EXPECT_GT(litPixels(want), 12);
        EXPECT_EQ(differingPixels(got, want), 0);

        g->setGState(nullptr);
        ztFlushState();
        qvDelete(L); // held by the geometry state
        qvDelete(gs);
    }
    qvDelete(g);
}

// Flag 0 copies every draw; a set under a geometry state without a
// light-point state, or a set that is not drawn by a point routine, is
// copied with flag 1 too.
TEST_F(LPointPreprocess, OnlyPointSetsWithAStateAreTakenOver)
{
    std::vector<float> coords = {0, 0, 0, 0.5f, 0, 0};
    ztGeoSet *g = ztNewGSet(nullptr);
    g->setPrimType(ZTGS_POINTS);
    g->setNumPrims(2);
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords.data(), nullptr);
    ztLPointState *L = ztNewLPState(nullptr);
    ztGeoState *with = ztNewGState(nullptr), *without = ztNewGState(nullptr);
    with->setAttr(ZTSTATE_LPOINTSTATE, L);
    without->setMode(ZTSTATE_ENLIGHTING, 0);
    struct Case {
        const char *name;
        int flag;
        ztGeoState *gs;
        int type;
        bool takenOver;
    };
    const Case cases[] = {
        {"flag 0", 0, with, ZTGS_POINTS, false},
        {"flag 1", 1, with, ZTGS_POINTS, true},
        {"no light-point state", 1, without, ZTGS_POINTS, false},
        {"lines", 1, with, ZTGS_LINES, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g->setPrimType(c.type);
        g->setNumPrims(c.type == ZTGS_LINES ? 1 : 2);
        g->setGState(c.gs);
        const Preprocessed p(g, c.flag);
        EXPECT_EQ(p.raster, c.takenOver ? 1 : 0);
        EXPECT_EQ(p.draws, c.takenOver ? 0 : 1);
        g->setGState(nullptr);
        ztFlushState();
    }
    qvDelete(L);
    qvDelete(with);
    qvDelete(without);
    qvDelete(g);
}

// A RASTER command copied into another list (copy, append, or a container
// that cannot prepare it again) brings its sizes and alpha factors along
// into that list's own scratch memory: the source's goes with the source.
TEST_F(LPointPreprocess, CopiedRasterCommandsHoldTheirOwnArrays)
{
    std::vector<float> coords = {-0.5f, 0, 0, 0, 0, 0.3f, 0.5f, 0, -0.3f};
    ztGeoSet *g = pointSet(coords.data(), 3);
    ztLPointState *L = sizingState(true);
    RasterCase rc;
    rc.sizes = {2, 5, 3};
    rc.alphas = {1, -0.5f, 0.25f};
    gRasterCase = &rc;
    L->apply();
    // The one RASTER command of a list, with its two arrays.
    auto rasterOf = [](const ztDispList *dl) {
        std::vector<uint64_t> found;
        for (const auto &t : cellsOf(dl))
            if (t[0] == (uint64_t)DL_RASTER)
                found = t;
        return found;
    };
    using Into = std::function<void(ztDispList *dst, ztDispList *src)>;
    const std::pair<const char *, Into> ways[] = {
        {"copied", [](ztDispList *dst, ztDispList *src) { dst->copy(src); }},
        {"appended", [](ztDispList *dst, ztDispList *src) { dst->append(src); }},
        {"preprocessed again",
         [](ztDispList *dst, ztDispList *src) {
             zttest::NotifyCapture cap;
             dst->open();
             src->preprocess(1);
             ztDispList::close();
             EXPECT_TRUE(cap.has("Cannot preprocess a RASTER DRAW TOKEN !"));
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.first);
        ztDispList *src = ztNewDList(ZTDL_FLAT, 256, nullptr);
        src->open();
        ASSERT_EQ(L->qv_pre(g, nullptr, nullptr), 1);
        ztDispList::close();
        ztDispList *dst = ztNewDList(ZTDL_FLAT, 256, nullptr);
        way.second(dst, src);
        const auto theirs = rasterOf(src);
        ASSERT_EQ(theirs.size(), 4u);
        qvDelete(src);

        const auto mine = rasterOf(dst);
        ASSERT_EQ(mine.size(), 4u);
        EXPECT_EQ(mine[1], (uint64_t)(uintptr_t)g);
        EXPECT_NE(mine[2], theirs[2]);
        EXPECT_NE(mine[3], theirs[3]);
        const float *sizes = reinterpret_cast<const float *>(mine[2]);
        const float *alphas = reinterpret_cast<const float *>(mine[3]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(sizes[i], rc.sizes[i]);
            EXPECT_EQ(alphas[i], rc.alphas[i]);
        }
        dst->draw();
        EXPECT_EQ(_ztLPointRasterSizes, sizes);
        EXPECT_NO_GL_ERROR(way.first);
        qvDelete(dst);
    }
    ztFlushState();
    qvDelete(L);
    qvDelete(g);
}

// A set that grew after its raster command was recorded: the command
// holds values for the points of its recording, and every replay, copy,
// append or second preprocessing of it draws those points only.
TEST_F(LPointPreprocess, RasterCommandsDrawOnlyThePointsTheyRecorded)
{
    // Three points, then 5000 more at a place of their own.
    const int grown = 5003;
    std::vector<float> coords(3 * grown);
    const float first[] = {-0.5f, 0, 0, 0, 0, 0.3f, 0.5f, 0, -0.3f};
    for (int i = 0; i < 3 * grown; i += 3) {
        coords[i] = 0.6f;
        coords[i + 2] = 0.6f;
    }
    std::copy(first, first + 9, coords.begin());
    ztGeoSet *g = pointSet(coords.data(), 3);
    ztLPointState *L = sizingState(true);
    RasterCase rc;
    rc.sizes = {2, 5, 3};
    rc.alphas = {1, 0.5f, 0.25f};
    gRasterCase = &rc;
    auto replay = [&](ztDispList *dl) {
        ztFlushState();
        resetState(false, false);
        glPointSize(1.0f);
        return drawn([&] {
            L->apply();
            dl->draw();
            ztFlushState();
        });
    };
    using Into = std::function<ztDispList *(ztDispList *src)>;
    auto fresh = [] { return ztNewDList(ZTDL_FLAT, 256, nullptr); };
    const std::pair<const char *, Into> ways[] = {
        {"replayed", [](ztDispList *src) { return src; }},
        {"copied", [&](ztDispList *src) {
             ztDispList *d = fresh();
             d->copy(src);
             return d;
         }},
        {"appended", [&](ztDispList *src) {
             ztDispList *d = fresh();
             d->append(src);
             return d;
         }},
        {"preprocessed again", [&](ztDispList *src) {
             zttest::NotifyCapture cap;
             ztDispList *d = fresh();
             d->open();
             src->preprocess(1);
             ztDispList::close();
             return d;
         }},
        {"copied twice", [&](ztDispList *src) {
             ztDispList *d = fresh(), *e = fresh();
             d->copy(src);
             e->append(d);
             qvDelete(d);
             return e;
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.first);
        g->setNumPrims(3);
        ztDispList *src = fresh();
        src->open();
        L->apply();
        ASSERT_EQ(L->qv_pre(g, nullptr, nullptr), 1);
        ztFlushState();
        ztDispList::close();
        const auto want = replay(src);
        ASSERT_GT(litPixels(want), 0);

        g->setNumPrims(grown);
        ztDispList *dl = way.second(src);
        EXPECT_EQ(differingPixels(replay(dl), want), 0) << "only the recorded points";
        EXPECT_NO_GL_ERROR(way.first);
        if (dl != src)
            qvDelete(dl);
        qvDelete(src);
    }
    g->setNumPrims(3);
    qvDelete(L);
    qvDelete(g);
}

// A size that is no number keeps the size in force for its point, and the
// next point with a size is drawn at its own, also after a first point
// without one.
TEST_F(LPointPreprocess, PointsAfterASizeThatIsNoNumberTakeTheirOwnSize)
{
    std::vector<float> coords = {-0.5f, 0, 0, 0, 0, 0.3f, 0.5f, 0, -0.3f};
    ztGeoSet *g = pointSet(coords.data(), 3);
    ztLPointState *L = sizingState(false);
    const float nan = std::nanf("");
    struct Case {
        const char *name;
        float sizes[3];
        float last; // the point size in force after the draw
    } cases[] = {
        {"the first point", {nan, 5, 5}, 5},
        {"the first two points", {nan, nan, 3}, 3},
        {"a point in a run", {5, nan, 3}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        float sizes[3], alphas[3] = {1, 1, 1};
        std::copy(c.sizes, c.sizes + 3, sizes);
        glPointSize(1.0f);
        L->apply();
        g->qv_drawRaster(sizes, alphas);
        ztFlushState();
        GLfloat size = 0;
        glGetFloatv(GL_POINT_SIZE, &size);
        EXPECT_EQ(size, c.last);
        EXPECT_NO_GL_ERROR(c.name);
    }
    qvDelete(L);
    qvDelete(g);
}

} // namespace
