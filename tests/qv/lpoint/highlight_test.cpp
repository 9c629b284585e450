// A highlighted point set: its highlight is drawn the way highlights draw
// any set, and its fill and outlines go through the point routines. Each
// style against plain OpenGL points and lines: fills and outlines are the
// set's points at its own size in the highlight's colour, vertices are
// points at the highlight's point size, normals one line per point, and a
// fill under a light-point state that sizes points takes those sizes.
#include "lptest.h"

#include <ztHighlight.h>

#include <functional>
#include <string>

namespace {

using namespace lptest;

const float kFg[4] = {1.0f, 0.5f, 0.0f, 1.0f};
const float kBg[4] = {0.0f, 0.25f, 1.0f, 1.0f};
const float kBase[4] = {0.2f, 0.4f, 0.6f, 1.0f};
const float kSetSize = 3.0f;
const float kPixScale = 2.0f;
const float kNormalLength = 0.2f;

// Six points, each well apart from the others, with a normal per point.
struct Six {
    std::vector<float> coords = {-0.6f, -0.6f, 0, 0.1f, -0.5f, 0, 0.6f, -0.6f, 0,
                                 -0.5f, 0.5f,  0, 0.0f, 0.2f,  0, 0.6f, 0.55f, 0};
    std::vector<float> normals = {1, 0, 0, 0, 1, 0, -1, 0, 0, 0.6f, -0.8f, 0, 0, -1, 0, -0.8f, -0.6f, 0};
    std::vector<float> color = {kBase[0], kBase[1], kBase[2], kBase[3]};
    ztGeoSet *set = nullptr;
    Six()
    {
        set = ztNewGSet(nullptr);
        set->setPrimType(ZTGS_POINTS);
        set->setNumPrims(6);
        set->setPntSize(kSetSize);
        set->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords.data(), nullptr);
        set->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, color.data(), nullptr);
        set->setAttr(ZTGS_NORMAL3, ZTGS_PER_PRIM, normals.data(), nullptr);
    }
    ~Six() { qvDelete(set); }
};

class HighlightedPoints : public LPointTest {
protected:
    // Plain OpenGL: point i at sizes(i) in colour c.
    void points(const Six &s, const std::function<float(int)> &size, const float *c)
    {
        glColor4fv(c);
        for (int i = 0; i < 6; ++i) {
            glPointSize(size(i));
            glBegin(GL_POINTS);
            glVertex3fv(&s.coords[3 * i]);
            glEnd();
        }
    }
    void normals(const Six &s, const float *c)
    {
        glColor4fv(c);
        glLineWidth(1.0f);
        glBegin(GL_LINES);
        for (int i = 0; i < 6; ++i) {
            const float *p = &s.coords[3 * i], *n = &s.normals[3 * i];
            glVertex3fv(p);
            glVertex3f(p[0] + kNormalLength * n[0], p[1] + kNormalLength * n[1],
                       p[2] + kNormalLength * n[2]);
        }
        glEnd();
    }
};

TEST_F(HighlightedPoints, EachStyleMatchesPlainPoints)
{
    Six six;
    ztHighlight *hl = ztNewHlight(nullptr);
    ztMemory::ref(hl);
    hl->setColor(ZTHL_FG, kFg[0], kFg[1], kFg[2]);
    hl->setColor(ZTHL_BG, kBg[0], kBg[1], kBg[2]);
    hl->setNormalLength(kNormalLength, 0.0f);
    _ztPixScale(kPixScale);
    // The sizes a light-point state gives the fill's points.
    RasterCase rc;
    rc.sizes = {2, 4, 1, 3, 2, 5};
    gRasterCase = &rc;
    ztLPointState *L = ztNewLPState(nullptr);
    L->setMode(ZTLPS_SIZING, 1);
    L->setMode(ZTLPS_HOOK, 1);
    L->setRasterFunc(fillFromCase, nullptr);

    const auto setSize = [](int) { return kSetSize * kPixScale; };
    struct Case {
        const char *name;
        unsigned int mode;
        float hlPointSize;
        bool lightPoints;
        std::function<void()> want;
        float sizeAfter; // GL's point size after the draw
    };
    const Case cases[] = {
        {"fill alone", ZTHL_FILL | ZTHL_ONLY, 0, false, [&] { points(six, setSize, kFg); },
         kSetSize * kPixScale},
        {"fill in the background colour", ZTHL_FILL | ZTHL_FILL_SWAPCOLORS | ZTHL_ONLY, 0, false,
         [&] { points(six, setSize, kBg); }, kSetSize * kPixScale},
        {"outlines alone", ZTHL_OUTLINE | ZTHL_ONLY, 0, false, [&] { points(six, setSize, kFg); },
         kSetSize},
        {"vertices over the set", ZTHL_VERTICES, 2, false,
         [&] {
             points(six, setSize, kBase);
             points(six, [](int) { return 2.0f; }, kFg);
         },
         kSetSize},
        {"vertices at the set's own size", ZTHL_VERTICES | ZTHL_ONLY, 0, false,
         [&] { points(six, [](int) { return kSetSize; }, kFg); }, kSetSize},
        {"normals, one per point", ZTHL_NORMALS | ZTHL_ONLY, 0, false, [&] { normals(six, kFg); },
         kSetSize},
        {"fill as sized light points", ZTHL_FILL | ZTHL_ONLY, 0, true,
         [&] { points(six, [&](int i) { return rc.sizes[i] * kPixScale; }, kFg); },
         rc.sizes[5] * kPixScale},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hl->setMode(c.mode);
        hl->setPntSize(c.hlPointSize);
        six.set->setHlight(hl);
        if (c.lightPoints) {
            L->apply();
            ztEnable(ZTEN_LPOINTSTATE);
        }
        resetState(false, false);
        glPointSize(1.0f);
        rc.calls = 0;
        const auto got = drawn([&] { six.set->draw(); });
        EXPECT_NO_GL_ERROR(c.name);
        float size = 0;
        glGetFloatv(GL_POINT_SIZE, &size);
        EXPECT_EQ(size, c.sizeAfter);
        EXPECT_EQ(rc.calls, c.lightPoints ? 1 : 0);
        ztDisable(ZTEN_LPOINTSTATE);
        ztFlushState();
        six.set->setHlight(nullptr);

        resetState(false, false);
        const auto want = drawn(c.want);
        EXPECT_GT(litPixels(want), 6);
        EXPECT_EQ(differingPixels(got, want), 0);
    }
    _ztPixScale(1.0f);
    qvDelete(L);
    ztMemory::unrefDelete(hl);
}

} // namespace
