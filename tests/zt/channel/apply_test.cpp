// A channel's projection in OpenGL: after nb_apply the projection matrix
// equals the one glFrustum or glOrtho makes of the same extents, whatever
// the view, for a table of frusta (in pipe windows of other shapes too)
// swept in one window.
#include <zt.h>

#include "support/gltest.h"
#include "support/notifycapture.h"
#include "zt/runtime/updatables.h"

#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

class ChannelApply : public zttest::GLWindowTest {};

// The arguments of glFrustum or glOrtho in their own order, with ortho choosing between the two.
// For a frustum the four sides lie on the near plane, so they grow with n: at near 2 a 45 degree
// field reaches 2 * t45 to each side.
struct Extents {
    bool ortho;
    double l, r, b, t, n, f;
};

// Reads the top of the projection stack whatever the matrix mode is, so it can follow nb_apply
// without touching the mode that the test checks next.
void readProjection(float m[16])
{
    glGetFloatv(GL_PROJECTION_MATRIX, m);
}

} // namespace

TEST_F(ChannelApply, ProjectionEqualsGLFrustumOrOrtho)
{
    zttest::configure();
    // Tangents of half the field angle: 45 degrees reaches about 0.414 to each side at distance 1,
    // 30 degrees about 0.268.
    const double t45 = std::tan(22.5 * M_PI / 180), t30 = std::tan(15 * M_PI / 180);
    struct Row {
        const char *name;
        std::function<void(ztChannel *)> shape;
        Extents want;
    } rows[] = {
        {"default", [](ztChannel *) {}, {false, -t45, t45, -t45, t45, 1, 1000}},
        {"both fields of view",
         [](ztChannel *c) { c->nb_setNearFar(2, 50); c->nb_setFOV(45, 30); },
         {false, -2 * t45, 2 * t45, -2 * t30, 2 * t30, 2, 50}},
        {"simple", [](ztChannel *c) { c->nb_makeSimple(30); }, {false, -t30, t30, -t30, t30, 1, 1000}},
        {"off-centre", [](ztChannel *c) { c->nb_setNearFar(0.5, 20); c->nb_makePersp(-0.1f, 0.3f, -0.2f, 0.05f); },
         {false, -0.1f, 0.3f, -0.2f, 0.05f, 0.5, 20}},
        {"orthographic", [](ztChannel *c) { c->nb_makeOrtho(-4, 2, -1, 3); c->nb_setNearFar(-5, 5); },
         {true, -4, 2, -1, 3, -5, 5}},
        {"in a window twice as wide as high",
         [](ztChannel *c) {
             ztPipeWindow *pw = ztNewPWin(ztGetPipe(0));
             // At two to one the horizontal extent stays and the vertical one is halved, to about
             // 0.207.
             ztPWinSize(pw, 200, 100);
             ztAddChan(pw, c);
         },
         {false, -t45, t45, -t45 / 2, t45 / 2, 1, 1000}},
        {"vertical kept in that window",
         [](ztChannel *c) {
             // Window 0 has to be the 200 by 100 one from the row above, so these two rows must
             // keep their order. With -1 the horizontal field follows from the vertical: 2 *
             // 0.268, about 0.536.
             ztAddChan(ztGetPipePWin(ztGetPipe(0), 0), c);
             c->nb_setFOV(-1, 30);
         },
         {false, -2 * t30, 2 * t30, -t30, t30, 1, 1000}},
    };
    for (const Row &row : rows) {
        ztChannel *chan = ztNewChan(ztGetPipe(0));
        row.shape(chan);
        // A view away from the origin: the projection stays the eye's.
        chan->nb_setView(ztVec3(100, -50, 20), ztVec3(30, 10, -5));
        chan->nb_setViewOffsets(ztVec3(1, 0, 0), ztVec3(15, 0, 0));
        glMatrixMode(GL_PROJECTION);
        // Wipes the reference matrix of the row before, so that an nb_apply that loads nothing
        // cannot pass.
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        chan->nb_apply();
        EXPECT_NO_GL_ERROR(row.name);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW) << row.name;
        float got[16], want[16];
        readProjection(got);

        const Extents &e = row.want;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        if (e.ortho)
            glOrtho(e.l, e.r, e.b, e.t, e.n, e.f);
        else
            glFrustum(e.l, e.r, e.b, e.t, e.n, e.f);
        readProjection(want);
        glMatrixMode(GL_MODELVIEW);
        EXPECT_NO_GL_ERROR(row.name);
        // The tolerance is absolute up to 1 and relative above it: for near 2 and far 50 the
        // element -200 / 48, about -4.17, may differ by some 8.3e-6.
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(got[i], want[i], 2e-6 * std::max(1.0f, std::fabs(want[i])))
                << row.name << ": element " << i;

        // The same through the flat interface.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        ztApplyChan(chan);
        float again[16];
        readProjection(again);
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(again[i], got[i]) << row.name << ": element " << i;
        ztMemory::checkDelete(chan);
    }
}
