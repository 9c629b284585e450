#include "lighttest.h"

#include "frametest.h"
#include "xtools.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace lighttest {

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
    ztVec3 xyz(0, -10, 0), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
    return chan;
}

const float kGLView[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, -10, 1};

void plainView()
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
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

ztScene *sceneOf(ztNode *node)
{
    ztScene *scene = ztNewScene();
    ztAddChild((ztGroup *)scene, node);
    return scene;
}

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
    glGetFloatv(GL_MODELVIEW_MATRIX, drawModelView);
    lightsOn.clear();
    for (int i = 0; i < 8; i++) {
        const GLenum l = (GLenum)(GL_LIGHT0 + i);
        if (!glIsEnabled(l))
            continue;
        GLLight g;
        glGetLightfv(l, GL_POSITION, g.pos);
        glGetLightfv(l, GL_SPOT_DIRECTION, g.dir);
        lightsOn.push_back(g);
    }
    ztDraw();
}

std::vector<std::string> oracle(const std::string &mode, const std::vector<std::string> &input)
{
    char path[] = "/tmp/zt_lights_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    {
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
