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

ztScene *sceneOf(ztNode *node)
{
    ztScene *scene = ztNewScene();
    ztAddChild((ztGroup *)scene, node);
    return scene;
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
