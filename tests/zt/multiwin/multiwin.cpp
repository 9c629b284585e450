#include <gtest/gtest.h>

#include "multiwin.h"

#include "frametest.h"
#include "support/notifycapture.h"

#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztTexEnv.h>

#include <GL/gl.h>

namespace multiwin {

const Setup kAlone = {"one window alone", 1, false, -1, -1};

const std::vector<Setup> kSetups = {
    {"two windows", 2, false, -1, -1},
    {"three windows", 3, false, -1, -1},
    {"two sharing windows", 2, true, -1, -1},
    {"three sharing windows", 3, true, -1, -1},
    {"a third window opened late", 3, false, 2, -1},
    {"a third sharing window opened late", 3, true, 2, -1},
    {"a second window reopened", 2, false, -1, 1},
    {"a second sharing window reopened", 2, true, -1, 1},
};

void defaultView(ztChannel *chan)
{
    ztChanNearFar(chan, 1, 100);
    ztMakePerspChan(chan, -0.5f, 0.5f, -0.375f, 0.375f);
    ztVec3 xyz(0, -10, 0), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
}

ztGeode *texturedQuad(float x0, float x1, ztTexture *tex, int envMode)
{
    using frametest::block;
    ztTexEnv *env = new ztTexEnv;
    env->setMode(envMode);
    ztGeoState *state = new ztGeoState;
    state->setMode(ZTSTATE_ENLIGHTING, 0);
    state->setMode(ZTSTATE_ENTEXTURE, 1);
    state->setAttr(ZTSTATE_TEXTURE, tex);
    state->setAttr(ZTSTATE_TEXENV, env);
    ztGeoSet *set = new ztGeoSet;
    set->setPrimType(ZTGS_QUADS);
    set->setNumPrims(1);
    set->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX,
                 block<float>({x0, 0, -3, x1, 0, -3, x1, 0, 3, x0, 0, 3}), NULL);
    set->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, block<float>({1, 1, 1, 1}), NULL);
    set->setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, block<float>({0, 0, 1, 0, 1, 1, 0, 1}), NULL);
    set->setGState(state);
    ztGeode *geode = ztNewGeode();
    ztAddGSet(geode, set);
    return geode;
}

void startLibrary()
{
    zttest::NotifyCapture quiet(ZT_NFY_FATAL);
    ASSERT_EQ(ztInit(), 1);
    ASSERT_EQ(ztConfig(), 1);
}

Rig::Rig(const Setup &setup, ztScene *scene, int width, int height,
         const std::function<void(ztChannel *)> &view)
    : set(setup), w(width), h(height)
{
    ztPipe *pipe = ztGetPipe(0);
    for (int i = 0; i < set.windows; i++) {
        ztPipeWindow *pw = ztNewPWin(pipe);
        ztPWinName(pw, ("zt-multiwin-" + std::to_string(i)).c_str());
        // Side by side with a gap, so that no window hides another.
        ztPWinOriginSize(pw, i * (w + 16), 0, w, h);
        if (set.share && i > 0)
            ztPWinType(pw, ZTPWIN_TYPE_SHARE);
        ztChannel *chan = ztNewChan(pipe);
        ztAddChan(pw, chan);
        view(chan);
        ztChanScene(chan, scene);
        wins.push_back(pw);
        chans.push_back(chan);
    }
    for (int i = 0; i < set.windows; i++)
        if (i != set.late)
            ztOpenPWin(wins[(size_t)i]);
}

Rig::~Rig()
{
    for (ztChannel *c : chans) {
        ztChanScene(c, NULL);
        ztDelete(c);
    }
    for (ztPipeWindow *pw : wins) {
        ztClosePWin(pw);
        ztDelete(pw);
    }
}

void Rig::frames(int n)
{
    for (int i = 0; i < n; i++)
        ztFrame();
}

void Rig::events()
{
    if (set.late >= 0)
        ztOpenPWin(wins[(size_t)set.late]);
    if (set.reopen >= 0) {
        ztClosePWin(wins[(size_t)set.reopen]);
        ztFrame();
        ztOpenPWin(wins[(size_t)set.reopen]);
    }
}

void Rig::run(int before, int after)
{
    frames(before);
    events();
    frames(after);
}

std::vector<uint32_t> Rig::pixels(int i)
{
    ztSelectPWin(wins[(size_t)i]);
    int pw = 0, ph = 0;
    ztGetPWinSize(wins[(size_t)i], &pw, &ph);
    if (pw <= 0 || ph <= 0)
        return {};
    std::vector<uint32_t> px((size_t)pw * ph);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, pw, ph, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    expectNoGLError(std::string(set.name) + ": reading window " + std::to_string(i));
    return px;
}

std::vector<uint32_t> alonePicture(ztScene *scene)
{
    Rig rig(kAlone, scene);
    rig.run(2, 2);
    return rig.pixels(0);
}

void expectEveryWindowShows(Rig &rig, const std::vector<uint32_t> &picture)
{
    for (int i = 0; i < rig.count(); i++)
        EXPECT_EQ(differing(rig.pixels(i), picture), 0)
            << rig.setup().name << ": window " << i;
    expectNoGLError(rig.setup().name);
}

void expectEverySetupShows(ztScene *scene, const std::vector<uint32_t> &picture)
{
    for (const Setup &s : kSetups) {
        Rig rig(s, scene);
        rig.run(2, 2);
        expectEveryWindowShows(rig, picture);
    }
}

int differing(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
{
    if (a.size() != b.size())
        return (int)std::max(a.size(), b.size());
    int n = 0;
    for (size_t i = 0; i < a.size(); i++)
        n += (a[i] & 0xffffffu) != (b[i] & 0xffffffu);
    return n;
}

int lit(const std::vector<uint32_t> &picture)
{
    int n = 0;
    for (uint32_t p : picture)
        n += (p & 0xffffffu) != 0;
    return n;
}

void expectNoGLError(const std::string &what)
{
    const GLenum e = glGetError();
    EXPECT_EQ(e, (GLenum)GL_NO_ERROR) << what << ": GL error 0x" << std::hex << e;
}

} // namespace multiwin
