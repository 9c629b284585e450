// A post grid of more posts than a 16-bit index reaches, loaded and drawn
// by the frame loop in a pipe window, gives the depth image that plain
// OpenGL gives drawing numpy's triangles of the same strips under the
// same matrices.
#include <ztdplugins.h>
#include <zt.h>

#include "loaders/evtpost/evtpost.h"
#include "loaders/toolkit.h"
#include "support/tempdir.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <math.h>

#include <sstream>
#include <vector>

using namespace evtposttest;

namespace {

const int kW = 160, kH = 120;

struct Drawn {
    std::vector<float> tris; // nine floats a triangle
    std::vector<float> scene, plain;
    GLenum error = GL_NO_ERROR;
} drawn;

std::vector<float> depth()
{
    std::vector<float> d((size_t)kW * kH);
    glReadPixels(0, 0, kW, kH, GL_DEPTH_COMPONENT, GL_FLOAT, d.data());
    return d;
}

void clear()
{
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void drawBoth(ztChannel *, void *)
{
    GLfloat proj[16], view[16];
    clear();
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    ztDraw();
    glFinish();
    drawn.scene = depth();

    clear();
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(proj);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glBegin(GL_TRIANGLES);
    for (size_t i = 0; i + 3 <= drawn.tris.size(); i += 3)
        glVertex3fv(&drawn.tris[i]);
    glEnd();
    glFinish();
    drawn.plain = depth();
    drawn.error = glGetError();
}

} // namespace

TEST(PostDraw, GridPastSixteenBitIndicesDrawsAsNumpyTriangles)
{
    loadertest::configure();
    zttest::TempDir dir;
    oracle("post " + dir.dir());
    std::istringstream in(oracle("tris " + dir.path("big.post")));
    for (float v; in >> v;)
        drawn.tris.push_back(v);
    ASSERT_EQ(drawn.tris.size(), (size_t)299 * 229 * 2 * 9);

    ztdConverterAttr_post(1, (void *)dir.path("tex.rgb").c_str());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ztNode *root = ztdLoadFile_post(dir.path("big.post").c_str());
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(root, nullptr);
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = ztNewPWin(pipe);
    ztPWinOriginSize(pw, 0, 0, kW, kH);
    ztOpenPWin(pw);
    ztChannel *chan = ztNewChan(pipe);
    ztScene *scene = ztNewScene();
    ztAddChild((ztGroup *)scene, root);
    ztChanScene(chan, scene);
    ztChanNearFar(chan, 1, 400);
    ztChanFOV(chan, 60, -1);
    // Above the grid's corner, looking over it at an angle: the heights
    // shape the depth image.
    const ztVec3 xyz(-20, -20, 40), hpr(-45, -25, 0);
    ztChanView(chan, &xyz, &hpr);
    ztChanTravFunc(chan, ZTTRAV_DRAW, drawBoth);
    for (int i = 0; i < 2; i++)
        ASSERT_GE(ztFrame(), 0);
    ASSERT_EQ(drawn.error, (GLenum)GL_NO_ERROR);
    ASSERT_EQ(drawn.scene.size(), drawn.plain.size());
    int covered = 0, differing = 0, first = -1;
    for (size_t i = 0; i < drawn.scene.size(); i++) {
        covered += drawn.plain[i] < 1.0f;
        if (fabsf(drawn.scene[i] - drawn.plain[i]) > 1e-6f) {
            differing++;
            if (first < 0)
                first = (int)i;
        }
    }
    EXPECT_GT(covered, kW * kH / 4);
    EXPECT_EQ(differing, 0) << "first at (" << first % kW << ", " << first / kW << ")";
}
