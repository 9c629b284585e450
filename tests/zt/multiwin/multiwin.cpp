/*
 * Builds the windows, channels and small test scenes that the multi-window tests draw, and
 * compares the pictures read back. A Setup says how many windows there are, whether they share,
 * and which one opens late or reopens; a Rig makes them on pipe 0, plays those events between
 * frames and reads each window's pixels. A test usually takes the picture of one window alone as
 * its reference and expects the same from the windows of other set-ups. The library has to be
 * started before the first Rig, and the scene has to outlive each Rig that shows it.
 */
#include <gtest/gtest.h>

#include "multiwin.h"

#include "frametest.h"
#include "support/gltest.h"
#include "support/notifycapture.h"

#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztMemory.h>
#include <ztTexEnv.h>
#include <ztTexture.h>

#include <GL/gl.h>

namespace multiwin {

// After the name come the window count, sharing, the late window's index and the reopened window's
// index; -1 stands for no such window.
const Setup kAlone = {"one window alone", 1, false, -1, -1};

// Tests pick entries by position, [0] and [2] among them, so a new set-up belongs at the end.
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

// No window stays open through these reopenings, so no context survives to share from. They are
// kept apart because expectEverySetupShows goes through kSetups alone.
const std::vector<Setup> kRemade = {
    {"one window reopened", 1, false, -1, 0},
    {"two sharing windows, both reopened", 2, true, -1, kEveryWindow},
};

std::vector<Setup> aloneAndEverySetup()
{
    // The lone window comes first because callers take the first picture as their reference.
    std::vector<Setup> all = {kAlone};
    all.insert(all.end(), kSetups.begin(), kSetups.end());
    all.insert(all.end(), kRemade.begin(), kRemade.end());
    return all;
}

namespace {

// A double-buffered RGBA frame buffer with depth and `samples` samples
// (none for 0), as a window's attribute list.
int *frameBuffer(int samples)
{
    // Static, so that the returned pointer stays valid. GLX_RGBA and GLX_DOUBLEBUFFER stand alone,
    // the other names are each followed by a value, and 0 ends the list.
    static int none[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 1, GLX_RED_SIZE, 1, 0};
    static int four[] = {GLX_RGBA,           GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 1,
                         GLX_RED_SIZE,       1,                GLX_SAMPLE_BUFFERS, 1,
                         GLX_SAMPLES,        4,                0};
    EXPECT_TRUE(samples == 0 || samples == 4) << samples << " samples: the rig asks for 0 or 4";
    return samples > 0 ? four : none;
}

} // namespace

void defaultView(ztChannel *chan)
{
    ztChanNearFar(chan, 1, 100);
    // Ten units away, the half-width of 0.5 at distance 1 covers 5 units and the half-height 3.75,
    // so a quad reaching 3 units up and down fits in the view.
    ztMakePerspChan(chan, -0.5f, 0.5f, -0.375f, 0.375f);
    ztVec3 xyz(0, -10, 0), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
}

namespace {

// One unlit quad of one colour over [x0, x1] x [-3, 3] facing -Y, drawn
// in `state`.
ztGeode *quadGeode(float x0, float x1, const float rgb[3], ztGeoState *state,
                   float *texCoords)
{
    using frametest::block;
    // Unlit, the quad's colour reaches the frame buffer unchanged, which exact colour counts rely
    // on. This writes to the caller's state.
    state->setMode(ZTSTATE_ENLIGHTING, 0);
    ztGeoSet *set = new ztGeoSet;
    set->setPrimType(ZTGS_QUADS);
    set->setNumPrims(1);
    set->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX,
                 block<float>({x0, 0, -3, x1, 0, -3, x1, 0, 3, x0, 0, 3}), NULL);
    set->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, block<float>({rgb[0], rgb[1], rgb[2], 1}), NULL);
    if (texCoords)
        set->setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, texCoords, NULL);
    set->setGState(state);
    ztGeode *geode = ztNewGeode();
    ztAddGSet(geode, set);
    return geode;
}

} // namespace

ztGeode *texturedQuad(float x0, float x1, ztTexture *tex, int envMode)
{
    ztTexEnv *env = new ztTexEnv;
    env->setMode(envMode);
    ztGeoState *state = new ztGeoState;
    state->setMode(ZTSTATE_ENTEXTURE, 1);
    state->setAttr(ZTSTATE_TEXTURE, tex);
    state->setAttr(ZTSTATE_TEXENV, env);
    // White leaves the texels as they are under GL_MODULATE too.
    const float white[3] = {1, 1, 1};
    return quadGeode(x0, x1, white, state, frametest::block<float>({0, 0, 1, 0, 1, 1, 0, 1}));
}

ztGeode *flatQuad(float x0, float x1, const float rgb[3])
{
    return quadGeode(x0, x1, rgb, new ztGeoState, NULL);
}

unsigned int *solidImage(int n, unsigned char r, unsigned char g, unsigned char b)
{
    // Three bytes a texel, rows without padding: 768 bytes for n = 16. The cast on return only
    // suits setImage's parameter type.
    auto *p = (unsigned char *)ztMemory::malloc((unsigned int)(n * n * 3), NULL);
    for (int i = 0; i < n * n; i++) {
        p[i * 3] = r;
        p[i * 3 + 1] = g;
        p[i * 3 + 2] = b;
    }
    return (unsigned int *)p;
}

ztTexture *solidTexture(int n, unsigned char r, unsigned char g, unsigned char b)
{
    ztTexture *tex = ztNewTex(NULL);
    // This reference is left to the caller, so the texture outlives the states that use it.
    tex->ref();
    tex->setImage(solidImage(n, r, g, b), 3, n, n, 1);
    // Point sampling and eight bits a component keep texel colours exact, with no blending between
    // neighbours.
    tex->setFilter(ZTTEX_MINFILTER, ZTTEX_POINT);
    tex->setFilter(ZTTEX_MAGFILTER, ZTTEX_POINT);
    tex->setRepeat(ZTTEX_WRAP, GL_CLAMP);
    tex->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
    return tex;
}

ztScene *twoChildLOD(float boundary, float beyond, ztNode *nearChild, ztNode *farChild)
{
    ztLOD *lod = ztNewLOD();
    // Three ranges bound two children: with a boundary of 10 and 1000 beyond, the near child shows
    // from 0 to 10 and the far one from 10 to 1000.
    ztLODRange(lod, 0, 0);
    ztLODRange(lod, 1, boundary);
    ztLODRange(lod, 2, beyond);
    ztAddChild((ztGroup *)lod, nearChild);
    ztAddChild((ztGroup *)lod, farChild);
    ztScene *scene = ztNewScene();
    ztAddChild((ztGroup *)scene, (ztNode *)lod);
    return scene;
}

void startLibrary()
{
    zttest::NotifyCapture quiet(ZT_NFY_FATAL);
    // A failed ASSERT returns from this function only; the calling test carries on.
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
        // The samples list may be shorter than the window count; windows past its end get no
        // explicit frame buffer request.
        if (i < (int)set.samples.size())
            ztPWinFBConfigAttrs(pw, frameBuffer(set.samples[(size_t)i]));
        for (int j = 0; j < set.channels; j++) {
            ztChannel *chan = ztNewChan(pipe);
            ztAddChan(pw, chan);
            ztChanViewport(chan, (float)j / (float)set.channels,
                           (float)(j + 1) / (float)set.channels, 0, 1);
            // The view callback runs after the viewport is set, so it may override it, and before
            // the scene is attached.
            view(chan);
            ztChanScene(chan, scene);
            // Channel j of window i lands at index i * set.channels + j.
            chans.push_back(chan);
        }
        wins.push_back(pw);
    }
    for (int i = 0; i < set.windows; i++)
        if (i != set.late)
            ztOpenPWin(wins[(size_t)i]);
}

Rig::~Rig()
{
    for (ztChannel *c : chans)
        if (c != nullptr) {
            // The scene is the caller's and often goes on to the next Rig, so it is detached
            // before the channel is deleted.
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
    if (set.reopen >= 0 || set.reopen == kEveryWindow) {
        std::vector<ztPipeWindow *> again = wins;
        if (set.reopen >= 0)
            again = {wins[(size_t)set.reopen]};
        // All close before any opens again, with a frame in between, so run(2, 2) draws five
        // frames when a window reopens.
        for (ztPipeWindow *pw : again)
            ztClosePWin(pw);
        ztFrame();
        for (ztPipeWindow *pw : again)
            ztOpenPWin(pw);
    }
}

void Rig::run(int before, int after)
{
    frames(before);
    events();
    frames(after);
}

void Rig::deleteChannel(int i)
{
    // Its scene stays: it may share it with a channel of its group.
    ztDelete(chans[(size_t)i]);
    // The null keeps the other channels' indices and tells the destructor to skip this one.
    chans[(size_t)i] = nullptr;
}

std::vector<uint32_t> Rig::pixels(int i)
{
    // Reading and the error check use the current GL context, so the window is selected first; it
    // stays selected on return.
    ztSelectPWin(wins[(size_t)i]);
    int pw = 0, ph = 0;
    ztGetPWinSize(wins[(size_t)i], &pw, &ph);
    if (pw <= 0 || ph <= 0)
        return {};
    const std::vector<zttest::Rgba> rgba = zttest::readResolved(0, 0, pw, ph);
    std::vector<uint32_t> px(rgba.size());
    // Red goes in the lowest byte: opaque blue becomes 0xffff0000.
    for (size_t k = 0; k < rgba.size(); k++)
        px[k] = (uint32_t)rgba[k].r | (uint32_t)rgba[k].g << 8 | (uint32_t)rgba[k].b << 16 |
                (uint32_t)rgba[k].a << 24;
    expectNoGLError(std::string(set.name) + ": reading window " + std::to_string(i));
    return px;
}

std::vector<uint32_t> Rig::columnPixels(int i, int j)
{
    const std::vector<uint32_t> all = pixels(i);
    int pw = 0, ph = 0;
    ztGetPWinSize(wins[(size_t)i], &pw, &ph);
    if (all.size() != (size_t)pw * (size_t)ph)
        return {};
    // The column's edges as the channel's viewport rounds them.
    const int x0 = (int)((float)j / (float)set.channels * (float)pw + 0.5f);
    // Neighbouring columns use the same formula for their common edge, so they neither overlap nor
    // leave a gap: 64 pixels in three columns split at 21 and 43.
    const int x1 = (int)((float)(j + 1) / (float)set.channels * (float)pw + 0.5f);
    std::vector<uint32_t> px;
    for (int y = 0; y < ph; y++)
        px.insert(px.end(), all.begin() + y * pw + x0, all.begin() + y * pw + x1);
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
    // Pictures of different sizes count as wholly different, so an empty one from a failed read
    // cannot match a real one.
    if (a.size() != b.size())
        return (int)std::max(a.size(), b.size());
    int n = 0;
    // Alpha is masked off, since windows may differ in it without looking different.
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

// The colour is 0xBBGGRR with a zero top byte; with other bits set there, no pixel would match.
int exactly(const std::vector<uint32_t> &picture, uint32_t rgb)
{
    int n = 0;
    for (uint32_t p : picture)
        n += (p & 0xffffffu) == rgb;
    return n;
}

void expectNoGLError(const std::string &what)
{
    // glGetError also clears the flag it returns, so an error is reported at the first check after
    // it and not again.
    const GLenum e = glGetError();
    EXPECT_EQ(e, (GLenum)GL_NO_ERROR) << what << ": GL error 0x" << std::hex << e;
}

} // namespace multiwin
