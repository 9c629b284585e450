/*
 * Draws one set of quads in two ways, as a scene graph for the library and in immediate-mode
 * OpenGL, so that a test can compare the pixels. litScene and drawPlain share the numbers in
 * kLighting and the order of the corners, so a change to one needs its match in the other.
 * startLibrary comes first, since the channel helpers ask for pipe 0. drawPlain and readPixels
 * need a current GL context.
 */
#include <gtest/gtest.h>

#include "frametest.h"

#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztLight.h>
#include <ztLightModel.h>
#include <ztMaterial.h>

#include "support/notifycapture.h"

#include <GL/gl.h>

namespace frametest {

// The position's fourth value is 0, so this is a direction and each quad is lit evenly. Against
// the normal (0, -1, 0) it gives 1 / sqrt(0.09 + 1 + 0.36), about 0.83 of the diffuse light.
const Lighting kLighting = {{0.3f, -1.0f, 0.6f, 0.0f}, {1.0f, 0.9f, 0.7f},
                            {0.2f, 0.2f, 0.25f},        {0.2f, 0.6f, 0.9f},
                            {0.8f, 0.8f, 0.8f},         20.0f};

// A failed ASSERT returns from this function only; the calling test goes on.
void startLibrary()
{
    zttest::NotifyCapture quiet(ZT_NFY_FATAL);
    ASSERT_EQ(ztInit(), 1);
    ASSERT_EQ(ztConfig(), 1);
}

namespace {

// One geometry state for every lit quad.
ztGeoState *litState()
{
    // Built on the first call and shared by later ones.
    static ztGeoState *gs = NULL;
    if (gs)
        return gs;
    const Lighting &l = kLighting;
    ztLight *light = ztNewLight(NULL);
    light->setColor(ZTLT_AMBIENT, 0, 0, 0);
    light->setColor(ZTLT_DIFFUSE, l.lightDiffuse[0], l.lightDiffuse[1], l.lightDiffuse[2]);
    light->setColor(ZTLT_SPECULAR, 1, 1, 1);
    light->setPos(l.lightPos[0], l.lightPos[1], l.lightPos[2], l.lightPos[3]);
    ztLightModel *model = ztNewLModel(NULL);
    model->setAmbient(l.ambient[0], l.ambient[1], l.ambient[2]);
    model->setLocal(0);
    model->setTwoSide(0);
    ztMaterial *mtl = ztNewMtl(NULL);
    mtl->setColorMode(ZTMTL_BOTH, 0);
    mtl->setColor(ZTMTL_AMBIENT, l.diffuse[0], l.diffuse[1], l.diffuse[2]);
    mtl->setColor(ZTMTL_DIFFUSE, l.diffuse[0], l.diffuse[1], l.diffuse[2]);
    mtl->setColor(ZTMTL_SPECULAR, l.specular[0], l.specular[1], l.specular[2]);
    mtl->setColor(ZTMTL_EMISSION, 0, 0, 0);
    mtl->setShininess(l.shininess);
    mtl->setSide(ZTMTL_FRONT);
    gs = new ztGeoState;
    // This reference belongs to the static pointer, so the state outlasts deleted geodes.
    gs->ref();
    gs->setMode(ZTSTATE_ENLIGHTING, 1);
    gs->setMode(ZTSTATE_SHADEMODEL, ZTSM_GOURAUD);
    gs->setAttr(ZTSTATE_FRONTMTL, mtl);
    gs->setAttr(ZTSTATE_LIGHTMODEL, model);
    // The slots after the first are NULL.
    ztLight *lights[ZT_MAX_LIGHTS] = {light};
    gs->setAttr(ZTSTATE_LIGHTS, lights);
    return gs;
}

} // namespace

ztGeode *litGeode(const Quad &q)
{
    ztGeoSet *gs = new ztGeoSet;
    gs->setPrimType(ZTGS_QUADS);
    gs->setNumPrims(1);
    // Counter-clockwise as seen from -Y, so the eye meets the front face, the side the material is
    // set for.
    gs->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX,
                block<float>({q.x0, q.y, q.z0, q.x1, q.y, q.z0, q.x1, q.y, q.z1, q.x0, q.y, q.z1}),
                NULL);
    gs->setAttr(ZTGS_NORMAL3, ZTGS_PER_PRIM, block<float>({0, -1, 0}), NULL);
    gs->setGState(litState());
    ztGeode *g = ztNewGeode();
    ztAddGSet(g, gs);
    return g;
}

ztScene *litScene(const std::vector<Quad> &quads)
{
    ztScene *scene = ztNewScene();
    ztGroup *group = ztNewGroup();
    for (const Quad &q : quads)
        ztAddChild(group, (ztNode *)litGeode(q));
    ztAddChild((ztGroup *)scene, (ztNode *)group);
    return scene;
}

ztChannel *windowChannel(int w, int h)
{
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = ztNewPWin(pipe);
    ztPWinOriginSize(pw, 0, 0, w, h);
    ztConfigPWin(pw);
    ztChannel *chan = ztNewChan(pipe);
    ztAddChan(pw, chan);
    return chan;
}

// The frustum is 1 by 0.75, the window's 4:3 shape. From 10 units away it spans 10 by 7.5 units at
// y = 0, so a quad 2 units wide covers about 13 of the 64 pixels.
ztChannel *windowedChannel(ztScene *scene, ztChanFuncType draw)
{
    ztChannel *chan = windowChannel(64, 48);
    ztChanNearFar(chan, 1, 100);
    ztMakePerspChan(chan, -0.5f, 0.5f, -0.375f, 0.375f);
    ztVec3 xyz(0, -10, 0), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
    ztChanScene(chan, scene);
    ztChanTravFunc(chan, ZTTRAV_DRAW, draw);
    return chan;
}

void drawPlain(const std::vector<Quad> &quads, const float eye[3], const float frustum[4],
               float nearDist, float farDist, int width, int height)
{
    const Lighting &l = kLighting;
    // The attribute stack doesn't hold the matrices themselves, so both matrix stacks are pushed
    // as well.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();

    // A scissor left on would also limit glClear.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(frustum[0], frustum[1], frustum[2], frustum[3], nearDist, farDist);
    glMatrixMode(GL_MODELVIEW);
    // +Y forward, +Z up onto OpenGL's eye, then the eye's inverse.
    const float view[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, -eye[0], -eye[2], eye[1], 1};
    // Column by column, this maps (x, y, z) to (x - eye x, z - eye z, eye y - y). With the eye at
    // (0.4, -10, 0.3), the point (0.4, 0, 0.3) lands on (0, 0, -10), straight ahead.
    glLoadMatrixf(view);

    glEnable(GL_LIGHTING);
    glShadeModel(GL_SMOOTH);
    for (int s = 0; s < 8; s++)
        glDisable((GLenum)(GL_LIGHT0 + s));
    const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    const float diffuse[4] = {l.lightDiffuse[0], l.lightDiffuse[1], l.lightDiffuse[2], 1};
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    // OpenGL transforms the position by the modelview matrix of this moment, so the view must be
    // loaded already; otherwise the light would turn with the eye.
    glLightfv(GL_LIGHT0, GL_POSITION, l.lightPos);
    const float ambient[4] = {l.ambient[0], l.ambient[1], l.ambient[2], 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glDisable(GL_COLOR_MATERIAL);
    const float mtl[4] = {l.diffuse[0], l.diffuse[1], l.diffuse[2], 1};
    const float specular[4] = {l.specular[0], l.specular[1], l.specular[2], 1};
    glMaterialfv(GL_FRONT, GL_AMBIENT, mtl);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, mtl);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT, GL_EMISSION, black);
    glMaterialf(GL_FRONT, GL_SHININESS, l.shininess);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glBegin(GL_QUADS);
    for (const Quad &q : quads) {
        glNormal3f(0, -1, 0);
        glVertex3f(q.x0, q.y, q.z0);
        glVertex3f(q.x1, q.y, q.z0);
        glVertex3f(q.x1, q.y, q.z1);
        glVertex3f(q.x0, q.y, q.z1);
    }
    glEnd();
    glFinish();

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

// Pixel (x, y) is at y * width + x, with y counted from the bottom. On a little-endian machine red
// is the lowest byte and alpha the highest, so masking with 0xffffff drops alpha. The read buffer
// and pack alignment stay set afterwards.
std::vector<uint32_t> readPixels(int buffer, int width, int height)
{
    std::vector<uint32_t> px((size_t)width * height);
    glReadBuffer((GLenum)buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

} // namespace frametest
