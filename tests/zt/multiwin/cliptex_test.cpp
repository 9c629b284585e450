// The pipe's multiprocess clip textures reach every window: what the
// pipe's incremental state loads each frame is replayed once in every GL
// name space that draws the pipe's channels (each unshared context, each
// share group), before its own incremental-state channel, and a context
// that missed earlier frames' loads (opened late, or opened again) gets
// the texture whole; so does every context of a clip texture the
// application applies itself in each window's draw. In a share group a
// window drawn before the group's incremental-state channel shows the
// previous frame's texture, unless that channel number is 0. A quad
// showing a slave clip texture shows its master's imagery, with the
// slave's own LOD range, which never reaches the master's quads.
#include <gtest/gtest.h>

#include "multiwin.h"
#include "pyramid.h"

#include <ztImageTile.h>
#include <ztMPClipTexture.h>
#include <ztQueue.h>

#include "support/notifycapture.h"

#include <GL/gl.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// The tile files of a 64 x 64 virtual image of 7 levels: the two clipped
// levels and the first pyramid level in image caches of 8 x 8 tiles, the
// coarser levels whole tiles. Without clip mapping the pyramid level of
// 16 x 16 texels becomes the texture's level 0, which a quad filling the
// window magnifies.
const cliptest::Pyramid &pyramid()
{
    static const cliptest::Pyramid p = cliptest::writePyramid(64, 7, 3, 8, 57);
    return p;
}

struct Quad {
    float x0, x1;
    ztTexture *tex;
};

// A scene of quads side by side, each over [x0, x1].
ztScene *quadsScene(std::initializer_list<Quad> quads)
{
    ztScene *scene = ztNewScene();
    for (const Quad &q : quads)
        ztAddChild((ztGroup *)scene, (ztNode *)multiwin::texturedQuad(q.x0, q.x1, q.tex, GL_MODULATE));
    ztRef(scene);
    return scene;
}

// A scene of one quad, nearly as large as the view, textured with `tex`.
ztScene *texturedScene(ztTexture *tex) { return quadsScene({{-4, 4, tex}}); }

// The distinct colours of a picture.
int colours(const std::vector<uint32_t> &picture)
{
    std::set<uint32_t> seen;
    for (uint32_t p : picture)
        seen.insert(p & 0xffffffu);
    return (int)seen.size();
}

// The multiprocess clip texture the channels' APP callbacks move: its
// centre steps with the frame count.
ztMPClipTexture *moving = NULL;

void moveCentre(ztChannel *, void *)
{
    const int f = (int)ztGetFrameCount();
    if (moving)
        ztMPClipTextureCenter(moving, 8 + 8 * (f % 5), 40 - 8 * (f % 3), 0);
    ztApp();
}

void viewAndMove(ztChannel *chan)
{
    multiwin::defaultView(chan);
    ztChanTravFunc(chan, ZTTRAV_APP, moveCentre);
}

// A new clip texture over the pyramid, driven by a new multiprocess clip
// texture attached to the pipe, and a scene showing it. A clip texture is
// never deleted: each case's stays, detached, until the process ends.
struct Clip {
    ztClipTexture *ct;
    ztMPClipTexture *mp;
    ztScene *scene;

    explicit Clip(ztImageCacheReadQueueFuncType readQueue = NULL)
    {
        ct = cliptest::clipOver(pyramid(), 16, 3, 4);
        if (readQueue)
            static_cast<ztImageCache *>(ct->getLevel(2))->setReadQueueFunc(readQueue);
        mp = ztNewMPClipTexture();
        ztMPClipTextureClipTexture(mp, ct);
        // No fading: the minimum LOD follows the levels loaded at once,
        // so that a picture depends on what is loaded, not on how many
        // frames ago (the first clip texture of the process fixes that).
        ztMPClipTextureDTRFadeCount(mp, 0);
        ztAddMPClipTexture(ztGetPipe(0), mp);
        scene = texturedScene(ct);
        moving = mp;
    }
    ~Clip()
    {
        moving = NULL;
        ztRemoveMPClipTexturePipe(ztGetPipe(0), mp);
    }
};

TEST(MultiWindowClipTexture, EveryWindowShowsWhatOneWindowAloneShows)
{
    multiwin::startLibrary();
    zttest::NotifyCapture quiet(ZT_NFY_FATAL);
    std::vector<uint32_t> alone;
    {
        Clip clip;
        multiwin::Rig rig(multiwin::kAlone, clip.scene, 64, 48, viewAndMove);
        rig.run(3, 3);
        alone = rig.pixels(0);
    }
    ASSERT_GT(multiwin::lit(alone), 1500) << "the quad is in view";
    ASSERT_GT(colours(alone), 100) << "the clip texture's random texels are drawn";
    for (const multiwin::Setup &s : multiwin::kSetups) {
        SCOPED_TRACE(s.name);
        Clip clip;
        multiwin::Rig rig(s, clip.scene, 64, 48, viewAndMove);
        rig.run(3, 3);
        multiwin::expectEveryWindowShows(rig, alone);
    }
}

// A clip texture the application drives itself: each window's DRAW
// callback moves its centre and applies it, then draws.
ztClipTexture *appliedByHand = NULL;

void applyAndDraw(ztChannel *chan, void *)
{
    const int f = (int)ztGetFrameCount();
    appliedByHand->setCenter(8 + 8 * (f % 5), 40 - 8 * (f % 3), 0);
    appliedByHand->apply();
    ztClearChan(chan);
    ztDraw();
}

void viewAndApply(ztChannel *chan)
{
    multiwin::defaultView(chan);
    ztChanTravFunc(chan, ZTTRAV_DRAW, applyAndDraw);
}

// Applied by the application in every window, a clip texture gives each
// GL context (each share group) every level it holds, the level kept in
// an image cache too: a window opened late or opened again, a share
// group begun afresh, and the first of two unshared windows show what
// one window alone shows.
TEST(MultiWindowClipTexture, AppliedByTheApplicationEveryWindowShowsEveryLevel)
{
    multiwin::startLibrary();
    zttest::NotifyCapture quiet(ZT_NFY_FATAL);
    std::vector<uint32_t> alone;
    for (const multiwin::Setup &s : multiwin::aloneAndEverySetup()) {
        SCOPED_TRACE(s.name);
        ztClipTexture *ct = cliptest::clipOver(pyramid(), 16, 3, 4);
        ct->ref();
        ct->setDTRFadeCount(0);
        appliedByHand = ct;
        multiwin::Rig rig(s, texturedScene(ct), 64, 48, viewAndApply);
        rig.run(3, 3);
        if (alone.empty()) {
            alone = rig.pixels(0);
            ASSERT_GT(multiwin::lit(alone), 1500) << "the quad is in view";
            ASSERT_GT(colours(alone), 100) << "the level cache's random texels are drawn";
            continue;
        }
        multiwin::expectEveryWindowShows(rig, alone);
    }
    appliedByHand = NULL;
}

// Tiles read only when the test serves their queue, so that the pyramid
// level's texels are loaded in a frame of the test's choosing.
ztQueue *reads = NULL;

void queueReads(ztImageTile *tile) { tile->setReadQueue(reads); }

// Every read queued, as the application serves a queue: one in sort mode
// (the clip texture's DTR mode asks for sorted reads) gets a sort pass
// whenever its output runs dry.
int serveReads()
{
    int n = 0;
    for (;;) {
        void *e = reads->remove();
        if (e == NULL && reads->getSortMode()) {
            reads->notifySortProc();
            e = reads->remove();
        }
        if (e == NULL)
            return n;
        ztImageTile::ProcessOneRead(e);
        n++;
    }
}

// In the frame that loads new texels every window shows them, except, in
// a share group, the windows drawn before the group's incremental-state
// channel (the last of the pipe's channels unless the number says
// otherwise), which show them from the next frame on.
TEST(MultiWindowClipTexture, ANewLoadReachesEveryWindowInItsFrame)
{
    multiwin::startLibrary();
    zttest::NotifyCapture quiet(ZT_NFY_FATAL);
    reads = new ztQueue;
    reads->ref();
    struct Case {
        multiwin::Setup setup;
        int chanNum;
        std::vector<int> lagging;
    };
    const Case cases[] = {
        {{"one window alone", 1, false, -1, -1}, -1, {}},
        {{"two windows", 2, false, -1, -1}, -1, {}},
        {{"three windows", 3, false, -1, -1}, -1, {}},
        {{"three windows, channel number 0", 3, false, -1, -1}, 0, {}},
        {{"three windows, channel number 1", 3, false, -1, -1}, 1, {}},
        {{"two sharing windows", 2, true, -1, -1}, -1, {0}},
        {{"three sharing windows", 3, true, -1, -1}, -1, {0, 1}},
        {{"three sharing windows, channel number 1", 3, true, -1, -1}, 1, {0}},
        {{"three sharing windows, channel number 0", 3, true, -1, -1}, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setup.name);
        Clip clip(queueReads);
        multiwin::Rig rig(c.setup, clip.scene, 64, 48, viewAndMove);
        ztPipeIncrementalStateChanNum(ztGetPipe(0), c.chanNum);
        rig.frames(3);
        const int last = rig.count() - 1;
        std::vector<std::vector<uint32_t>> before;
        for (int i = 0; i < rig.count(); i++)
            before.push_back(rig.pixels(i));
        ASSERT_GT(serveReads(), 0) << "the pyramid level's tiles wait for their reads";
        // The frame that loads them.
        std::vector<std::vector<uint32_t>> now;
        for (int f = 0; f < 3 && (now.empty() || now[(size_t)last] == before[(size_t)last]);
             f++) {
            rig.frames(1);
            now.clear();
            for (int i = 0; i < rig.count(); i++)
                now.push_back(rig.pixels(i));
        }
        ASSERT_GT(multiwin::differing(now[(size_t)last], before[(size_t)last]), 1000)
            << "the last window shows the new texels";
        for (int i = 0; i < last; i++) {
            const bool lags =
                std::find(c.lagging.begin(), c.lagging.end(), i) != c.lagging.end();
            EXPECT_EQ(multiwin::differing(now[(size_t)i], lags ? before[(size_t)i] : now[(size_t)last]), 0)
                << "window " << i << (lags ? " still shows the previous frame's" : "");
        }
        rig.frames(1);
        for (int i = 0; i < rig.count(); i++)
            EXPECT_EQ(multiwin::differing(rig.pixels(i), now[(size_t)last]), 0)
                << "window " << i << " a frame later";
        ztPipeIncrementalStateChanNum(ztGetPipe(0), -1);
    }
}

// A slave clip texture of the Clip's master, driven by a multiprocess
// clip texture of its own on the pipe: tied to the master's (sharing the
// groups `share` names) or, a plain slave, tied only through the clip
// textures. A LOD range from `minLOD` to 1000 is its own, unless it
// shares the range.
struct Slave {
    ztClipTexture *ct;
    ztMPClipTexture *mp;

    Slave(const Clip &master, bool plain, unsigned int share, float minLOD)
    {
        ct = new ztClipTexture;
        if (plain)
            ztClipTextureMaster(ct, master.ct);
        mp = ztNewMPClipTexture();
        ztMPClipTextureClipTexture(mp, ct);
        ztMPClipTextureDTRFadeCount(mp, 0);
        if (!plain) {
            ztMPClipTextureShareMask(mp, share);
            ztMPClipTextureMaster(mp, master.mp);
        }
        ztMPClipTextureLODRange(mp, minLOD, 1000);
        ztAddMPClipTexture(ztGetPipe(0), mp);
    }
    ~Slave() { ztRemoveMPClipTexturePipe(ztGetPipe(0), mp); }
};

// Two pictures of one size, each lit where the other is black, as one.
std::vector<uint32_t> merged(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
{
    std::vector<uint32_t> m(a.size());
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        m[i] = a[i] | b[i];
    return m;
}

// The minimum LOD OpenGL holds for the texture bound once `tex` is
// applied in the current window's context.
float boundMinLOD(ztTexture *tex)
{
    tex->apply();
    GLfloat lod = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, &lod);
    return lod;
}

// A quad showing a slave shows its master's imagery, with the slave's
// LOD range where it has its own, beside a quad showing the master with
// the master's own range, in every window of every set-up.
TEST(MultiWindowClipTexture, ASlaveShowsItsMastersImageryWithItsOwnLODRange)
{
    multiwin::startLibrary();
    zttest::NotifyCapture quiet(ZT_NFY_FATAL);
    // The master alone, in the left or the right half of the view.
    auto masterAlone = [](bool left, float minLOD) {
        Clip clip;
        ztMPClipTextureLODRange(clip.mp, minLOD, 1000);
        ztScene *scene = left ? quadsScene({{-4, 0, clip.ct}}) : quadsScene({{0, 4, clip.ct}});
        multiwin::Rig rig(multiwin::kAlone, scene, 64, 48, viewAndMove);
        rig.run(3, 3);
        return rig.pixels(0);
    };
    const std::vector<uint32_t> left = masterAlone(true, -1000), right = masterAlone(false, -1000),
                                rightAt25 = masterAlone(false, 2.5f);
    ASSERT_GT(multiwin::lit(left), 700);
    ASSERT_GT(multiwin::differing(right, rightAt25), 300) << "a minimum LOD of 2.5 shows";

    struct Case {
        const char *name;
        bool plain;
        unsigned int share;
        float minLOD;
        const std::vector<uint32_t> *right;
    };
    const Case cases[] = {
        {"a multiprocess slave sharing every group", false, ZTMPCT_SHARE_ALL, -1000, &right},
        {"a multiprocess slave sharing the centre, with a LOD range of its own", false,
         ZTMPCT_SHARE_CENTER, 2.5f, &rightAt25},
        {"a plain slave with a LOD range of its own", true, 0, 2.5f, &rightAt25},
    };
    std::vector<multiwin::Setup> setups{multiwin::kAlone};
    setups.insert(setups.end(), multiwin::kSetups.begin(), multiwin::kSetups.end());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> both = merged(left, *c.right);
        for (const multiwin::Setup &s : setups) {
            SCOPED_TRACE(s.name);
            Clip clip;
            Slave slave(clip, c.plain, c.share, c.minLOD);
            ztScene *scene = quadsScene({{-4, 0, clip.ct}, {0, 4, slave.ct}});
            multiwin::Rig rig(s, scene, 64, 48, viewAndMove);
            rig.run(3, 3);
            multiwin::expectEveryWindowShows(rig, both);
            // Each answers the range it draws with.
            float masterMin = 0, slaveMin = 0, lo = 0;
            ztGetClipTextureCurLODRange(clip.ct, &masterMin, NULL);
            ztGetClipTextureCurLODRange(slave.ct, &slaveMin, NULL);
            ztGetClipTextureLODRange(clip.ct, &lo, NULL);
            EXPECT_FLOAT_EQ(lo, -1000);
            EXPECT_LT(masterMin, 2.5f);
            if (c.minLOD == 2.5f) {
                EXPECT_FLOAT_EQ(slaveMin, 2.5f);
            }
            EXPECT_FLOAT_EQ(boundMinLOD(slave.ct), slaveMin);
            EXPECT_FLOAT_EQ(boundMinLOD(clip.ct), masterMin);
            multiwin::expectNoGLError(std::string(s.name) + ": the textures applied");
        }
    }
}

} // namespace

