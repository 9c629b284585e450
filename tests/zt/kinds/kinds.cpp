/*
 * Makes the two images that the pixel tests compare, one drawn by the library and one by plain
 * OpenGL, and counts where they differ. Both sides share the frustum, the clip distances 1 and 100
 * and the window size, so a change to one side must be made to the other. Both also draw into the
 * same back buffer, so each image is copied out before the next is drawn. The remaining helpers
 * build small scene objects and pass input lines to a Python script for its answers.
 */
#include "kinds.h"

#include "frametest.h"

#include <ztGeoSet.h>
#include <ztGeoState.h>

#include "support/gltest.h"
#include "support/tempdir.h"
#include "xtools.h"

#include <GL/gl.h>

#include <fstream>
#include <sstream>

namespace kinds {

const float kEye[3] = {0, -10, 0};
// Left, right, bottom and top at distance 1. The 1.6 by 1.28 opening has the shape of the 1280 by
// 1024 window, so pixels are square: 80 to a unit at distance 10.
const float kFrustum[4] = {-0.8f, 0.8f, -0.64f, 0.64f};

ztChannel *viewChannel()
{
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ztChanNearFar(chan, 1, 100);
    ztMakePerspChan(chan, kFrustum[0], kFrustum[1], kFrustum[2], kFrustum[3]);
    ztVec3 xyz(kEye[0], kEye[1], kEye[2]), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
    return chan;
}

std::vector<uint32_t> frame()
{
    ztFrame();
    return frametest::readPixels(GL_BACK, kW, kH);
}

std::vector<uint32_t> plain(const std::vector<frametest::Quad> &quads)
{
    frametest::drawPlain(quads, kEye, kFrustum, 1, 100, kW, kH);
    return frametest::readPixels(GL_BACK, kW, kH);
}

size_t differ(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, std::string *first)
{
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) {
        // n++ comes before the test of first, so counting goes on when first is NULL. With no
        // difference *first is left as it was.
        if (a[i] != b[i] && n++ == 0 && first) {
            std::ostringstream s;
            s << "first at (" << i % kW << ", " << i / kW << "): " << std::hex << a[i]
              << " against " << b[i];
            *first = s.str();
        }
    }
    // Pixels that only the longer image has count as different; the larger size comes first
    // because size_t can't go below zero.
    return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

std::vector<uint32_t> plainCorners(const std::vector<Corners> &quads, const float eye[3])
{
    // This saves the modes but not the matrices, which are pushed separately.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glFrustum(kFrustum[0], kFrustum[1], kFrustum[2], kFrustum[3], 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Stored by columns: world Z becomes up and +Y becomes forward (-Z). From an eye at (0, -10,
    // 0) the origin lands at (0, 0, -10).
    const float view[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, -eye[0], -eye[2], eye[1], 1};
    glLoadMatrixf(view);
    // The scissor would also limit glClear, so it goes off first.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, kW, kH);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glBegin(GL_QUADS);
    for (const Corners &q : quads) {
        glColor4f(((q.rgb >> 16) & 0xff) / 255.0f, ((q.rgb >> 8) & 0xff) / 255.0f,
                  (q.rgb & 0xff) / 255.0f, 1.0f);
        for (int k = 0; k < 4; k++)
            glVertex3fv(q.v[k]);
    }
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    return frametest::readPixels(GL_BACK, kW, kH);
}

ztString *unlitString(ztFont *font, const char *text, const ztMatrix &m)
{
    ztString *s = walktest::kept(ztNewString(NULL));
    s->setFont(font);
    s->setString(text);
    s->setMat(m);
    ztGeoState *unlit = new ztGeoState();
    unlit->setMode(ZTSTATE_ENLIGHTING, 0);
    s->setGState(unlit);
    s->setColor(1, 1, 1, 1);
    return s;
}

namespace {

using frametest::block;

} // namespace

ztGeode *flatGeode(const frametest::Quad &q, uint32_t rgb, float tilt)
{
    ztGeoSet *gs = new ztGeoSet;
    // Corners run counter-clockwise as seen from -Y.
    gs->setPrimType(ZTGS_QUADS);
    gs->setNumPrims(1);
    gs->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX,
                block<float>({q.x0, q.y + tilt * q.z0, q.z0, q.x1, q.y + tilt * q.z0, q.z0, q.x1,
                        q.y + tilt * q.z1, q.z1, q.x0, q.y + tilt * q.z1, q.z1}),
                NULL);
    gs->setAttr(ZTGS_COLOR4, ZTGS_OVERALL,
                block<float>({((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f,
                        (rgb & 0xff) / 255.0f, 1.0f}),
                NULL);
    ztGeode *g = ztNewGeode();
    ztAddGSet(g, gs);
    return g;
}

walktest::Lines oracle(const std::string &mode, const walktest::Lines &input)
{
    zttest::TempDir dir;
    {
        // The inner block closes the file, which flushes it before the script reads it.
        std::ofstream out(dir.path("in.txt"));
        out.precision(9);
        for (const std::string &line : input)
            out << line << '\n';
    }
    std::istringstream in(zttest::run("/usr/bin/python3 " ZT_KINDS_ORACLE " " + mode + " " +
                                      dir.path("in.txt")));
    walktest::Lines out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace kinds
