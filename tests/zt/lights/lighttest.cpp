/*
 * Supplies light tests with a camera, lit geometry, placed lights and a record of the OpenGL state
 * at draw time. The view made by start is repeated in plain OpenGL by plainView, so images from
 * both can be compared only while their numbers agree. Quads and lights are built so that diffuse
 * light alone gives colour. recordingDraw leaves its findings in two globals that hold the latest
 * call only, and oracle gets expected values from a Python script.
 */
#include "lighttest.h"

#include "frametest.h"
#include "xtools.h"

#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztLightModel.h>
#include <ztMaterial.h>
#include <ztTexEnv.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace lighttest {

// Holds the enabled lights in rising order, so an index here is not the OpenGL light number: with
// lights 0 and 2 on, light 2 is at index 1.
std::vector<GLLight> lightsOn;
float drawModelView[16];

ztChannel *start(int w, int h)
{
    frametest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = ztNewPWin(pipe);
    ztPWinOriginSize(pw, 0, 0, w, h);
    ztOpenPWin(pw);
    ztChannel *chan = ztNewChan(pipe);
    ztChanNearFar(chan, 1, 100);
    ztMakePerspChan(chan, -1, 1, -0.75f, 0.75f);
    // The eye stands 10 units back on the y axis and looks along +y with z up; kGLView has to
    // describe the same place.
    ztVec3 xyz(0, -10, 0), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
    return chan;
}

// Stored by columns, it takes (x, y, z) to (x, z, -y - 10): the world origin lands at (0, 0, -10)
// and the eye point (0, -10, 0) at the origin.
const float kGLView[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, -10, 1};

void plainView()
{
    // The pop is left to the caller. It brings back the attributes but not the projection and
    // modelview matrices loaded below.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // An enabled scissor test would also limit glClear and leave old pixels around the edge.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glViewport(0, 0, kW, kH);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -0.75, 0.75, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(kGLView);
}

const float kDiffuse[3] = {0.8f, 0.7f, 0.6f};

namespace {

// The values in a new memory block.
float *blockOf(const std::vector<float> &v)
{
    float *p = static_cast<float *>(ztMemory::malloc((unsigned int)(v.size() * sizeof(float)), NULL));
    std::copy(v.begin(), v.end(), p);
    return p;
}

} // namespace

// Makes a rectangle facing -y, toward the eye of start, cut into tiles by tiles quads. A NULL tex
// leaves texturing out, and an alpha below 1 turns blending on.
ztGeode *quad(float x0, float z0, float x1, float z1, float y, ztTexture *tex, float alpha,
              int tiles, bool oneNormal)
{
    ztMaterial *mtl = ztNewMtl(NULL);
    mtl->setColorMode(ZTMTL_BOTH, 0);
    mtl->setColor(ZTMTL_AMBIENT, 0, 0, 0);
    mtl->setColor(ZTMTL_DIFFUSE, kDiffuse[0], kDiffuse[1], kDiffuse[2]);
    mtl->setColor(ZTMTL_SPECULAR, 0, 0, 0);
    mtl->setColor(ZTMTL_EMISSION, 0, 0, 0);
    mtl->setAlpha(alpha);
    mtl->setSide(ZTMTL_FRONT);
    ztLightModel *model = ztNewLModel(NULL);
    model->setAmbient(0, 0, 0);
    ztGeoState *gs = new ztGeoState;
    gs->setMode(ZTSTATE_ENLIGHTING, 1);
    gs->setAttr(ZTSTATE_FRONTMTL, mtl);
    gs->setAttr(ZTSTATE_LIGHTMODEL, model);
    if (alpha < 1)
        gs->setMode(ZTSTATE_TRANSPARENCY, ZTTR_BLEND_ALPHA);
    if (tex) {
        ztTexEnv *env = new ztTexEnv;
        env->setMode(GL_MODULATE);
        gs->setMode(ZTSTATE_ENTEXTURE, 1);
        gs->setAttr(ZTSTATE_TEXTURE, tex);
        gs->setAttr(ZTSTATE_TEXENV, env);
    }
    ztGeoSet *set = new ztGeoSet;
    set->setPrimType(ZTGS_QUADS);
    std::vector<float> coords, normals, texCoords;
    for (int j = 0; j < tiles; j++)
        for (int i = 0; i < tiles; i++) {
            // With 4 tiles, i = 1 spans 0.25 to 0.5. The end of one tile and the start of the next
            // come from the same division, so shared edges meet exactly.
            const float s0 = (float)i / tiles, s1 = (float)(i + 1) / tiles;
            const float t0 = (float)j / tiles, t1 = (float)(j + 1) / tiles;
            const float corners[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
            for (const auto &st : corners) {
                coords.insert(coords.end(),
                              {x0 + (x1 - x0) * st[0], y, z0 + (z1 - z0) * st[1]});
                texCoords.insert(texCoords.end(), {st[0], st[1]});
            }
            // The number of normals must fit the binding chosen below: for 2 by 2 tiles that is
            // one overall or four, one per quad.
            if (!oneNormal || normals.empty())
                normals.insert(normals.end(), {0, -1, 0});
        }
    set->setNumPrims(tiles * tiles);
    set->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, blockOf(coords), NULL);
    set->setAttr(ZTGS_NORMAL3, oneNormal ? ZTGS_OVERALL : ZTGS_PER_PRIM, blockOf(normals), NULL);
    set->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, frametest::block<float>({0.5f, 0.5f, 0.5f, 1}), NULL);
    if (tex)
        set->setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, blockOf(texCoords), NULL);
    set->setGState(gs);
    ztGeode *g = ztNewGeode();
    ztAddGSet(g, set);
    return g;
}

ztScene *sceneOf(ztNode *node)
{
    ztScene *scene = ztNewScene();
    ztAddChild((ztGroup *)scene, node);
    return scene;
}

// The light sits at its own origin and shines along +y; xform alone places and turns it. The
// caller still has to add the returned scs to a scene.
Placed placedLight(const ztMatrix &xform, float half)
{
    Placed p;
    p.ls = ztNewLSource();
    ztLSourcePos(p.ls, 0, 0, 0, 1);
    ztSpotLSourceDir(p.ls, 0, 1, 0);
    ztLSourceColor(p.ls, ZTLT_AMBIENT, 0, 0, 0);
    ztLSourceColor(p.ls, ZTLT_SPECULAR, 0, 0, 0);
    ztFrustum *f = ztNewFrust(NULL);
    f->makePersp(-half, half, -half, half);
    f->setNearFar(1, 30);
    ztLSourceAttr(p.ls, ZTLSOURCE_PROJ_FRUSTUM, f);
    p.scs = ztNewSCS(&xform);
    ztAddChild((ztGroup *)p.scs, (ztNode *)p.ls);
    return p;
}

void recordingDraw(ztChannel *, void *)
{
    // Read before ztDraw, which may change the matrix and the lights.
    glGetFloatv(GL_MODELVIEW_MATRIX, drawModelView);
    lightsOn.clear();
    for (int i = 0; i < 8; i++) {
        const GLenum l = (GLenum)(GL_LIGHT0 + i);
        if (!glIsEnabled(l))
            continue;
        GLLight g;
        // OpenGL returns positions in eye coordinates: a light at the world origin reads (0, 0,
        // -10, 1) under kGLView.
        glGetLightfv(l, GL_POSITION, g.pos);
        glGetLightfv(l, GL_SPOT_DIRECTION, g.dir);
        lightsOn.push_back(g);
    }
    ztDraw();
}

std::vector<std::string> oracle(const std::string &mode, const std::vector<std::string> &input)
{
    char path[] = "/tmp/zt_lights_XXXXXX";
    // mkstemp replaces the X characters in place, so path must be a writable array and names the
    // real file from here on.
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    {
        // The enclosing block closes the stream, and so flushes the lines, before the script reads
        // the file.
        std::ofstream out(path);
        for (const std::string &l : input)
            out << l << '\n';
    }
    const std::string text =
        zttest::run(std::string("/usr/bin/python3 ") + ZT_LIGHTS_ORACLE + " " + mode + " < " + path);
    unlink(path);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty())
            lines.push_back(l);
    return lines;
}

} // namespace lighttest
