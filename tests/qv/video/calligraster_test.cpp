// The raster side of the calligraphic pre-pass, replayed from the display
// list: on a debug board each point in the colour of its own board record
// (for every channel and every chunk), under the channel's projection; on
// a board that takes a raster pass each point coded by its slot. The
// pixels are compared with plain OpenGL points drawn the same way.
#include "calligscene.h"

#include <cstring>
#include <string>

namespace {

using namespace calligtest;

class CalligRaster : public CalligTest {
protected:
    std::vector<zttest::Rgba> frame() { return readAll(); }
    static bool same(const std::vector<zttest::Rgba> &a, const std::vector<zttest::Rgba> &b)
    {
        return a.size() == b.size() &&
               std::memcmp(a.data(), b.data(), a.size() * sizeof(zttest::Rgba)) == 0;
    }
    static int lit(const std::vector<zttest::Rgba> &a)
    {
        int n = 0;
        for (const zttest::Rgba &p : a)
            n += p.r || p.g || p.b;
        return n;
    }
    void loadProjection(const ztMatrix &m)
    {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(&m.mat[0][0]);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
};

// Where a command's points are (the raster side's coordinates).
struct Chunk {
    std::vector<ztVec3> at;
};
Chunk chunkOf(const std::vector<uint64_t> &cells)
{
    Chunk k;
    const ztVec3 *clip = (const ztVec3 *)(uintptr_t)cells[2];
    const unsigned short *index = (const unsigned short *)(uintptr_t)cells[3];
    for (int j = 0; j < (int)cells[5]; j++)
        k.at.push_back(clip[index[j]]);
    return k;
}

// Two channels of a debug board, the first with two chunks in the frame
// (its second without a header) and the second under a projection of its
// own: every point in its record's colour, at the channel's footprint.
// Fog and lighting on before the replay are off after it, the shade model
// is flat and the matrices are back.
TEST_F(CalligRaster, ADebugBoardDrawsTheRecordsOfEveryChannel)
{
    debugBoard(0);
    ztCalligraphic *c1 = ztNewCallig(nullptr);
    ASSERT_EQ(c1->setChannel(0, 1), 1);
    c->setZFootPrintSize(3);
    c1->setZFootPrintSize(5);
    const ztMatrix own(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.2f, -0.1f, 0, 1);
    c1->setProjMatrix(&own);
    fromOrigin();
    lps->setMode(ZTLPS_DIRECTIONALITY, 0);
    // Points 20 ahead; colours of their own.
    auto a = makeSet({{-6, 20, 4}, {0, 20, 0}, {5, 20, -3}},
                     {}, {{1, 0, 0, 1}, {0, 1, 0, 1}, {0.2, 0.4, 1, 0.5}}, false);
    auto b = makeSet({{-4, 20, -4}, {4, 20, 4}}, {}, {{1, 1, 0, 1}, {0, 1, 1, 1}}, false);
    auto d = makeSet({{-7, 20, -6}, {7, 20, 6}}, {}, {{1, 0, 1, 1}, {1, 1, 1, 0.25}}, false);
    dl->open();
    ASSERT_EQ(lps->qv_pre(a->set, nullptr, nullptr), 1);
    _ztSelectCallig(c1);
    ASSERT_EQ(lps->qv_pre(b->set, nullptr, nullptr), 1);
    _ztSelectCallig(c);
    ASSERT_EQ(lps->qv_pre(d->set, nullptr, nullptr), 1);
    ztDispList::close();
    const auto cells = cellsOf(dl);
    ASSERT_EQ(cells.size(), 3u);
    for (const auto &t : cells)
        ASSERT_EQ(t[0], (uint64_t)DL_CALLIGRAPHIC);
    ASSERT_EQ(cells[1][1], (uint64_t)(uintptr_t)c1);
    ASSERT_EQ((int32_t)cells[2][4], 16) << "channel 0's second chunk follows channel 1's slots";

    // The plain points: each colour at full intensity times its alpha.
    const struct {
        int chunk;
        float size;
        const ztMatrix *proj;
        std::vector<std::array<float, 4>> colors;
    } plain[] = {{0, 3, &ztIdentMat, {{1, 0, 0, 1}, {0, 1, 0, 1}, {0.2f, 0.4f, 1, 0.5f}}},
                 {1, 5, &own, {{1, 1, 0, 1}, {0, 1, 1, 1}}},
                 {2, 3, &ztIdentMat, {{1, 0, 1, 1}, {1, 1, 1, 0.25f}}}};
    glClear(GL_COLOR_BUFFER_BIT);
    for (const auto &p : plain) {
        loadProjection(*p.proj);
        glPointSize(p.size);
        const Chunk k = chunkOf(cells[p.chunk]);
        glBegin(GL_POINTS);
        for (size_t j = 0; j < k.at.size(); j++) {
            const auto &col = p.colors[j];
            glColor3us((GLushort)(65535.0f * col[3] * col[0]), (GLushort)(65535.0f * col[3] * col[1]),
                       (GLushort)(65535.0f * col[3] * col[2]));
            glVertex3fv(k.at[j].vec);
        }
        glEnd();
    }
    const std::vector<zttest::Rgba> want = frame();
    ASSERT_GT(lit(want), 7 * 9);

    // Lit and fogged before the replay.
    loadProjection(ztIdentMat);
    ztFog *fog = ztNewFog(nullptr);
    fog->setFogType(ZTFOG_LINEAR);
    fog->setRange(0, 1);
    fog->apply();
    ztEnable(ZTEN_FOG);
    ztEnable(ZTEN_LIGHTING);
    ztShadeModel(ZTSM_GOURAUD);
    glClear(GL_COLOR_BUFFER_BIT);
    dl->draw();
    EXPECT_NO_GL_ERROR("the replay");
    EXPECT_TRUE(same(frame(), want)) << lit(frame()) << " pixels lit, " << lit(want) << " wanted";
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(ztGetEnable(ZTEN_FOG), 0);
    EXPECT_EQ(ztGetEnable(ZTEN_LIGHTING), 0);
    GLint shade = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(shade, GL_FLAT);
    GLfloat m[16];
    for (GLenum which : {GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX}) {
        glGetFloatv(which, m);
        EXPECT_EQ(std::memcmp(m, &ztIdentMat.mat[0][0], sizeof m), 0) << which;
    }
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);

    // Replayed after the board's next frame began: no records of the
    // frame are left to draw.
    ztCalligraphic::swapVME(0);
    glClear(GL_COLOR_BUFFER_BIT);
    dl->draw();
    EXPECT_EQ(lit(frame()), 0);
    qvDelete(fog);
    qvDelete(c1);
}

// A board that takes a raster pass: each point coded by its slot in red
// and green; with the back door set the colour buffer state is the
// application's, else colour writes are off during the pass and back
// after it.
TEST_F(CalligRaster, ARasterPassBoardCodesEachPointBySlot)
{
    LPB_info info = zttest::boardInfo(8, 0xff);
    info.nb_rms = 1;
    fakeBoard(info, 0);
    c->setZFootPrintSize(4);
    fromOrigin();
    lps->setMode(ZTLPS_DIRECTIONALITY, 0);
    auto a = makeSet({{-6, 20, 4}, {0, 20, 0}, {5, 20, -3}}, {}, {}, false);
    dl->open();
    ASSERT_EQ(lps->qv_pre(a->set, nullptr, nullptr), 1);
    ztDispList::close();
    const auto cells = cellsOf(dl);
    ASSERT_EQ(cells.size(), 1u);
    ASSERT_EQ((int32_t)cells[0][4], 4);

    glClear(GL_COLOR_BUFFER_BIT);
    loadProjection(ztIdentMat);
    glPointSize(4);
    const Chunk k = chunkOf(cells[0]);
    glBegin(GL_POINTS);
    for (size_t j = 0; j < k.at.size(); j++) {
        const unsigned int s = 4 + 2 * (unsigned int)j;
        glColor3us((GLushort)s, (GLushort)(s << 12), 0);
        glVertex3fv(k.at[j].vec);
    }
    glEnd();
    const std::vector<zttest::Rgba> want = frame();
    ASSERT_EQ(lit(want), 3 * 16);

    _backDoorCalligraphicState = 1;
    glClear(GL_COLOR_BUFFER_BIT);
    dl->draw();
    EXPECT_NO_GL_ERROR("the replay with the back door");
    EXPECT_TRUE(same(frame(), want));

    _backDoorCalligraphicState = 0;
    glClear(GL_COLOR_BUFFER_BIT);
    dl->draw();
    EXPECT_NO_GL_ERROR("the replay");
    EXPECT_EQ(lit(frame()), 0) << "colour writes are off during the pass";
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
}

} // namespace
