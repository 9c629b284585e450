// What a viewer sees: a LOD whose children are walls of three colours,
// drawn by a channel in a pipe window under stress, fields of view and
// viewports of several sizes, shows the child numpy picks from the
// scaled distance.
#include "zt/lod/lodtest.h"

#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztQuery.h>

#include "support/gltest.h"

#include <GL/gl.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int kW = 96, kH = 64;

// A wall facing the eye at y = 0, of one colour.
ztGeode *wall(const float rgba[4])
{
    float *coords = static_cast<float *>(ztMemory::malloc(12 * sizeof(float), NULL));
    const float c[12] = {-1000, 0, -1000, 1000, 0, -1000, 1000, 0, 1000, -1000, 0, 1000};
    for (int i = 0; i < 12; i++)
        coords[i] = c[i];
    float *colour = static_cast<float *>(ztMemory::malloc(4 * sizeof(float), NULL));
    for (int i = 0; i < 4; i++)
        colour[i] = rgba[i];
    ztGeoSet *gs = new ztGeoSet;
    gs->setPrimType(ZTGS_QUADS);
    gs->setNumPrims(1);
    gs->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    gs->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, colour, NULL);
    gs->setGState(new ztGeoState);
    ztGeode *g = ztNewGeode();
    ztAddGSet(g, gs);
    return g;
}

} // namespace

TEST(LODDraw, ChildFollowsStressFieldOfViewAndResolution)
{
    zttest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = ztNewPWin(pipe);
    ztPWinOriginSize(pw, 0, 0, kW, kH);
    ztOpenPWin(pw);
    pw->nb_select();
    ztChannel *chan = ztNewChan(pipe);
    ztScene *scene = ztNewScene();
    ztLOD *lod = ztNewLOD();
    const float ranges[] = {0, 50, 100, 200};
    for (int i = 0; i < 4; i++)
        ztLODRange(lod, i, ranges[i]);
    const float colours[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (const auto &c : colours)
        ztAddChild((ztGroup *)lod, (ztNode *)wall(c));
    ztAddChild((ztGroup *)scene, (ztNode *)lod);
    ztChanScene(chan, scene);

    struct Case {
        const char *name;
        float d, stress, fovH, width; // width: the viewport's fraction of the window
    } cases[] = {
        {"near", 3, 1, 45, 1},           {"middle", 6, 1, 45, 1},
        {"stressed", 6, 2, 45, 1},       {"far", 10, 1, 45, 1},
        {"beyond", 20, 1, 45, 1},        {"wide", 3, 1, 90, 1},
        {"half-width", 3, 1, 45, 0.5f},  {"stressed-narrow", 2.5f, 1.5f, 30, 0.75f},
    };
    std::ostringstream in;
    std::vector<int> shown;
    int frame = 1;
    for (const Case &c : cases) {
        ztChanViewport(chan, 0, c.width, 0, 1);
        ztChanFOV(chan, c.fovH, -1);
        zttest::eyeAt(chan, c.d);
        ztChanStress(chan, c.stress);
        chan->zt_computeLODMult(frame);

        _ztCurrentPipe = pipe;
        pipe->zt_setFrameCount(frame++);
        _ztDoCull(chan, chan);
        pw->nb_select();
        double slots[2];
        _ztDoDraw(chan, pipe, slots);
        glFinish();
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << c.name;
        unsigned char px[4];
        glReadBuffer(GL_BACK);
        glReadPixels((int)(kW * c.width / 2), kH / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        int child = -1;
        for (int k = 0; k < 3; k++)
            if (px[0] == 255 * colours[k][0] && px[1] == 255 * colours[k][1] &&
                px[2] == 255 * colours[k][2])
                child = k;
        if (child < 0) {
            EXPECT_EQ(px[0] + px[1] + px[2], 0) << c.name << ": neither a child nor the clear";
        }
        shown.push_back(child);

        float fh, fv;
        ztGetChanFOV(chan, &fh, &fv);
        in << "pick " << c.name << ' ' << (int)((float)kW * c.width) << ' ' << kH << ' ' << fh
           << ' ' << fv << " 1 1 " << c.stress << ' ' << c.d;
        for (float r : ranges)
            in << ' ' << r;
        in << '\n';
    }
    std::istringstream out(zttest::oracle(in.str()));
    std::vector<int> picked;
    std::string word, name;
    int child;
    while (out >> word >> name >> child)
        picked.push_back(child);
    EXPECT_EQ(shown, picked);
    // The table reaches every child and none.
    for (int k = -1; k < 3; k++)
        EXPECT_NE(std::find(shown.begin(), shown.end(), k), shown.end()) << k;
}

// The frame loop measures each channel's load after the swap and steps
// its stress before the next cull.
TEST(LODDraw, FrameLoopMeasuresLoadAndStepsStress)
{
    zttest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = ztNewPWin(pipe);
    ztPWinOriginSize(pw, 0, 0, kW, kH);
    ztOpenPWin(pw);
    ztChannel *chan = ztNewChan(pipe);
    ztScene *scene = ztNewScene();
    const float red[4] = {1, 0, 0, 1};
    ztAddChild((ztGroup *)scene, (ztNode *)wall(red));
    ztChanScene(chan, scene);
    zttest::eyeAt(chan, 5);
    // Any load at all is too much.
    ztChanStressFilter(chan, 1.0f, 0.0f, 0.0f, 0.5f, 10.0f);
    for (int i = 0; i < 4; i++)
        ztFrame();
    EXPECT_GT(ztGetChanLoad(chan), 0.0f);
    EXPECT_GT(ztGetChanStress(chan), 1.0f);
    EXPECT_EQ(chan->zt_getStressRecord()[1], ztGetChanStress(chan));
    EXPECT_GT(chan->zt_getLoadRecord()[1], 0.0f);
    EXPECT_EQ(chan->zt_getStressFrame(), 3);
}

// With multisampling asked for, the pipe window has samples and a LOD
// crossing its fade range draws both children under complementary shares
// of the samples: the pixel lies between the two children's and moves
// from one to the other as the eye goes through the range.
TEST(LODDraw, FadesMixTheChildrenThroughTheSamples)
{
    zttest::startLibrary();
    ztFeature(ZTFTR_MULTISAMPLE, 1);
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = ztNewPWin(pipe);
    ztPWinOriginSize(pw, 0, 0, kW, kH);
    ztOpenPWin(pw);
    pw->nb_select();
    GLint buffers = 0, samples = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &buffers);
    glGetIntegerv(GL_SAMPLES, &samples);
    ASSERT_EQ(buffers, 1);
    ASSERT_GE(samples, 4);

    ztChannel *chan = ztNewChan(pipe);
    ztScene *scene = ztNewScene();
    ztLOD *lod = ztNewLOD();
    const float ranges[] = {0, 10, 20};
    for (int i = 0; i < 3; i++)
        ztLODRange(lod, i, ranges[i]);
    const float colours[2][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
    for (const auto &c : colours)
        ztAddChild((ztGroup *)lod, (ztNode *)wall(c));
    ztAddChild((ztGroup *)scene, (ztNode *)lod);
    ztChanScene(chan, scene);
    // Distances as they are: no field-of-view correction; a fade zone of
    // 2 on each side of the boundary at 10.
    ztChanLODAttr(chan, ZTCHANLOD_FOV_WEIGHT, 0.0f);
    ztChanLODAttr(chan, ZTCHANLOD_FADE_RANGE, 4.0f);
    ASSERT_EQ(ztGetChanLODAttr(chan, ZTCHANLOD_FADE_RANGE), 4.0f);

    auto drawAt = [&](float d, int frame) {
        zttest::eyeAt(chan, d);
        chan->zt_computeLODMult(frame);
        _ztCurrentPipe = pipe;
        pipe->zt_setFrameCount(frame);
        _ztDoCull(chan, chan);
        pw->nb_select();
        double slots[2];
        _ztDoDraw(chan, pipe, slots);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "eye at " << d;
        const zttest::Rgba px = zttest::readResolved(kW / 2, kH / 2, 1, 1)[0];
        return std::vector<int>{px.r, px.g, px.b};
    };
    // Each child alone, outside the range.
    const std::vector<int> red = drawAt(6.0f, 1), green = drawAt(14.0f, 2);
    ASSERT_EQ(red, (std::vector<int>{255, 0, 0}));
    ASSERT_EQ(green, (std::vector<int>{0, 255, 0}));
    int frame = 3, lastGreen = 0, mixed = 0;
    for (float d = 7.0f; d <= 13.0f; d += 0.25f) {
        const std::vector<int> p = drawAt(d, frame++);
        EXPECT_EQ(p[2], 0) << "eye at " << d;
        EXPECT_NEAR(p[0] + p[1], 255, 2) << "eye at " << d << ": the samples add up";
        EXPECT_GE(p[1], lastGreen) << "eye at " << d << ": fading towards the far child";
        lastGreen = p[1];
        mixed += p[0] > 0 && p[1] > 0;
    }
    EXPECT_EQ(lastGreen, 255);
    EXPECT_GE(mixed, 3) << "frames inside the range show both children";
}
