// A drawing written by ezdxf, loaded through ztdLoadFile and drawn by the
// frame loop in a pipe window, covers the pixels that plain OpenGL
// covers drawing ezdxf's own triangles of it under the same matrices,
// back faces culled.
#include <ztdu.h>
#include <zt.h>

#include "loaders/plugins/plugins.h"
#include "loaders/toolkit.h"
#include "support/gltest.h"
#include "support/tempdir.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

using namespace plugintest;

namespace {

const int kW = 160, kH = 120;

struct Drawn {
    GLfloat proj[16], view[16];
    std::vector<float> scene, plain;
    std::vector<Tri> tris;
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
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void drawBoth(ztChannel *, void *)
{
    clear();
    glGetFloatv(GL_PROJECTION_MATRIX, drawn.proj);
    glGetFloatv(GL_MODELVIEW_MATRIX, drawn.view);
    ztDraw();
    glFinish();
    drawn.scene = depth();

    clear();
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(drawn.proj);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(drawn.view);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glBegin(GL_TRIANGLES);
    for (const Tri &t : drawn.tris)
        for (const Corner &c : t)
            glVertex3fv(c.v);
    glEnd();
    glFinish();
    drawn.plain = depth();
    drawn.error = glGetError();
}

} // namespace

TEST(DxfDraw, FrameLoopCoversThePixelsOfEzdxfTriangles)
{
    loadertest::configure();
    zttest::TempDir dir;
    run("/usr/bin/python3 " ZT_DXF_ORACLE " write " + dir.dir());
    drawn.tris = parseTriangles(run("/usr/bin/python3 " ZT_DXF_ORACLE " faces " + dir.path("draw.dxf")));
    ASSERT_GT(drawn.tris.size(), 10u);

    ztNode *root = ztdLoadFile(dir.path("draw.dxf").c_str());
    ASSERT_NE(root, nullptr);
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = ztNewPWin(pipe);
    ztPWinOriginSize(pw, 0, 0, kW, kH);
    ztOpenPWin(pw);
    ztChannel *chan = ztNewChan(pipe);
    ztScene *scene = ztNewScene();
    ztAddChild((ztGroup *)scene, root);
    ztChanScene(chan, scene);
    ztChanNearFar(chan, 1, 100);
    ztChanFOV(chan, 50, -1);
    const ztVec3 xyz(0, -10, 0), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
    ztChanTravFunc(chan, ZTTRAV_DRAW, drawBoth);
    for (int i = 0; i < 2; i++)
        ASSERT_GE(ztFrame(), 0);
    ASSERT_EQ(drawn.error, (GLenum)GL_NO_ERROR);
    ASSERT_EQ(drawn.scene.size(), drawn.plain.size());
    int covered = 0, differing = 0, first = -1;
    for (size_t i = 0; i < drawn.scene.size(); i++) {
        const bool a = drawn.scene[i] < 1.0f, b = drawn.plain[i] < 1.0f;
        covered += b;
        if (a != b) {
            differing++;
            if (first < 0)
                first = (int)i;
        }
    }
    EXPECT_GT(covered, kW * kH / 20);
    EXPECT_EQ(differing, 0) << "first at (" << first % kW << ", " << first / kW << ")";
}
